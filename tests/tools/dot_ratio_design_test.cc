#include "author/dot_ratio_design.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace cmht::tools {
namespace {

DropDescription Peaks(std::array<double, 3> volumes, double smallPeak,
                      double middlePeak) {
  DropDescription d;
  d.volumes = volumes;
  d.smallPeak = smallPeak;
  d.middlePeak = middlePeak;
  return d;
}

DropDescription Path(std::vector<std::array<double, 3>> path,
                     bool halfScreen = false, bool levelIsInk = false) {
  DropDescription d;
  d.volumes = {0.25, 0.55, 1.0};
  d.path = std::move(path);
  d.halfScreen = halfScreen;
  d.levelIsInk = levelIsInk;
  return d;
}

// The drops an engine lays for a triple, in 1/255 of the cells: at half
// screen it screens middle and large drops on half the cells and makes the
// rest of the count small drops.
std::array<double, 3> Laid(const std::array<uint8_t, 3>& s, bool halfScreen) {
  if (!halfScreen) return {double(s[0]), double(s[1]), double(s[2])};
  return {s[0] + (s[1] + s[2]) / 2.0, s[1] / 2.0, s[2] / 2.0};
}

struct Case {
  DropDescription d;
  double fullInk;  // the ink at level 255
};

const Case kCases[] = {
    {Peaks({0.25, 0.5, 1.0}, 0.6, 0.8), 1},
    {Peaks({1.0, 2.2, 4.0}, 0.5, 0.8), 1},
    {Peaks({1.0, 3.0, 10.0}, 1.0, 1.0), 1},
    {Peaks({2.0, 3.0, 4.0}, 0.3, 0.9), 1},
    // No middle drops (an engine that cannot place them).
    {Path({{0.8, 0, 0}, {0, 0, 1}}), 1},
    // Half screen: at most half the cells screened, small drops beyond.
    {Path({{0.6, 0, 0}, {0.55, 0.2, 0.1}, {0.502, 0, 0.498}}, true), 0.6235},
    // The same, each level laying its own ink up to the most the path
    // reaches, which the darker levels hold.
    {Path({{1, 0, 0}, {0.502, 0.498, 0}, {0.502, 0, 0.498}}, true, true),
     0.6235},
};

TEST(DotRatios, LaidInkFollowsTheLevelMonotoneAndSmooth) {
  for (const Case& c : kCases) {
    const DropDescription& d = c.d;
    ASSERT_EQ(CheckDropDescription(d), "");
    const DotRatioTable t = DesignDotRatios(d);
    const double v1 = d.volumes[0] / d.volumes[2],
                 v2 = d.volumes[1] / d.volumes[2];
    const bool noMiddle =
        !d.path.empty() &&
        std::all_of(d.path.begin(), d.path.end(),
                    [](const auto& state) { return state[1] == 0; });
    EXPECT_EQ(t.triples[0], (std::array<uint8_t, 3>{0, 0, 0}));
    double lastInk = -1;
    for (int level = 0; level < 256; ++level) {
      const auto& s = t.triples[level];
      ASSERT_LE(s[0] + s[1] + s[2], 255) << level;
      const auto laid = Laid(s, d.halfScreen);
      const double ink = (laid[0] * v1 + laid[1] * v2 + laid[2]) / 255.0;
      // Ink follows the level (within rounding) and never falls.
      const double want = d.levelIsInk ? std::min(level / 255.0, c.fullInk)
                                       : c.fullInk * level / 255.0;
      EXPECT_NEAR(ink, want, 1.5 / 255) << level;
      EXPECT_GE(ink, lastInk - 1e-9) << level;
      lastInk = ink;
      if (noMiddle) {
        EXPECT_EQ(s[1], 0) << level;
      }
      // The engines diffuse nothing for a zero small share.
      if (d.halfScreen && level > 0) {
        EXPECT_GT(s[0], 0) << level;
      }
      if (level > 0) {
        const auto& p = t.triples[level - 1];
        EXPECT_GE(s[2], p[2]) << "large drops never recede, level " << level;
        for (int k = 0; k < 3; ++k)
          EXPECT_LE(std::abs(s[k] - p[k]), 12)
              << "share " << k << " jumps at level " << level;
      }
    }
  }
}

TEST(DotRatios, LevelPairsCarryTheInkAndTheLargeDrops) {
  const DotRatioTable t = DesignDotRatios(kCases[1].d);
  uint32_t last = 0;
  for (int level = 0; level < 256; ++level) {
    const uint32_t sum = uint32_t{t.pairA[level]} + t.pairB[level];
    ASSERT_LE(sum, 65535u);
    EXPECT_GE(sum, last) << level;
    last = sum;
    EXPECT_NEAR(t.pairB[level], t.triples[level][2] * 65535.0 / 255, 1)
        << level;
  }
  EXPECT_EQ(uint32_t{t.pairA[255]} + t.pairB[255], 65535u);
  EXPECT_EQ(t.pairA[0] + t.pairB[0], 0);
}

TEST(DotRatios, RejectsDescriptionsWithoutAnOrder) {
  EXPECT_NE(CheckDropDescription(Peaks({1, 1, 2}, 0.5, 0.8)), "");
  EXPECT_NE(CheckDropDescription(Peaks({1, 2, 4}, 0.0, 0.8)), "");
  // Small drops at their peak would carry more ink than middle drops.
  EXPECT_NE(CheckDropDescription(Peaks({1.9, 2, 4}, 1.0, 0.5)), "");
  // Paths: ink must rise, shares stay in the cell, half screen needs more
  // small drops than screened ones.
  EXPECT_NE(CheckDropDescription(Path({{0, 0, 0.5}, {0.8, 0, 0}})), "");
  EXPECT_NE(CheckDropDescription(Path({{0.8, 0, 0}, {0.5, 0, 0.6}})), "");
  EXPECT_NE(CheckDropDescription(Path({{0.6, 0, 0}, {0.3, 0, 0.7}}, true)), "");
}

}  // namespace
}  // namespace cmht::tools
