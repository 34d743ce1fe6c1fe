#include "colour/compute/interpolate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "cmht/cmht.h"
#include "colour/cm_instance.h"
#include "support/fake_platform.h"

namespace cmht {
namespace {

std::vector<uint8_t> Grid17() {
  std::vector<uint8_t> g;
  for (int i = 0; i < 16; ++i) g.push_back(static_cast<uint8_t>(i * 16));
  g.push_back(255);
  return g;
}

// An instance whose record holds a three-input table on the same grid for
// all three axes; the table belongs to the fixture, not to the instance.
class TableFixture {
 public:
  TableFixture(const std::vector<uint8_t>& grid, uint32_t channels) {
    AdjustmentBlock adjust{};
    PrintParams print{};
    uint32_t first;
    EXPECT_EQ(CmNew(&adjust, &print, 0, &first, &cm_), 0u);
    LutRecord& lut = *cm_->lut;
    n_ = static_cast<uint32_t>(grid.size());
    for (int a = 0; a < 3; ++a) {
      lut.axisPoints[a] = n_;
      for (uint32_t i = 0; i < n_; ++i) lut.axisGrid[a][i] = grid[i];
    }
    lut.axisPoints[3] = 1;
    lut.channelCount = channels;
    table_.resize(size_t{n_} * n_ * n_ * channels);
    lut.table = table_.data();
    cm_->entryStride = 4;
    cm_->entryPosition[0] = 1;
    cm_->entryPosition[1] = 2;
    cm_->entryPosition[2] = 3;
  }
  ~TableFixture() {
    cm_->lut->table = nullptr;
    EXPECT_EQ(CmDelete(cm_), 0u);
  }

  uint8_t* Point(uint32_t i, uint32_t j, uint32_t k) {
    return &table_[((size_t{i} * n_ + j) * n_ + k) * cm_->lut->channelCount];
  }
  std::vector<uint8_t> At(uint8_t r, uint8_t g, uint8_t b) {
    const uint8_t entry[4] = {0xEE, r, g, b};
    std::vector<uint8_t> out(cm_->lut->channelCount);
    EXPECT_EQ(InterpolateEntries(cm_, 1, entry, out.data()), 0u);
    return out;
  }

