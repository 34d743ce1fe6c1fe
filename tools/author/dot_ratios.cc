// Each ink level is a point on a path through share space (small, middle,
// large), from (0, 0, 0) through (p1, 0, 0) and (0, p2, 0) to (0, 0, 1).
// Ink is linear in the shares, ink = s1 v1 + s2 v2 + s3 v3 with v3 = 1, so
// on each straight leg the ink moves linearly too; a level's target ink
// I = level / 255 fixes the leg and the place on it.
//
// Smoothness: the legs meet at corners. A level near a corner blends the
// two legs' points for the same ink: within a window of +-w ink (w a sixth
// of the shorter leg's ink span) the blend weight is a smoothstep. Both
// legs carry exactly ink I at that point, so the blend does too (ink is
// linear), and every share stays within [0, 1] with a sum at most 1.
#include "author/dot_ratios.h"

#include <algorithm>
#include <cmath>

namespace cmht::tools {
namespace {

using Shares = std::array<double, 3>;

struct Path {
  std::array<Shares, 4> anchor;
  std::array<double, 4> ink;
};

Path MakePath(const DropDescription& d) {
  const double v1 = d.volumes[0] / d.volumes[2], v2 = d.volumes[1] / d.volumes[2];
  Path p;
  p.anchor = {Shares{0, 0, 0}, Shares{d.smallPeak, 0, 0},
              Shares{0, d.middlePeak, 0}, Shares{0, 0, 1}};
  p.ink = {0, d.smallPeak * v1, d.middlePeak * v2, 1};
  return p;
}

// The point of leg k (anchor k to k + 1) with ink I, extended linearly
// beyond the leg's ends (used only inside a blend window, where the
// extension stays inside the share simplex for the windows chosen).
Shares OnLeg(const Path& p, int k, double ink) {
  const double t = (ink - p.ink[k]) / (p.ink[k + 1] - p.ink[k]);
  Shares s;
  for (int c = 0; c < 3; ++c)
    s[c] = p.anchor[k][c] + t * (p.anchor[k + 1][c] - p.anchor[k][c]);
  return s;
}

Shares SharesAt(const Path& p, double ink) {
  int leg = 0;
  while (leg < 2 && ink > p.ink[leg + 1]) ++leg;
  Shares s = OnLeg(p, leg, ink);
  // Ease the corners between legs (not the ends at 0 and at full ink).
  for (int corner = 1; corner <= 2; ++corner) {
    const double span = std::min(p.ink[corner] - p.ink[corner - 1],
                                 p.ink[corner + 1] - p.ink[corner]);
    const double w = span / 6;
    const double x = (ink - p.ink[corner]) / w;
    if (x <= -1 || x >= 1) continue;
    const double u = (x + 1) / 2;
    const double weight = u * u * (3 - 2 * u);  // share of the later leg
    const Shares a = OnLeg(p, corner - 1, ink), b = OnLeg(p, corner, ink);
    for (int c = 0; c < 3; ++c) s[c] = (1 - weight) * a[c] + weight * b[c];
  }
  for (double& v : s) v = std::clamp(v, 0.0, 1.0);
  return s;
}

}  // namespace

std::string CheckDropDescription(const DropDescription& d) {
  const auto& v = d.volumes;
  if (!(v[0] > 0 && v[0] < v[1] && v[1] < v[2]))
    return "drop volumes must be positive and rise from small to large";
  if (!(d.smallPeak > 0 && d.smallPeak <= 1) || !(d.middlePeak > 0 && d.middlePeak <= 1))
    return "peak shares must lie in (0, 1]";
  const double i1 = d.smallPeak * v[0] / v[2], i2 = d.middlePeak * v[1] / v[2];
  if (!(i1 < i2 && i2 < 1))
    return "small drops at their peak must carry less ink than middle drops at "
           "theirs, and those less than full coverage";
  return "";
}

DotRatioTable DesignDotRatios(const DropDescription& d) {
  const Path path = MakePath(d);
  const double v1 = d.volumes[0] / d.volumes[2], v2 = d.volumes[1] / d.volumes[2];
  DotRatioTable out;
  for (int level = 0; level < 256; ++level) {
    const double ink = level / 255.0;
    const Shares s = SharesAt(path, ink);
    std::array<int, 3> q;
    for (int c = 0; c < 3; ++c) q[c] = static_cast<int>(std::lround(s[c] * 255));
    // Rounding can push the sum to 256; take the excess from the largest.
    while (q[0] + q[1] + q[2] > 255) --*std::max_element(q.begin(), q.end());
    for (int c = 0; c < 3; ++c) out.triples[level][c] = static_cast<uint8_t>(q[c]);
    // Level pairs from the rounded shares, so the two descriptions agree.
    const double total = (q[0] * v1 + q[1] * v2 + q[2]) / 255.0;
    const double large = q[2] / 255.0;
    const long sum = std::lround(std::min(total, 1.0) * 65535);
    const long b = std::min(sum, std::lround(large * 65535));
    out.pairA[level] = static_cast<uint16_t>(sum - b);
    out.pairB[level] = static_cast<uint16_t>(b);
  }
  return out;
}

}  // namespace cmht::tools
