#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "cmht/cmht.h"
#include "colour/cm_instance.h"
#include "colour/compute/passes.h"
#include "support/fake_platform.h"

namespace cmht {
namespace {

// Runs the density correction on a table of two points per axis whose
// bytes are levels, and returns the table; the fourth axis, when
// fourPoints is above 1, lies beyond the corrected range.
std::vector<uint8_t> Correct(const std::vector<uint8_t>& levels, int32_t low,
                             int32_t high, uint32_t* result,
                             uint32_t fourPoints = 1) {
  test::FakePlatformScope scope;
  AdjustmentBlock adjust{};
  PrintParams print{};
  uint32_t first;
  CmInstance* cm = nullptr;
  EXPECT_EQ(CmNew(&adjust, &print, 0, &first, &cm), 0u);
  LutRecord& lut = *cm->lut;
  lut.axisPoints[0] = lut.axisPoints[1] = lut.axisPoints[2] = 2;
  lut.axisPoints[3] = fourPoints;
  lut.channelCount = static_cast<uint32_t>(levels.size() / 8 / fourPoints);
  std::vector<uint8_t> table = levels;
  lut.table = table.data();
  lut.densityLow = low;
  lut.densityHigh = high;
  *result = CorrectDensity(cm);
  lut.table = nullptr;
  EXPECT_EQ(CmDelete(cm), 0u);
  EXPECT_EQ(scope.leakedBlocks(), 0);
  return table;
}

TEST(DensityTest, Examples) {
  const std::vector<uint8_t> levels = {0, 1, 64, 128, 200, 254, 255, 17};
  const struct {
    int32_t low, high;
    std::vector<uint8_t> expected;
  } cases[] = {
      {100, 100, levels},
      {200, 100, {0, 1, 41, 103, 192, 254, 255, 9}},
      {125, 125, {0, 1, 51, 103, 160, 204, 204, 14}},
      // Factors below 100 pass 255: stored as 255, not as the low 8 bits.
      {50, 50, {0, 2, 129, 255, 255, 255, 255, 34}},
      // Negative factors make negative levels: stored as 0.
      {-100, -100, {0, 0, 0, 0, 0, 0, 0, 0}},
      // Large percentages: intermediates near 2^31 stay exact.
      {32767, 1, {0, 0, 0, 2, 13, 255, 255, 0}},
  };
  for (const auto& c : cases) {
    uint32_t result = 99;
    EXPECT_EQ(Correct(levels, c.low, c.high, &result), c.expected)
        << c.low << "/" << c.high;
    EXPECT_EQ(result, 0u);
  }
}

TEST(DensityTest, DivisorOfZeroFailsBeforeAnyByteChanges) {
  // low 100, high 0: the divisor is 0 from level 240 on, positive below.
  uint32_t result = 99;
  const std::vector<uint8_t> low = {0, 10, 100, 239, 0, 1, 2, 3};
  EXPECT_NE(Correct(low, 100, 0, &result), low);
  EXPECT_EQ(result, 0u);
  const std::vector<uint8_t> high = {0, 10, 100, 239, 0, 1, 2, 250};
  EXPECT_EQ(Correct(high, 100, 0, &result), high);
  EXPECT_EQ(result, 0x300u);
}

TEST(DensityTest, FourInputTableIsCorrectedOverItsFirstThreeAxes) {
  std::vector<uint8_t> levels(16, 128);
  uint32_t result = 99;
  const std::vector<uint8_t> out = Correct(levels, 125, 125, &result, 2);
  EXPECT_EQ(result, 0u);
  EXPECT_EQ(out[7], 103);  // channel count 1 x 8 points corrected
  EXPECT_EQ(out[8], 128);  // the rest left alone
}

}  // namespace
}  // namespace cmht
