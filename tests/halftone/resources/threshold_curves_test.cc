/*
 * Checks the threshold curves that SelectThresholdCurve copies out for a horizontal resolution and
 * a curve choice. The tests narrow in from ranges to single values to checksums over all 256
 * levels. At 1440 and 2880 a zero and a nonzero choice give different curves, and a resolution
 * without a curve returns 0x300.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "halftone/resources/halftone_resources.h"

namespace cmht {
namespace {

struct Curve {
  // Sixteen bits are needed, as one curve reaches 298.
  int16_t v[256];
  // Level 0 is left out of both extremes; it is 128 in each curve and is checked separately.
  int16_t Min() const { return *std::min_element(v + 1, v + 256); }
  int16_t Max() const { return *std::max_element(v + 1, v + 256); }
};

Curve Select(uint32_t x, uint32_t choice) {
  Curve c;
  EXPECT_EQ(SelectThresholdCurve(c.v, x, choice), 0u) << x << "/" << choice;
  return c;
}

TEST(SelectThresholdCurveTest, RangesOfEachCurve) {
  struct Case {
    uint32_t x, choice;
    int16_t min, max, last;
  };
  // The two choices at 180 expect the same range, and 360 and 720 share a curve. A choice of
  // 0xFFFFFFFF counts as nonzero.
  const Case cases[] = {
      {180, 0, 30, 214, 128},  {180, 1, 30, 214, 128},
      {360, 0, 30, 214, 128},  {720, 5, 30, 214, 128},
      {1440, 0, 29, 215, 215}, {1440, 0xFFFFFFFF, 27, 243, 243},
      {2880, 0, 30, 193, 193}, {2880, 1, 25, 298, 298},
  };
  for (const Case& c : cases) {
    const Curve curve = Select(c.x, c.choice);
    EXPECT_EQ(curve.v[0], 128);
    EXPECT_EQ(curve.Min(), c.min) << c.x << "/" << c.choice;
    EXPECT_EQ(curve.Max(), c.max) << c.x << "/" << c.choice;
    EXPECT_EQ(curve.v[255], c.last) << c.x << "/" << c.choice;
  }
}

TEST(SelectThresholdCurveTest, QuotedValues) {
  const Curve a = Select(180, 0);
  const Curve b = Select(360, 0);
  // Level 254 holds the maximum of 214 for both curves, because level 255 falls back to 128.
  EXPECT_EQ(a.v[254], 214);
  EXPECT_EQ(b.v[254], 214);
  // Small steps back are part of curve A.
  EXPECT_EQ(a.v[31], 78);
  EXPECT_EQ(a.v[32], 79);
  EXPECT_EQ(a.v[33], 78);
  EXPECT_EQ(a.v[34], 79);
  // Curve B differs from A exactly at levels 3 to 39.
  const int16_t bStart[] = {38, 38, 38, 38, 38, 38, 38, 38, 38, 38, 40, 41, 43,
                            44, 46, 47, 49, 51, 52, 54, 55, 57, 58, 60, 61, 63,
                            64, 66, 68, 69, 71, 72, 74, 75, 77, 78, 80};
  for (int i = 0; i < 256; ++i) {
    if (i >= 3 && i <= 39) {
      EXPECT_EQ(b.v[i], bStart[i - 3]) << i;
    } else {
      EXPECT_EQ(b.v[i], a.v[i]) << i;
    }
  }
  EXPECT_EQ(Select(720, 0).v[20], b.v[20]);
  // Curve D1 exceeds 255 from level 163 on and reaches 298 at level 253.
  const Curve d1 = Select(2880, 1);
  EXPECT_LE(d1.v[162], 255);
  for (int i = 163; i < 256; ++i) EXPECT_GT(d1.v[i], 255) << i;
  EXPECT_EQ(d1.v[253], 298);
  // A few values of the others, by level.
  EXPECT_EQ(Select(1440, 0).v[100], 109);
  EXPECT_EQ(Select(1440, 1).v[200], 202);
  EXPECT_EQ(Select(2880, 0).v[128], 161);
}

TEST(SelectThresholdCurveTest, EveryValueByChecksum) {
  // Two checksums per curve, the sum of the values and the sum of
  // level x value: any changed, dropped or swapped value shows.
  struct Case {
    uint32_t x, choice;
    int64_t sum, weighted;
  };
  const Case cases[] = {
      {180, 0, 32604, 4890453},  {360, 0, 31979, 4879606},
      {1440, 0, 32153, 4973292}, {1440, 1, 37537, 5855015},
      {2880, 0, 37156, 5492288}, {2880, 1, 52044, 8031773},
  };
  for (const Case& c : cases) {
    const Curve curve = Select(c.x, c.choice);
    int64_t sum = 0, weighted = 0;
    for (int i = 0; i < 256; ++i) {
      sum += curve.v[i];
      // The weight catches swaps that the plain sum misses. Exchanging the 78 at level 31 and the
      // 79 at level 32 of curve A keeps the sum but lowers this one by 1.
      weighted += int64_t{i} * curve.v[i];
    }
    EXPECT_EQ(sum, c.sum) << c.x << "/" << c.choice;
    EXPECT_EQ(weighted, c.weighted) << c.x << "/" << c.choice;
  }
}

TEST(SelectThresholdCurveTest, OtherResolutionsLeaveTheDestination) {
  for (uint32_t x : {0u, 300u, 1200u, 2881u, 0xFFFFFFFFu}) {
    Curve c;
    // The curves hold no negative values, so a surviving -7 shows that the entry was not written.
    std::fill(c.v, c.v + 256, int16_t{-7});
    EXPECT_EQ(SelectThresholdCurve(c.v, x, 0), 0x300u) << x;
    EXPECT_EQ(c.v[0], -7);
    EXPECT_EQ(c.v[255], -7);
  }
}

}  // namespace
}  // namespace cmht
