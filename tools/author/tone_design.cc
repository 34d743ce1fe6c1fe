// How each monochrome engine counts ink, and what that asks of its tables.
//
// The jitter engines place middle and large drops by the screen (the cells
// whose matrix value lies below the level's bounds) and small drops by
// error diffusion on the level's total share of dots; every dot, of any
// size, removes one dot's worth of error. Their triples are shares of
// dots, so the ink of a level is the shares weighed by the drops' ink.
//
// The tone-table engines take S = A + B, the dots a level asks for, and R,
// the cells of the screen that take a large drop, scaled from B. Every
// dot they place, large or middle, removes 65535 from the error (131070 in
// ToneEngineQuad), whatever its ink; they place no small drops. So with L
// the large share and D the share of all dots, the ink laid is
// L + v (D - L), v the middle drop's ink, and S must be D times the error
// of one dot. D is at most 1 (ToneEngineQuad: 1/2). Light levels mix paper
// and middle drops (L = 0), dark ones middle and large drops (D at its
// top). A level whose screen lays more large dots than S pays for drives
// the error down without end: the large share never exceeds D.
//
// The binary engines lay one drop size, counted as a large drop.
#include "author/tone_design.h"

#include <algorithm>
#include <cmath>

namespace cmht::tools {
namespace {

// Matrix cells whose value lies below r, for r = 0 .. 65536.
std::vector<uint32_t> CellsBelow(const std::vector<uint16_t>& matrix) {
  std::vector<uint32_t> below(65537, 0);
  for (const uint16_t v : matrix) ++below[size_t{v} + 1];
  for (size_t r = 1; r < below.size(); ++r) below[r] += below[r - 1];
  return below;
}

// The cells M the library scales shares to: halved at 2880 dpi.
uint32_t ScaledCells(const MonoDesign& d) {
  const auto cells = static_cast<uint32_t>(d.matrix.size());
  return d.xResolution == 2880 ? cells / 2 : cells;
}

struct TonePoint {
  double ink = 0;
  uint32_t s = 0, b = 0;  // the level pair's sum and large part
  double large = 0, dots = 0;
};

// The tone-table engines' best pair for ink target: the laid ink nearest
// the target, and of those the fewest large drops.
TonePoint BestTonePair(const MonoDesign& d, const std::vector<uint32_t>& below,
                       double target) {
  const bool quad = d.engine == MonoEngine::kToneQuad;
  const double per_dot = quad ? 2.0 : 1.0;  // error a dot removes, in 65535
  const double max_dots = 1.0 / per_dot;
  // ToneEngineQuad keeps a step of dots above the screen's large ones.
  const double margin = quad ? 1.0 / 255 : 0.0;
  const double v = d.drops.ink[1];
  const double cells = static_cast<double>(d.matrix.size());
  const uint32_t scaled = ScaledCells(d);
  TonePoint best;
  double best_error = 1e9;
  uint32_t last_cells = UINT32_MAX;
  for (uint32_t r = 0; r <= std::min<uint32_t>(scaled, 65536); ++r) {
    const uint32_t n = below[r];
    if (n == last_cells) continue;  // the same screen as a smaller r
    last_cells = n;
    const double large = n / cells;
    if (large > max_dots - margin + 1e-12) break;
    // The smallest B that scales to r: floor(B * M' / 65535) = r.
    const uint64_t b = (uint64_t{r} * 65535 + scaled - 1) / scaled;
    if (b > 65535) break;
    if (b * scaled / 65535 != r) continue;
    double dots = large + (target - large) / v;
    dots = std::clamp(dots, n ? large + margin : 0.0, max_dots);
    long s = std::lround(dots * per_dot * 65535);
    s = std::clamp(s, static_cast<long>(b), 65535L);
    dots = s / (per_dot * 65535);
    if (n && dots < large + margin - 1e-12) continue;
    const double ink = large + v * (dots - large);
    const double error = std::abs(ink - target);
    // Ties (within a hundredth of a level) go to fewer large drops.
    if (error < best_error - 0.01 / 255) {
      best_error = error;
      best = {ink, static_cast<uint32_t>(s), static_cast<uint32_t>(b), large,
              dots};
    }
  }
  return best;
}

uint8_t Share(double x) {
  return static_cast<uint8_t>(std::clamp(std::lround(x * 255), 0L, 255L));
}

}  // namespace

std::string CheckMonoDesign(const MonoDesign& d) {
  if (d.engine == MonoEngine::kNone)
    return "the parameters reach no monochrome engine";
  if (d.matrix.empty()) return "the threshold matrix is empty";
  if (const std::string why = CheckDropModel(d.drops); !why.empty()) return why;
  DropDescription shape;
  shape.volumes = d.drops.ink;
  shape.smallPeak = d.smallPeak;
  shape.middlePeak = d.middlePeak;
  shape.rounding = d.rounding;
  return CheckDropDescription(shape);
}

double MaxInk(const MonoDesign& d) {
  switch (d.engine) {
    case MonoEngine::kToneDouble:
    case MonoEngine::kToneQuad:
      return BestTonePair(d, CellsBelow(d.matrix), 1.0).ink;
    default:
      return 1.0;
  }
}

DotRatioTable DesignMonoDotRatios(const MonoDesign& d) {
  DotRatioTable out;
  if (d.engine == MonoEngine::kJitter || d.engine == MonoEngine::kJitterTall) {
    DropDescription shape;
    shape.volumes = d.drops.ink;
    shape.smallPeak = d.smallPeak;
    shape.middlePeak = d.middlePeak;
    shape.rounding = d.rounding;
    // The jitter window of two (the monochrome black ramp's, one ink level
    // per gray level) reads the ink level one above a gray's in the cells of
    // an even matrix value and the gray's own in the others: the level's ink
    // laid over, on average, is taken out, along the path, so that a level
    // keeps the path's mix of drop sizes. Gray 1 then reads black's own
    // level in those cells (the curve repeats black below gray 0) and prints
    // black, a level dark; with odd values it is the lightest gray that
    // reads past the curve's end, which the library clears, and prints as
    // paper. The darker end is where a level is not seen.
    size_t odd = 0;
    for (const uint16_t m : d.matrix) odd += m & 1u;
    const double lean =
        1.0 - static_cast<double>(odd) / static_cast<double>(d.matrix.size());
    shape.levelOffset = lean;
    out = DesignDotRatios(shape);
    // Shares rounded to 1/255 each can miss the level by most of a level;
    // the nearest small and middle shares bring it within a fraction.
    const auto& v = d.drops.ink;
    int lastLarge = 0;
    for (int k = 1; k < 255; ++k) {
      auto& q = out.triples[k];
      std::array<int, 3> best = {q[0], q[1], q[2]};
      const double want = k - lean;
      // Where every cell holds a drop, trading small for middle drops keeps
      // it so; letting paper show there costs more than a fraction of a level.
      const bool full = q[0] + q[1] + q[2] == 255;
      auto miss = [&](const std::array<int, 3>& s) {
        return std::abs(s[0] * v[0] + s[1] * v[1] + s[2] * v[2] - want) +
               (full ? 0.3 * std::abs(s[0] + s[1] + s[2] - 255) : 0.0);
      };
      for (int d1 = -2; d1 <= 1; ++d1) {
        for (int d0 = -4; d0 <= 3; ++d0) {
          const std::array<int, 3> s = {q[0] + d0, q[1] + d1, q[2]};
          if (s[0] < 0 || s[1] < 0 || s[0] + s[1] + s[2] > 255) continue;
          if (miss(s) < miss(best) - 1e-9) best = s;
        }
      }
      // A level that still misses (a window that leans a whole level) trades
      // more drops, large ones for middle ones too, as far as the level
      // below allows.
      if (miss(best) > 0.25) {
        for (int d2 = q[2] > 0 ? -3 : 0; d2 <= 0; ++d2) {
          for (int d1 = -4; d1 <= 5; ++d1) {
            for (int d0 = -4; d0 <= 5; ++d0) {
              const std::array<int, 3> s = {q[0] + d0, q[1] + d1, q[2] + d2};
              if (s[0] < 0 || s[1] < 0 || s[2] < lastLarge ||
                  s[0] + s[1] + s[2] > 255)
                continue;
              if (miss(s) < miss(best) - 1e-9) best = s;
            }
          }
        }
      }
      lastLarge = best[2];
      q = {static_cast<uint8_t>(best[0]), static_cast<uint8_t>(best[1]),
           static_cast<uint8_t>(best[2])};
    }
    return out;
  }
  if (d.engine == MonoEngine::kBinary ||
      d.engine == MonoEngine::kBinaryDouble) {
    for (int k = 0; k < 256; ++k) {
      out.triples[k] = {0, 0, static_cast<uint8_t>(k)};
      out.pairA[k] = static_cast<uint16_t>(std::lround(k * 65535.0 / 255));
    }
    return out;
  }
  const std::vector<uint32_t> below = CellsBelow(d.matrix);
  const double top = BestTonePair(d, below, 1.0).ink;
  for (int k = 0; k < 256; ++k) {
    const TonePoint p = BestTonePair(d, below, std::min(k / 255.0, top));
    out.pairA[k] = static_cast<uint16_t>(p.s - p.b);
    out.pairB[k] = static_cast<uint16_t>(p.b);
    // The triples, which these engines do not read, tell the same story.
    out.triples[k] = {0, Share(p.dots - p.large), Share(p.large)};
    if (out.triples[k][1] + out.triples[k][2] > 255)
      out.triples[k][1] = static_cast<uint8_t>(255 - out.triples[k][2]);
  }
  return out;
}

}  // namespace cmht::tools
