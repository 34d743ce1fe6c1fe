// Dot ratios designed for each monochrome engine, read back the way that
// engine counts them: the ink laid follows the level, never falls, and no
// level asks the screen for more large drops than its dots pay for.
#include "author/tone_design.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

#include "author/author_error.h"
#include "author/manifest.h"

namespace cmht::tools {
namespace {

// A shuffled 32 x 32 matrix: every value 0 .. 1023 once.
std::vector<uint16_t> Permutation(size_t cells) {
  std::vector<uint16_t> m(cells);
  std::iota(m.begin(), m.end(), uint16_t{0});
  std::shuffle(m.begin(), m.end(), std::mt19937(7));
  return m;
}

// The ink a tone-table level lays: the screen's large share, the rest of
// the dots S pays for as middle drops.
struct Laid {
  double ink, large, dots;
};
Laid ToneInk(const MonoDesign& d, uint16_t a, uint16_t b) {
  const uint32_t cells = static_cast<uint32_t>(d.matrix.size());
  const uint32_t scaled = d.xResolution == 2880 ? cells / 2 : cells;
  const uint32_t r = b * scaled / 65535;
  const double large =
      double(std::count_if(d.matrix.begin(), d.matrix.end(),
                           [&](uint16_t t) { return t < r; })) /
      cells;
  const double dots =
      (a + b) / 65535.0 / (d.engine == MonoEngine::kToneQuad ? 2 : 1);
  return {large + d.drops.ink[1] * (dots - large), large, dots};
}

TEST(ToneDesign, EveryEngineLaysTheLevelItsAccountingPromises) {
  const struct {
    MonoEngine engine;
    uint32_t x;
    double reach;         // most ink per cell the engine's arithmetic allows
    bool halved = false;  // the matrix's values halved
    bool even = false;    // the matrix's values even
  } cases[] = {
      {MonoEngine::kToneDouble, 720, 1.0},
      {MonoEngine::kToneDouble, 2880,
       0.5 + 0.55 * 0.5},  // large drops on half the cells
      // Halved values: the half of the cells the engine counts spans them all.
      {MonoEngine::kToneDouble, 2880, 1.0, true},
      {MonoEngine::kToneQuad, 1440, 0.5},  // every dot counted twice
      {MonoEngine::kBinary, 720, 1.0},
      {MonoEngine::kJitter, 720, 1.0},
      {MonoEngine::kJitter, 720, 1.0, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(MonoEngineName(c.engine) + std::string(" ") +
                 std::to_string(c.x));
    MonoDesign d;
    d.engine = c.engine;
    d.xResolution = c.x;
    d.matrix = Permutation(1024);
    if (c.halved)
      for (uint16_t& v : d.matrix) v = static_cast<uint16_t>(v / 2);
    if (c.even)
      for (uint16_t& v : d.matrix) v = static_cast<uint16_t>(v & ~1u);
    ASSERT_EQ(CheckMonoDesign(d), "");
    EXPECT_NEAR(MaxInk(d), c.reach, 1.0 / 255);
    const DotRatioTable t = DesignMonoDotRatios(d);
    double last = 0;
    for (int k = 0; k < 256; ++k) {
      SCOPED_TRACE(k);
      const auto& q = t.triples[k];
      ASSERT_LE(q[0] + q[1] + q[2], 255);
      double ink = 0;
      if (c.engine == MonoEngine::kJitter) {
        // The jitter window of two reads this level and the next one up,
        // or the next one up alone where every matrix value is even.
        const auto& u = t.triples[std::min(k + 1, 255)];
        const double here = q[0] * 0.25 + q[1] * 0.55 + q[2];
        const double up = u[0] * 0.25 + u[1] * 0.55 + u[2];
        ink = (c.even ? up : (here + up) / 2) / 255;
      } else if (c.engine == MonoEngine::kBinary) {
        ink = t.pairA[k] / 65535.0;
      } else {
        const Laid laid = ToneInk(d, t.pairA[k], t.pairB[k]);
        ink = laid.ink;
        ASSERT_LE(laid.large, laid.dots + 1e-9);  // no runaway
        if (c.engine == MonoEngine::kToneQuad && laid.large > 0) {
          ASSERT_LT(laid.large, laid.dots);
        }
      }
      // With even values the darkest gray short of black reads black's own
      // full level, a level more than its own.
      if (!(c.even && k == 254)) {
        EXPECT_NEAR(ink * 255, std::min(double(k), 255 * MaxInk(d)), 0.5);
      }
      EXPECT_GE(ink, last - 1e-9);
      last = ink;
    }
  }
}

// With even values a jitter level is read by the gray a level lighter and
// lays that gray's drops of the path: where the path mixes middle and large
// drops alone, small drops do not come in to take the level's ink out.
TEST(ToneDesign, EvenJitterLevelsKeepThePathsDropSizes) {
  MonoDesign d;
  d.engine = MonoEngine::kJitter;
  d.xResolution = 720;
  d.matrix = Permutation(1024);
  for (uint16_t& v : d.matrix) v = static_cast<uint16_t>(v & ~1u);
  d.smallPeak = d.middlePeak = 1.0;  // paper, small, middle, large in turn
  d.rounding = 0.15;
  const DotRatioTable t = DesignMonoDotRatios(d);
  // A small drop here and there corrects a share's rounding; taking the
  // lean out with small drops put one in nearly every level (127 shares).
  int small = 0;
  for (int k = 160; k < 255; ++k) small += t.triples[k][0];
  EXPECT_LT(small, 32);
}

// Light levels of ToneEngineDouble mix paper and middle drops, dark ones
// middle and large drops: no large drop below the middle drop's full cell.
TEST(ToneDesign, ToneEngineMixesAdjacentDropSizes) {
  MonoDesign d;
  d.engine = MonoEngine::kToneDouble;
  d.xResolution = 720;
  d.matrix = Permutation(1024);
  const DotRatioTable t = DesignMonoDotRatios(d);
  EXPECT_EQ(t.pairB[130], 0);  // 130 / 255 < 0.55: middle drops alone
  EXPECT_GT(t.pairA[130], 60000);
  EXPECT_GT(t.pairA[200] + t.pairB[200],
            65535 * 0.99);  // a drop in (nearly) every cell
  EXPECT_GT(t.pairB[200], 0);
}

TEST(ToneDesign, EnginesFollowTheLibrarysChoice) {
  const struct {
    uint32_t mode, x, y;
    bool pairs;
    MonoEngine engine;
  } cases[] = {
      {18, 180, 180, false, MonoEngine::kJitter},
      {18, 360, 360, false, MonoEngine::kNone},
      {2, 720, 720, false, MonoEngine::kJitter},
      {2, 720, 360, false, MonoEngine::kJitter},
      {2, 360, 720, false, MonoEngine::kJitterTall},
      {2, 720, 360, true, MonoEngine::kToneDouble},
      {2, 1440, 360, true, MonoEngine::kToneQuad},
      {2, 720, 720, true, MonoEngine::kNone},
      {1, 720, 360, true, MonoEngine::kBinaryDouble},
      {1, 720, 720, true, MonoEngine::kBinary},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MonoEngineFor(c.mode, c.x, c.y, c.pairs), c.engine)
        << c.mode << " " << c.x << "x" << c.y;
  }
}

}  // namespace
}  // namespace cmht::tools
