// Each ink level is a point on a path through share space (small, middle,
// large), from (0, 0, 0) through the description's states, by default
// (p1, 0, 0), (0, p2, 0) and (0, 0, 1). Ink is linear in the shares,
// ink = s1 v1 + s2 v2 + s3 v3 with v3 = 1, so on each straight leg the ink
// moves linearly too; a level's target ink I = level / 255 x the last
// state's ink fixes the leg and the place on it.
//
// Smoothness: the legs meet at corners. The shares of a level are the
// average of the path over the ink window [I - w, I + w] (w a share of the
// shortest leg, by default a third, narrowed near both ends so that level 0 and
// level 255 stay exact). Averaging keeps every share inside the simplex, and
// because ink is linear along the path, the average of a symmetric window
// carries exactly the ink I: the corners are rounded without changing the tone.
//
// Half screen. The colour engines at 2880 dpi across count half of the
// matrix cells: a share t of middle or large drops screens t / 510 of the
// cells, while the engine still places dots for the whole (t1 + t2 + t3) /
// 255 by error diffusion, as small drops where the screen set none. Drops
// (f1, f2, f3) are therefore written as t2 = 510 f2, t3 = 510 f3 and
// t1 = 255 (f1 - f2 - f3).
#include "author/dot_ratio_design.h"

#include <algorithm>
#include <cmath>

