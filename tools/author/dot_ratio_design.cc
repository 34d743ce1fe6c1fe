// Each ink level is a point on a path through share space (small, middle,
// large), from (0, 0, 0) through (p1, 0, 0) and (0, p2, 0) to (0, 0, 1).
// Ink is linear in the shares, ink = s1 v1 + s2 v2 + s3 v3 with v3 = 1, so
// on each straight leg the ink moves linearly too; a level's target ink
// I = level / 255 fixes the leg and the place on it.
//
// Smoothness: the legs meet at corners. The shares of a level are the
// average of the path over the ink window [I - w, I + w] (w a third of the
// shortest leg, narrowed near both ends so that level 0 and level 255 stay
// exact). Averaging keeps every share inside the simplex, and because ink
// is linear along the path, the average of a symmetric window carries
// exactly the ink I: the corners are rounded without changing the tone.
#include "author/dot_ratio_design.h"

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

Shares OnPath(const Path& p, double ink) {
  int leg = 0;
  while (leg < 2 && ink > p.ink[leg + 1]) ++leg;
  const double t = std::clamp((ink - p.ink[leg]) / (p.ink[leg + 1] - p.ink[leg]), 0.0, 1.0);
  Shares s;
  for (int c = 0; c < 3; ++c)
    s[c] = p.anchor[leg][c] + t * (p.anchor[leg + 1][c] - p.anchor[leg][c]);
  return s;
}

Shares SharesAt(const Path& p, double ink) {
  double w = 1;
  for (int k = 0; k < 3; ++k) w = std::min(w, (p.ink[k + 1] - p.ink[k]) / 3);
  w = std::min({w, ink, 1 - ink});
  if (w <= 0) return OnPath(p, ink);
  // Trapezoid rule over 64 steps: the path is piecewise linear, so the
  // error is far below a share step of 1/255.
  constexpr int kSteps = 64;
  Shares sum{0, 0, 0};
  for (int i = 0; i <= kSteps; ++i) {
    const double weight = (i == 0 || i == kSteps) ? 0.5 : 1.0;
    const Shares s = OnPath(p, ink - w + 2 * w * i / kSteps);
    for (int c = 0; c < 3; ++c) sum[c] += weight * s[c];
  }
  for (double& v : sum) v /= kSteps;
  return sum;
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
  double lastInk = 0;
  int lastLarge = 0;
  for (int level = 0; level < 256; ++level) {
    const double ink = level / 255.0;
    const Shares s = SharesAt(path, ink);
    // Each share rounded to 1/255 (ink off by at most half a step of each
    // drop). Large drops never recede; where rounding would let the ink
    // fall back, one more large step is taken.
    std::array<int, 3> q;
    for (int c = 0; c < 3; ++c) q[c] = static_cast<int>(std::lround(s[c] * 255));
    q[2] = std::max(q[2], lastLarge);
    while (q[0] + q[1] + q[2] > 255) --q[q[0] > q[1] ? 0 : 1];
    auto inkOf = [&] { return (q[0] * v1 + q[1] * v2 + q[2]) / 255.0; };
    while (inkOf() < lastInk && q[0] + q[1] + q[2] < 255) ++q[2];
    lastInk = inkOf();
    lastLarge = q[2];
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