  CmInstance* cm_ = nullptr;
  uint32_t n_ = 0;
  std::vector<uint8_t> table_;
};

void FillPseudoRandom(std::vector<uint8_t>& bytes) {
  uint32_t s = 12345;
  for (uint8_t& b : bytes) {
    s = s * 1103515245u + 12345u;
    b = static_cast<uint8_t>(s >> 16);
  }
}

TEST(InterpolateTest, GridPointsGiveTheirBytes) {
  const std::vector<uint8_t> grids[] = {
      Grid17(), {0, 10, 100, 101, 255}, {0, 255}};
  for (const std::vector<uint8_t>& grid : grids) {
    test::FakePlatformScope scope;
    TableFixture t(grid, 3);
    FillPseudoRandom(t.table_);
    for (uint32_t i = 0; i < t.n_; ++i)
      for (uint32_t j = 0; j < t.n_; ++j)
        for (uint32_t k = 0; k < t.n_; ++k) {
          const std::vector<uint8_t> out = t.At(grid[i], grid[j], grid[k]);
          const uint8_t* p = t.Point(i, j, k);
          ASSERT_EQ(out, std::vector<uint8_t>(p, p + 3))
              << int(grid[i]) << "," << int(grid[j]) << "," << int(grid[k]);
        }
  }
}

TEST(InterpolateTest, SeventeenPointExamples) {
  test::FakePlatformScope scope;
  TableFixture t(Grid17(), 2);
  FillPseudoRandom(t.table_);
  t.Point(0, 0, 0)[0] = 10;
  t.Point(1, 0, 0)[0] = 21;
  t.Point(0, 0, 0)[1] = 200;
  t.Point(1, 0, 0)[1] = 0;
  // (8, 0, 0): half way along red in the first cell, rounded down.
  EXPECT_EQ(t.At(8, 0, 0), (std::vector<uint8_t>{(8 * 21 + 8 * 10) / 16,
                                                 (8 * 0 + 8 * 200) / 16}));
  // (255, 255, 255) lies at the top of the last cell (W1 = 15).
  const uint8_t* last = t.Point(16, 16, 16);
  EXPECT_EQ(t.At(255, 255, 255), std::vector<uint8_t>(last, last + 2));
}

TEST(InterpolateTest, GreenFractionIsRoundedDownBeforeTheTetrahedronIsChosen) {
  test::FakePlatformScope scope;
  TableFixture t(Grid17(), 1);
  // Red 254: f1 = 14 of W1 = 15. Green 15 in a cell of width 16:
  // f2 = 15 x 15 / 16 = 14, equal to f1, so the case f1 >= f2 >= f3 holds
  // and P010 has no weight; unrounded, f2 > f1 would weigh P010.
  *t.Point(15, 0, 0) = 30;   // P000
  *t.Point(16, 0, 0) = 90;   // P100
  *t.Point(15, 1, 0) = 250;  // P010
  *t.Point(16, 1, 0) = 60;   // P110
  EXPECT_EQ(t.At(254, 15, 0)[0], (1 * 30 + 0 * 90 + 14 * 60) / 15);
}

TEST(InterpolateTest, LinearTableIsFollowedAcrossTheCube) {
  test::FakePlatformScope scope;
  const std::vector<uint8_t> grid = {0, 20, 64, 128, 200, 255};
  TableFixture t(grid, 1);
  for (uint32_t i = 0; i < t.n_; ++i)
    for (uint32_t j = 0; j < t.n_; ++j)
      for (uint32_t k = 0; k < t.n_; ++k)
        *t.Point(i, j, k) =
            static_cast<uint8_t>((2 * grid[i] + grid[j] + grid[k]) / 4);
  // The green and blue fractions lose up to one unit of the red cell's width
  // and the table bytes were rounded down: within 3 of the exact plane.
  int lowest = 255, highest = 0;
  for (int r = 0; r < 256; r += 3)
    for (int g = 0; g < 256; g += 5)
      for (int b = 0; b < 256; b += 7) {
        const int got = t.At(static_cast<uint8_t>(r), static_cast<uint8_t>(g),
                             static_cast<uint8_t>(b))[0];
        const int exact = (2 * r + g + b) / 4;
        ASSERT_LE(std::abs(got - exact), 3) << r << "," << g << "," << b;
        lowest = std::min(lowest, got);
        highest = std::max(highest, got);
      }
  EXPECT_EQ(lowest, 0);
  EXPECT_GE(highest, 250);
}

TEST(InterpolateTest, ReadsEntriesThroughTheInstanceLayout) {
  test::FakePlatformScope scope;
  TableFixture t(Grid17(), 1);
  FillPseudoRandom(t.table_);
  // Stride 3, blue first: two entries (red 16, green 32, blue 48) and
  // (red 255, green 0, blue 16).
  t.cm_->entryStride = 3;
  t.cm_->entryPosition[0] = 2;
  t.cm_->entryPosition[1] = 1;
  t.cm_->entryPosition[2] = 0;
  const uint8_t entries[6] = {48, 32, 16, 16, 0, 255};
  uint8_t out[3] = {0, 0, 0xAB};
  EXPECT_EQ(InterpolateEntries(t.cm_, 2, entries, out), 0u);
  EXPECT_EQ(out[0], *t.Point(1, 2, 3));
  EXPECT_EQ(out[1], *t.Point(16, 0, 1));
  EXPECT_EQ(out[2], 0xAB);
  EXPECT_EQ(InterpolateEntries(t.cm_, 0, entries, out + 2), 0u);
  EXPECT_EQ(out[2], 0xAB);
}

}  // namespace
}  // namespace cmht