namespace cmht::tools {
namespace {

using Shares = std::array<double, 3>;

struct Path {
  std::vector<Shares> anchor;  // paper first
  std::vector<double> ink;
};

std::vector<Shares> States(const DropDescription& d) {
  if (!d.path.empty()) return d.path;
  return {Shares{d.smallPeak, 0, 0}, Shares{0, d.middlePeak, 0},
          Shares{0, 0, 1}};
}

double InkOf(const Shares& s, double v1, double v2) {
  return s[0] * v1 + s[1] * v2 + s[2];
}

Path MakePath(const DropDescription& d) {
  const double v1 = d.volumes[0] / d.volumes[2],
               v2 = d.volumes[1] / d.volumes[2];
  Path p;
  p.anchor.push_back(Shares{0, 0, 0});
  for (const Shares& s : States(d)) p.anchor.push_back(s);
  for (const Shares& s : p.anchor) p.ink.push_back(InkOf(s, v1, v2));
  return p;
}

Shares OnPath(const Path& p, double ink) {
  size_t leg = 0;
  while (leg + 2 < p.anchor.size() && ink > p.ink[leg + 1]) ++leg;
  const double t =
      std::clamp((ink - p.ink[leg]) / (p.ink[leg + 1] - p.ink[leg]), 0.0, 1.0);
  Shares s;
  for (int c = 0; c < 3; ++c)
    s[c] = p.anchor[leg][c] + t * (p.anchor[leg + 1][c] - p.anchor[leg][c]);
  return s;
}

Shares SharesAt(const Path& p, double ink, double rounding) {
  double w = 1;
  for (size_t k = 0; k + 1 < p.anchor.size(); ++k) {
    const double leg = p.ink[k + 1] - p.ink[k];
    // The default third divides exactly, as the tables always were made.
    w = std::min(w, rounding == 1.0 / 3 ? leg / 3 : leg * rounding);
  }
  w = std::min({w, ink, p.ink.back() - ink});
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

// The drops (in 1/255 of the cells) that an engine lays for a triple.
Shares LaidDrops(const std::array<int, 3>& q, bool halfScreen) {
  if (!halfScreen) return {double(q[0]), double(q[1]), double(q[2])};
  return {q[0] + (q[1] + q[2]) / 2.0, q[1] / 2.0, q[2] / 2.0};
}

}  // namespace

std::string CheckDropDescription(const DropDescription& d) {
  const auto& v = d.volumes;
  if (!(v[0] > 0 && v[0] < v[1] && v[1] < v[2]))
    return "drop volumes must be positive and rise from small to large";
  if (d.path.empty()) {
    if (!(d.smallPeak > 0 && d.smallPeak <= 1) ||
        !(d.middlePeak > 0 && d.middlePeak <= 1))
      return "peak shares must lie in (0, 1]";
    const double i1 = d.smallPeak * v[0] / v[2],
                 i2 = d.middlePeak * v[1] / v[2];
    if (!(i1 < i2 && i2 < 1))
      return "small drops at their peak must carry less ink than middle drops "
             "at "
             "theirs, and those less than full coverage";
  }
  if (!(d.rounding >= 0 && d.rounding <= 1.0 / 3 + 1e-9))
    return "rounding must lie in [0, 1/3]";
  const Path p = MakePath(d);
  for (size_t k = 1; k < p.anchor.size(); ++k) {
    const Shares& s = p.anchor[k];
    const std::string which = "path state " + std::to_string(k);
    if (s[0] < 0 || s[1] < 0 || s[2] < 0 || s[0] + s[1] + s[2] > 1 + 1e-9)
      return which + ": shares must be 0 or more and sum to 1 or less";
    if (!(p.ink[k] > p.ink[k - 1] + 1e-6))
      return which + ": must carry more ink than the state before";
    if (d.halfScreen && s[0] - s[1] - s[2] < 1.0 / 255)
      return which +
             ": with half screen, small drops must outnumber middle and large "
             "ones together";
  }
  return "";
}

DotRatioTable DesignDotRatios(const DropDescription& d) {
  const Path path = MakePath(d);
  const double v1 = d.volumes[0] / d.volumes[2],
               v2 = d.volumes[1] / d.volumes[2];
  const double fullInk = path.ink.back();
  DotRatioTable out;
  double lastInk = 0;
  int lastLarge = 0;
  for (int level = 0; level < 256; ++level) {
    const double at =
        level == 255 ? 255.0 : std::max(0.0, level - d.levelOffset);
    const double ink =
        d.levelIsInk ? std::min(at / 255.0, fullInk) : fullInk * at / 255.0;
    const Shares s = SharesAt(path, ink, d.rounding);
    // Each share rounded to 1/255 (ink off by at most half a step of each
    // drop). Large drops never recede; where rounding would let the ink
    // fall back, one more large step is taken.
    std::array<int, 3> q;
    if (d.halfScreen) {
      q[1] = static_cast<int>(std::lround(s[1] * 510));
      q[2] = static_cast<int>(std::lround(s[2] * 510));
      q[0] = static_cast<int>(std::lround(s[0] * 255 - (q[1] + q[2]) / 2.0));
      // The engine places no small drops at all for a zero small share.
      if (level > 0) q[0] = std::max(q[0], 1);
    } else {
      for (int c = 0; c < 3; ++c)
        q[c] = static_cast<int>(std::lround(s[c] * 255));
    }
    q[2] = std::max(q[2], lastLarge);
    while (q[0] + q[1] + q[2] > 255) --q[q[0] > q[1] ? 0 : 1];
    auto inkOf = [&] {
      return InkOf(LaidDrops(q, d.halfScreen), v1, v2) / 255.0;
    };
    while (inkOf() < lastInk && q[0] + q[1] + q[2] < 255) ++q[2];
    lastInk = inkOf();
    lastLarge = q[2];
    for (int c = 0; c < 3; ++c)
      out.triples[level][c] = static_cast<uint8_t>(q[c]);
    // Level pairs from the rounded shares, so the two descriptions agree.
    const Shares laid = LaidDrops(q, d.halfScreen);
    const double total = InkOf(laid, v1, v2) / 255.0;
    const double large = laid[2] / 255.0;
    const long sum = std::lround(std::min(total, 1.0) * 65535);
    const long b = std::min(sum, std::lround(large * 65535));
    out.pairA[level] = static_cast<uint16_t>(sum - b);
    out.pairB[level] = static_cast<uint16_t>(b);
  }
  return out;
}

}  // namespace cmht::tools
