/*
 * Checks the colour adjustment at two levels: ApplyAdjustment, which changes single entries by
 * saturation and then by curves, and AdjustTable, which replaces a whole table. An adjusted grid
 * point is expected to hold what the old table gives at the adjusted colour, so the expected
 * values must be read before AdjustTable runs. A failed run must leave the old block and its bytes
 * in place. The table fixture lives in an inner block, so that its memory is released before leaks
 * are counted.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "colour/compute/adjustment_curves.h"
#include "colour/compute/pass_fixture.h"
#include "colour/compute/passes.h"
#include "support/fake_platform.h"

namespace cmht {
namespace {

using Rgb = std::array<int, 3>;

// Curves that map each level to itself leave saturation as the one visible effect.
AdjustmentState IdentityState(int32_t saturation) {
  AdjustmentState s{};
  s.saturation = saturation;
  for (int c = 0; c < 3; ++c) {
    for (int32_t i = 0; i < 256; ++i) s.curves[c][i] = i;
  }
  return s;
}

// Byte 0 of an entry is not part of the colour, which sits in bytes 1 to 3. The marker 0x77 must
// survive the call.
Rgb Apply(const AdjustmentState& s, Rgb in) {
  uint8_t entry[4] = {0x77, static_cast<uint8_t>(in[0]),
                      static_cast<uint8_t>(in[1]), static_cast<uint8_t>(in[2])};
  ApplyAdjustment(s, entry, 1);
  EXPECT_EQ(entry[0], 0x77);
  return {entry[1], entry[2], entry[3]};
}

TEST(ApplyAdjustmentTest, Saturation) {
  struct Case {
    const char* name;
    int32_t saturation;
    Rgb in, out;
  };
  // The lowest component stays and the others move away from it by a factor of 100 + saturation
  // percent. When blue is lowest, four fifths of the saturation count: 50 gives 140, so red is 50
  // + 150 * 1.4 = 260, limited to 255, and green is 50 + 50 * 1.4 = 120. For -33 the four fifths
  // are -26.4, cut to -26, so the factor is 74 and red becomes 161. In the last tie the full
  // factor 150 gives 175; the reduced 140 would give 170.
  const Case cases[] = {
      {"blue lowest, factor 140, red limited",
       50,
       {200, 100, 50},
       {255, 120, 50}},
      {"red lowest, factor 50", -50, {50, 100, 200}, {50, 75, 125}},
      {"green lowest", 20, {200, 50, 100}, {230, 50, 110}},
      {"blue lowest, four fifths of -50", -50, {200, 100, 50}, {140, 80, 50}},
      {"four fifths truncate toward zero", -33, {200, 100, 50}, {161, 87, 50}},
      {"gray is left alone", 50, {100, 100, 100}, {100, 100, 100}},
      {"red and green tie: red is lowest",
       50,
       {100, 100, 200},
       {100, 100, 250}},
      {"blue ties the lower of red and green",
       50,
       {100, 150, 100},
       {100, 175, 100}},
      {"no saturation", 0, {200, 100, 50}, {200, 100, 50}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Apply(IdentityState(c.saturation), c.in), c.out) << c.name;
  }
}

TEST(ApplyAdjustmentTest, CurvesAfterSaturation) {
  AdjustmentState s = IdentityState(50);
  for (int32_t i = 0; i < 256; ++i) {
    s.curves[0][i] = 255 - i;
    s.curves[1][i] = i / 2;
  }
  // Saturation gives (255, 120, 50) first; then the red curve turns 255 into 0 and the green one
  // halves 120. In the other order, red would enter the saturation step as 55.
  EXPECT_EQ(Apply(s, {200, 100, 50}), (Rgb{0, 60, 50}));
  // Entries are 4 bytes apart; only count of them change.
  uint8_t entries[12] = {0, 10, 20, 30, 0, 40, 50, 60, 0, 1, 2, 3};
  ApplyAdjustment(IdentityState(0), entries, 0);
  s.saturation = 0;
  // Starts at the second entry with a count of one, so the entries before and after it act as
  // guards: 40 becomes 215, 50 becomes 25, and 60 stays.
  ApplyAdjustment(s, entries + 4, 1);
  const uint8_t expected[12] = {0, 10, 20, 30, 0, 215, 25, 60, 0, 1, 2, 3};
  for (int b = 0; b < 12; ++b) EXPECT_EQ(entries[b], expected[b]) << b;
}

// 17 points: 0, 16, ... 240, 255.
std::vector<uint8_t> Grid17() {
  std::vector<uint8_t> grid;
  for (int i = 0; i < 16; ++i) grid.push_back(static_cast<uint8_t>(16 * i));
  grid.push_back(255);
  return grid;
}

TEST(AdjustTableTest, NoAdjustmentsKeepTheTable) {
  struct Case {
    const char* name;
    uint32_t colourMode, correctionMode;
    int16_t boost;
  };
  // The boost counts only for colour mode 2 with correction mode 0.
  const Case cases[] = {
      {"plain", 0, 0, 0},
      {"mode 2, boost 0", 2, 0, 0},
      {"mode 0, boost 20", 0, 0, 20},
      {"mode 2, correction 1, boost 20", 2, 1, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::FakePlatformScope scope;
    {
      test::PassTable t(Grid17(), 4);
      t.cm.adjust.colourMode = c.colourMode;
      t.cm.adjust.correctionMode = c.correctionMode;
      t.cm.saturationBoost = c.boost;
      const std::vector<uint8_t> before = t.Bytes();
      const void* oldBlock = t.lut.tableBlock;
      ASSERT_EQ(AdjustTable(&t.cm), ResultOk);
      // A new block is put in place even when nothing is adjusted. The addresses must differ
      // because the new block is obtained while the old one is still held.
      EXPECT_NE(t.lut.tableBlock, oldBlock);
      EXPECT_EQ(t.lut.table, t.lut.tableBlock);
      EXPECT_EQ(t.Bytes(), before);
    }
    EXPECT_EQ(scope.leakedBlocks(), 0);
  }
}

TEST(AdjustTableTest, DarkestAndLightestPointsAreNotAdjusted) {
  struct Case {
    const char* name;
    int32_t AdjustmentBlock::*field;
    int32_t value;
    // A grid point (indices) and the colour it is read at.
    uint32_t i, j, k;
    uint8_t red, green, blue;
  };
  // These adjustments would also move black or white themselves: a red offset of 10 would read
  // black at (10, 0, 0). The two corners must keep their values all the same, while a point next
  // to them or on an edge is adjusted.
  const Case cases[] = {
      {"brightness -50 maps 255 to 254", &AdjustmentBlock::brightness, -50, 0,
       0, 16, 0, 0, 254},
      {"red offset 10 on the first row", &AdjustmentBlock::redOffset, 10, 0, 0,
       1, 10, 0, 16},
      {"blue offset 10 on the last row", &AdjustmentBlock::blueOffset, 10, 16,
       16, 0, 255, 255, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::FakePlatformScope scope;
    {
      test::PassTable t(Grid17(), 4);
      t.cm.adjust.*c.field = c.value;
      // Copies taken now, because the call below replaces the table they are read from.
      const std::vector<uint8_t> first = t.Point(0, 0, 0),
                                 last = t.Point(16, 16, 16);
      const std::vector<uint8_t> expected = t.At(c.red, c.green, c.blue);
      ASSERT_EQ(AdjustTable(&t.cm), ResultOk);
      EXPECT_EQ(t.Point(0, 0, 0), first);
      EXPECT_EQ(t.Point(16, 16, 16), last);
      EXPECT_EQ(t.Point(c.i, c.j, c.k), expected);
    }
    EXPECT_EQ(scope.leakedBlocks(), 0);
  }
}

TEST(AdjustTableTest, SaturationBoost) {
  // Grid levels that hold the colour (200, 100, 50); saturation 50 reads it
  // at (255, 120, 50).
  const std::vector<uint8_t> grid = {0, 50, 100, 200, 255};
  struct Case {
    const char* name;
    int32_t saturation;
    int16_t boost;
    uint32_t result;
  };
  // Saturation and boost are added, and a sum above 50 is lowered to 50, so the accepted rows all
  // read the same colour. The limit is one-sided: -40 - 20 = -60 is refused, not raised to -50.
  const Case cases[] = {
      {"45 + 20 is lowered to 50", 45, 20, ResultOk},
      {"50 alone", 50, 0, ResultOk},
      {"30 + 20", 30, 20, ResultOk},
      {"-40 - 20 is refused", -40, -20, ResultBadParameter},
      {"60 + 20 is lowered to 50 as well", 60, 20, ResultOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::FakePlatformScope scope;
    {
      test::PassTable t(grid, 3);
      t.cm.adjust.colourMode = 2;
      t.cm.adjust.saturation = c.saturation;
      t.cm.saturationBoost = c.boost;
      const std::vector<uint8_t> before = t.Bytes();
      const std::vector<uint8_t> expected = t.At(255, 120, 50);
      ASSERT_EQ(AdjustTable(&t.cm), c.result);
      // The sum must not be written back to the job, or a second run would add the boost again.
      EXPECT_EQ(t.cm.adjust.saturation, c.saturation);
      if (c.result == ResultOk) {
        // Indices 3, 2, 1 select the grid levels 200, 100 and 50.
        EXPECT_EQ(t.Point(3, 2, 1), expected);
      } else {
        EXPECT_EQ(t.Bytes(), before);
      }
    }
    EXPECT_EQ(scope.leakedBlocks(), 0);
  }
}

TEST(AdjustTableTest, FailuresLeaveTheTable) {
  struct Case {
    const char* name;
    int failAllocation;  // -1: none
    uint32_t gamma;      // 0: no option
    uint32_t result;
  };
  // The allocation numbers follow the order of the calls: the new table first, then the state.
  // Failing at the second one also shows that the new table is released again.
  const Case cases[] = {
      {"no memory for the new table", 0, 0, ResultNoMemory},
      {"no memory for the state", 1, 0, ResultNoMemory},
      {"gamma 301", -1, 301, ResultBadValue},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::FakePlatformScope scope;
    {
      test::PassTable t(Grid17(), 4);
      OptionList options{};
      options.count = 1;
      options.entries[0].tag = OptionGamma;
      // The list holds a pointer to the value, which is valid here because the case array outlives
      // the call.
      options.entries[0].data = &c.gamma;
      if (c.gamma != 0) t.cm.adjust.options = &options;
      // A real adjustment, so that a table changed before the failure would differ from the saved
      // bytes.
      t.cm.adjust.brightness = 20;
      const std::vector<uint8_t> before = t.Bytes();
      const void* oldBlock = t.lut.tableBlock;
      // Set after the fixture has been built, so that its own allocations are not counted.
      test::FailAllocation(c.failAllocation);
      EXPECT_EQ(AdjustTable(&t.cm), c.result);
      EXPECT_EQ(t.lut.tableBlock, oldBlock);
      EXPECT_EQ(t.Bytes(), before);
    }
    EXPECT_EQ(scope.leakedBlocks(), 0);
  }
}

TEST(AdjustTableTest, RefusesTablesThatAreNotCubes) {
  test::FakePlatformScope scope;
  {
    test::PassTable t({0, 128, 255}, 4);
    t.lut.axisPoints[2] = 2;
    EXPECT_EQ(AdjustTable(&t.cm), ResultBadResource);
    // Makes the three axes equal again, so that the second refusal can only come from the fourth
    // axis having more than one point.
    t.lut.axisPoints[2] = 3;
    t.lut.axisPoints[3] = 3;
    EXPECT_EQ(AdjustTable(&t.cm), ResultBadResource);
  }
  EXPECT_EQ(scope.leakedBlocks(), 0);
}

}  // namespace
}  // namespace cmht
