#include "author/blue_noise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <numeric>

namespace cmht::tools {
namespace {

TEST(BlueNoise, RanksArePermutationsOfTheCells) {
  const BlueNoiseOptions cases[] = {
      {1, 1, 1.5, 1, 1},    {2, 3, 1.5, 1, 1},   {4, 4, 1.5, 7, 1},
      {16, 8, 1.5, 1, 1},   {32, 64, 2.0, 3, 1}, {128, 128, 1.5, 1, 1},
      {256, 16, 1.5, 5, 1}, {64, 32, 1.5, 2, 2}, {32, 64, 1.5, 2, 0.5}};
  for (const BlueNoiseOptions& o : cases) {
    ASSERT_EQ(CheckBlueNoiseOptions(o), "");
    std::vector<uint16_t> ranks = GenerateBlueNoise(o);
    ASSERT_EQ(ranks.size(), size_t{o.width} * o.height);
    std::sort(ranks.begin(), ranks.end());
    for (size_t i = 0; i < ranks.size(); ++i)
      ASSERT_EQ(ranks[i], i) << o.width << "x" << o.height;
  }
}

TEST(BlueNoise, SameSeedSameMatrixOtherSeedOther) {
  const BlueNoiseOptions a{32, 32, 1.5, 1, 1}, b{32, 32, 1.5, 2, 1};
  EXPECT_EQ(GenerateBlueNoise(a), GenerateBlueNoise(a));
  EXPECT_NE(GenerateBlueNoise(a), GenerateBlueNoise(b));
}

TEST(BlueNoise, ModulationRaisesTheChosenHalfAndKeepsTheScreen) {
  // 32 x 24 cells: three runs of 256 ranks. The reordered matrix is still a
  // permutation, takes the same cells as the ranks at every run's end (a
  // screen's bound moves its cells only within a run), and its raised cells
  // (low byte 128 or less, where the engines raise the threshold) are the
  // chosen half's wherever a run has room for them.
  BlueNoiseOptions o{32, 24, 1.5, 4, 1};
  const std::vector<uint16_t> ranks = GenerateBlueNoise(o);
  for (const auto m : {BlueNoiseOptions::Modulation::kChecker,
                       BlueNoiseOptions::Modulation::kHalf}) {
    o.modulation = m;
    const std::vector<uint16_t> laid = GenerateBlueNoise(o);
    std::vector<uint16_t> sorted = laid;
    std::sort(sorted.begin(), sorted.end());
    for (size_t i = 0; i < sorted.size(); ++i) ASSERT_EQ(sorted[i], i);
    size_t raisedChecker = 0, raised = 0;
    for (size_t c = 0; c < laid.size(); ++c) {
      ASSERT_EQ(laid[c] / 256, ranks[c] / 256) << ModulationName(m) << c;
      if ((laid[c] & 0xFF) <= 128) {
        ++raised;
        raisedChecker += (c % 32 + c / 32) % 2 == 0;
      }
    }
    EXPECT_EQ(raised, 3u * 129);
    if (m == BlueNoiseOptions::Modulation::kChecker)
      EXPECT_GE(raisedChecker, 3u * 120) << "raised cells off the checkerboard";
    else
      EXPECT_LT(raisedChecker, 3u * 90) << "half follows the checkerboard";
    BlueNoiseOptions::Modulation back;
    ASSERT_TRUE(ModulationFromName(ModulationName(m), &back));
    EXPECT_EQ(back, m);
  }
}

// No modulation: every stored value gives the same threshold step (low
// byte 8 to 129), the values rise with the ranks and stay below the limit
// (the whole matrix, or half of it for one stored halved), and the name
// reads back.
TEST(BlueNoise, NoModulationGivesEveryCellOneThresholdInRankOrder) {
  const BlueNoiseOptions o{32, 24, 1.5, 4, 1};
  const std::vector<uint16_t> ranks = GenerateBlueNoise(o);
  for (const uint32_t limit : {768u, 384u}) {
    std::vector<uint16_t> values = ranks;
    if (limit < ranks.size())
      for (uint16_t& v : values) v = static_cast<uint16_t>(v / 2);
    const std::vector<uint16_t> before = values;
    FlattenModulation(&values, limit);
    std::vector<size_t> order(values.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return before[a] < before[b]; });
    for (size_t i = 0; i < order.size(); ++i) {
      const uint16_t v = values[order[i]];
      ASSERT_LT(v, limit) << order[i];
      ASSERT_GE(v & 0xFF, 8) << order[i];
      ASSERT_LE(v & 0xFF, 129) << order[i];
      if (i > 0) {
        ASSERT_LE(values[order[i - 1]], v) << limit << " " << i;
      }
    }
  }
  std::vector<uint16_t> tiny = {3, 0, 2, 1};  // no value reaches the step
  FlattenModulation(&tiny, 4);
  EXPECT_EQ(tiny, (std::vector<uint16_t>{3, 0, 2, 1}));
  BlueNoiseOptions::Modulation back;
  ASSERT_TRUE(ModulationFromName("none", &back));
  EXPECT_EQ(back, BlueNoiseOptions::Modulation::kNone);
}

// A 128 x 128 screen holds every rank once (how fast it is made is
// bench/screen_search's business, not a test's).
TEST(BlueNoise, Generates128SquareAsAPermutation) {
  const std::vector<uint16_t> ranks = GenerateBlueNoise({128, 128, 1.5, 9, 1});
  ASSERT_EQ(ranks.size(), 16384u);
  std::vector<bool> seen(ranks.size(), false);
  for (uint16_t r : ranks) {
    ASSERT_LT(r, seen.size());
    EXPECT_FALSE(seen[r]) << "rank " << r << " twice";
    seen[r] = true;
  }
}

TEST(BlueNoise, RejectsWidthsThatAreNotPowersOfTwo) {
  EXPECT_NE(CheckBlueNoiseOptions({48, 48, 1.5, 1, 1}), "");
  EXPECT_NE(CheckBlueNoiseOptions({512, 16, 1.5, 1, 1}), "");
  EXPECT_NE(CheckBlueNoiseOptions({16, 0, 1.5, 1, 1}), "");
  EXPECT_NE(CheckBlueNoiseOptions({16, 16, 0.0, 1, 1}), "");
  EXPECT_NE(CheckBlueNoiseOptions({16, 16, 1.5, 1, 10}), "");
}

// Radially averaged power spectrum of the dot pattern at a coverage:
// blue noise keeps its power at high frequencies. White noise has, on
// average, N^2 p (1 - p) in every frequency bin; the low band (radius up
// to N/8, DC left out) of a void-and-cluster pattern must stay far below.
double LowBandPower(const std::vector<uint16_t>& ranks, int n, double coverage,
                    double* whiteLevel) {
  const double p = coverage;
  const auto threshold = static_cast<uint16_t>(coverage * n * n);
  std::vector<std::complex<double>> f(static_cast<size_t>(n) * n);
  for (size_t i = 0; i < f.size(); ++i)
    f[i] = (ranks[i] < threshold ? 1.0 : 0.0) - p;
  auto dft = [n](std::vector<std::complex<double>>& v, size_t start,
                 size_t stride) {
    std::vector<std::complex<double>> out(n);
    for (int k = 0; k < n; ++k)
      for (int x = 0; x < n; ++x)
        out[k] +=
            v[start + x * stride] * std::polar(1.0, -2 * M_PI * k * x / n);
    for (int k = 0; k < n; ++k) v[start + k * stride] = out[k];
  };
  for (int y = 0; y < n; ++y) dft(f, static_cast<size_t>(y) * n, 1);
  for (int x = 0; x < n; ++x) dft(f, x, n);
  double sum = 0;
  int count = 0;
  for (int v = 0; v < n; ++v)
    for (int u = 0; u < n; ++u) {
      const int du = std::min(u, n - u), dv = std::min(v, n - v);
      const double r = std::hypot(du, dv);
      if (r > 0 && r <= n / 8.0)
        sum += std::norm(f[static_cast<size_t>(v) * n + u]), ++count;
    }
  *whiteLevel = n * n * p * (1 - p);
  return sum / count;
}

TEST(BlueNoise, LittlePowerAtLowFrequencies) {
  const int n = 64;
  const std::vector<uint16_t> ranks = GenerateBlueNoise({n, n, 1.5, 1, 1});
  for (const double coverage : {0.1, 0.25, 0.5, 0.75, 0.9}) {
    double white = 0;
    const double low = LowBandPower(ranks, n, coverage, &white);
    EXPECT_LT(low, 0.1 * white) << "coverage " << coverage;
  }
}

// Mean |dx| over mean |dy| on paper from each dot to its nearest neighbour
// at a coverage, rows `aspect` times as far apart as columns: about 1 for
// a pattern spread evenly on paper.
double NeighbourSpreadRatio(const std::vector<uint16_t>& ranks, int w, int h,
                            double aspect, double coverage) {
  std::vector<std::pair<int, int>> dots;
  for (int i = 0; i < w * h; ++i)
    if (ranks[i] < coverage * w * h) dots.push_back({i % w, i / w});
  double sx = 0, sy = 0;
  for (const auto& [x, y] : dots) {
    double best = 1e9, bx = 0, by = 0;
    for (const auto& [u, v] : dots) {
      if (u == x && v == y) continue;
      const int dx = std::min(std::abs(u - x), w - std::abs(u - x));
      const double dy = aspect * std::min(std::abs(v - y), h - std::abs(v - y));
      if (dx * dx + dy * dy < best) best = dx * dx + dy * dy, bx = dx, by = dy;
    }
    sx += bx, sy += by;
  }
  return sx / sy;
}

TEST(BlueNoise, NonSquareCellsAreSpreadEvenlyOnPaper) {
  // 720 x 360 dpi: rows twice as far apart; 64 x 32 cells is square on paper.
  for (const double coverage : {0.1, 0.3}) {
    const double onPaper = NeighbourSpreadRatio(
        GenerateBlueNoise({64, 32, 1.5, 3, 2}), 64, 32, 2, coverage);
    const double inCells = NeighbourSpreadRatio(
        GenerateBlueNoise({64, 32, 1.5, 3, 1}), 64, 32, 2, coverage);
    EXPECT_NEAR(onPaper, 1, 0.2) << coverage;
    EXPECT_GT(std::abs(inCells - 1), 0.3) << coverage;
  }
}

// Of the cells a screen leaves empty at a coverage, the share whose cell
// below is empty too. On cells twice as tall as wide, the cell below lies
// two column widths away on paper, closer than holes of an even pattern at
// that coverage come; streaks down the columns are made of such pairs.
double EmptyBelowEmpty(const std::vector<uint16_t>& ranks, int w, int h,
                       double coverage) {
  auto empty = [&](int x, int y) {
    return ranks[static_cast<size_t>(y % h) * w + x] >= coverage * w * h;
  };
  int holes = 0, pairs = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (empty(x, y)) ++holes, pairs += empty(x, y + 1);
  return static_cast<double>(pairs) / std::max(holes, 1);
}

TEST(BlueNoise, NarrowFilterPartKeepsAWideFilterFromStreaking) {
  // 1440 x 720 dpi with the wide filter the eye's texture favours.
  BlueNoiseOptions o{128, 64, 5.0, 26, 2};
  const std::vector<uint16_t> wide = GenerateBlueNoise(o);
  o.nearSigma = 1.0;
  o.nearWeight = 0.3;
  ASSERT_EQ(CheckBlueNoiseOptions(o), "");
  const std::vector<uint16_t> near = GenerateBlueNoise(o);
  for (const double coverage : {0.8, 0.87, 0.93}) {
    EXPECT_GT(EmptyBelowEmpty(wide, 128, 64, coverage), 0.12) << coverage;
    EXPECT_LT(EmptyBelowEmpty(near, 128, 64, coverage), 0.08) << coverage;
  }
  o.nearSigma = 6;  // wider than the filter itself
  EXPECT_NE(CheckBlueNoiseOptions(o), "");
}

// The eye-weighted energy of the screen at share k of 255: its dots
// filtered as the refinement filters them, summed over the cells.
double EyeEnergy(const std::vector<uint16_t>& rank, int w, int h, int k,
                 double width) {
  const size_t bound = k * rank.size() / 255;
  std::vector<int> dots;
  for (size_t c = 0; c < rank.size(); ++c)
    if (rank[c] < bound) dots.push_back(static_cast<int>(c));
  auto filter = [&](int a, int b) {
    int dx = std::abs(a % w - b % w), dy = std::abs(a / w - b / w);
    dx = std::min(dx, w - dx), dy = std::min(dy, h - dy);
    return std::pow(1 + (dx * dx + dy * dy) / (width * width), -1.5);
  };
  double e = 0, all = 0;
  for (const int a : dots)
    for (const int b : dots) e += filter(a, b);
  for (int c = 0; c < w * h; ++c) all += filter(0, c);
  // Less the mean's share, the same for every pattern of that many dots.
  const double mean = static_cast<double>(dots.size()) / rank.size();
  return e - mean * mean * static_cast<double>(rank.size()) * all;
}

TEST(BlueNoise, RefinementLowersTheEyeWeightedEnergyAndKeepsTheModulation) {
  BlueNoiseOptions o{64, 32, 1.5, 3, 1};
  o.modulation = BlueNoiseOptions::Modulation::kChecker;
  o.eyeWidth = EyeWidthCells(720, 720);
  EXPECT_NEAR(o.eyeWidth, 9.14, 0.01);  // 0.32 mm at 300 mm
  o.eyeWidth = 3;  // a reach this small matrix holds several times over
  const std::vector<uint16_t> plain = GenerateBlueNoise(o);
  o.refine = 2;
  const std::vector<uint16_t> refined = GenerateBlueNoise(o);
  ASSERT_NE(refined, plain);
  std::vector<uint16_t> sorted = refined;
  std::sort(sorted.begin(), sorted.end());
  for (size_t i = 0; i < sorted.size(); ++i) ASSERT_EQ(sorted[i], i);
  for (size_t c = 0; c < plain.size(); ++c)
    ASSERT_EQ((plain[c] & 0xFF) <= 128, (refined[c] & 0xFF) <= 128) << c;
  double before = 0, after = 0;
  for (const int k : {16, 64, 128, 192, 240}) {
    const double p = EyeEnergy(plain, 64, 32, k, o.eyeWidth);
    const double r = EyeEnergy(refined, 64, 32, k, o.eyeWidth);
    EXPECT_LE(r, p * 1.001) << k;
    before += p, after += r;
  }
  EXPECT_LT(after, 0.99 * before);
}

}  // namespace
}  // namespace cmht::tools
