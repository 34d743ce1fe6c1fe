#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "cmht/cmht.h"
#include "colour/cm_instance.h"
#include "colour/compute/passes.h"
#include "support/fake_platform.h"

namespace cmht {
namespace {

// An instance whose record holds a test-owned table: three axes on grid,
// and, when fourth is not empty, a fourth axis whose levels take the place
// of the third's in the record.
class RampFixture {
 public:
  RampFixture(const std::vector<uint8_t>& grid, uint32_t channels,
              const std::vector<uint8_t>& fourth = {}) {
    AdjustmentBlock adjust{};
    PrintParams print{};
    uint32_t first;
    EXPECT_EQ(CmNew(&adjust, &print, 0, &first, &cm), 0u);
    LutRecord& lut = *cm->lut;
    const uint32_t n = static_cast<uint32_t>(grid.size());
    size_t points = 1;
    for (int a = 0; a < 3; ++a) {
      lut.axisPoints[a] = n;
      for (uint32_t i = 0; i < n; ++i) lut.axisGrid[a][i] = grid[i];
      points *= n;
    }
    lut.axisPoints[3] = 1;
    if (!fourth.empty()) {
      lut.axisPoints[3] = static_cast<uint32_t>(fourth.size());
      for (size_t i = 0; i < fourth.size(); ++i) lut.axisGrid[2][i] = fourth[i];
      points *= fourth.size();
    }
    lut.channelCount = channels;
    table.assign(points * channels, 0);
    lut.table = table.data();
    cm->rampChannel = static_cast<int16_t>(channels - 1);
    cm->entryStride = 4;
    cm->entryPosition[0] = 1;
    cm->entryPosition[1] = 2;
    cm->entryPosition[2] = 3;
  }
  ~RampFixture() {
    cm->lut->table = nullptr;
    EXPECT_EQ(CmDelete(cm), 0u);
  }
  const uint8_t* Ramp() {
    BuildGrayRamp(cm);
    return cm->lut->grayRamp;
  }

  CmInstance* cm = nullptr;
  std::vector<uint8_t> table;
};

TEST(GrayRampTest, ThreeInputRampKeepsNoInkForWhite) {
  test::FakePlatformScope scope;
  // Two grid points per axis: along the gray diagonal the ramp channel runs
  // linearly from the first point's value to the last one's, rounded down.
  RampFixture t({0, 255}, 2);
  t.table[0 * 2 + 1] = 200;  // P000, ramp channel 1
  t.table[7 * 2 + 1] = 0;    // P111
  t.table[0] = 99;           // the other channel is not read
  t.cm->lut->outputKind = 1;
  const uint8_t* ramp = t.Ramp();
  EXPECT_EQ(ramp[0], 200);
  EXPECT_EQ(ramp[128], 200 * 127 / 255);
  EXPECT_EQ(ramp[254], 1);  // reads 0: ink amounts keep 0 for white
  EXPECT_EQ(ramp[255], 0);

  t.table[0 * 2 + 1] = 255;
  t.table[7 * 2 + 1] = 255;
  t.cm->lut->outputKind = 0;
  ramp = t.Ramp();
  EXPECT_EQ(ramp[0], 254);  // levels toward white keep 255 for white
  EXPECT_EQ(ramp[254], 254);
  EXPECT_EQ(ramp[255], 255);
}

TEST(GrayRampTest, ThreeInputRampFollowsTheTableThroughInterpolation) {
  test::FakePlatformScope scope;
  const std::vector<uint8_t> grid = {0, 64, 128, 192, 255};
  RampFixture t(grid, 3);
  t.cm->rampChannel = 1;
  t.cm->lut->outputKind = 2;
  // Diagonal points (i, i, i) are 31 points apart.
  const uint8_t diagonal[5] = {250, 180, 90, 30, 5};
  for (size_t i = 0; i < 5; ++i) t.table[i * 31 * 3 + 1] = diagonal[i];
  const uint8_t* ramp = t.Ramp();
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(ramp[grid[i]], diagonal[i]);
  EXPECT_EQ(ramp[32], (250 * 32 + 180 * 32) / 64);
  EXPECT_EQ(ramp[224], (30 * 31 + 5 * 32) / 63);
}

TEST(GrayRampTest, FourInputRampReadsTheFourthAxisReversed) {
  test::FakePlatformScope scope;
  const std::vector<uint8_t> fourth = {0, 51, 102, 153, 204, 255};
  RampFixture t({0, 255}, 2, fourth);
  t.cm->lut->outputKind = 1;
  // The first six points are the fourth axis's grid points.
  const uint8_t values[6] = {0, 40, 90, 140, 200, 250};
  for (size_t p = 0; p < 6; ++p) t.table[p * 2 + 1] = values[p];
  t.table[6 * 2 + 1] = 77;  // the next point is not on that axis
  const uint8_t* ramp = t.Ramp();
  EXPECT_EQ(ramp[255], 0);   // input 0: no guard on the extremes
  EXPECT_EQ(ramp[204], 40);  // input 51 lands on P1
  EXPECT_EQ(ramp[230], (0 * 26 + 40 * 25) / 51);
  EXPECT_EQ(ramp[0], 250);
  EXPECT_EQ(ramp[1], (200 * 1 + 250 * 50) / 51);
}

}  // namespace
}  // namespace cmht
