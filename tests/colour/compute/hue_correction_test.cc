/*
 * Checks how colours are corrected as inks, an ink being 255 minus its level, first one entry at a
 * time and then over a whole table. Correct sets up a bare instance, passes a four-byte entry to
 * CorrectColourEntry and turns the levels back into inks. The CorrectHues tests run the pass on a
 * PassTable: a grid colour takes the output that the old table gave at its corrected colour. The
 * fixture lives in an inner block so that it is gone before leaks are counted.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "colour/cm_instance.h"
#include "colour/compute/pass_fixture.h"
#include "colour/compute/passes.h"
#include "support/fake_platform.h"

namespace cmht {
namespace {

using Inks = std::array<int32_t, 3>;  // cyan, magenta, yellow

// The sets are indexed differently. The strongest ink picks from primary, in the order cyan,
// magenta, yellow. The weakest ink picks from secondary and hue, by the colour the other two make:
// weakest cyan is red, index 0.
struct Coefficients {
  std::array<int16_t, 3> primary{}, secondary{}, hue{};
};

// Corrects one grid colour given by its inks and returns the inks.
Inks Correct(uint16_t tableKind, const Coefficients& k, Inks in,
             const std::array<uint8_t, 256>* curve = nullptr) {
  CmInstance cm{};
  cm.tableKind = tableKind;
  for (int x = 0; x < 3; ++x) {
    cm.primaryReduction[x] = k.primary[x];
    cm.secondaryReduction[x] = k.secondary[x];
    cm.hueShift[x] = k.hue[x];
  }
  // Without a curve the array stays zero, so a kind 51 case has to pass one; kind 50 does not use
  // it.
  if (curve != nullptr) {
    for (int v = 0; v < 256; ++v) cm.grayComponentCurve[v] = (*curve)[v];
  }
  // Inks must lie in 0 to 255, or the cast would wrap them.
  uint8_t entry[4] = {0x5A, static_cast<uint8_t>(255 - in[0]),
                      static_cast<uint8_t>(255 - in[1]),
                      static_cast<uint8_t>(255 - in[2])};
  CorrectColourEntry(cm, entry);
  EXPECT_EQ(entry[0], 0x5A);  // the unused byte stays
  return {255 - entry[1], 255 - entry[2], 255 - entry[3]};
}

// Coefficients are percentages of differences between the sorted inks. Primary cuts the strongest
// ink by its lead over the middle one: (200 - 100) x 50 / 100 = 50 leaves 150. Secondary cuts both
// stronger inks by a share of middle minus weakest: (150 - 10) x 20 / 100 = 28 gives 172 and 122.
// Hue takes a share of that same difference from one of the two, chosen by its sign. Equal inks
// make the differences 0, so grays pass unchanged.
TEST(HueCorrectionTest, InkCorrections) {
  struct Case {
    const char* name;
    Coefficients k;
    Inks in, out;
  };
  // Each step works on the result of the one before. With all three, cyan drops from 200 to 150,
  // the cut of 10 gives 140, 90, 50, and the turn takes (90 - 50) x 10 / 100 = 4, leaving 136;
  // measured on the input inks it would take 5. Rounding differs by step: a cut of 16.5 is
  // truncated to 16, a turn of 0.5 becomes 1.
  const Case cases[] = {
      {"nothing to do", {}, {200, 100, 50}, {200, 100, 50}},
      {"strongest cyan 50",
       {{50, 0, 0}, {}, {}},
       {200, 100, 50},
       {150, 100, 50}},
      {"strongest cyan 255 stops at 0",
       {{255, 0, 0}, {}, {}},
       {200, 100, 50},
       {0, 100, 50}},
      {"strongest magenta 30",
       {{0, 30, 0}, {}, {}},
       {50, 200, 100},
       {50, 170, 100}},
      {"tied strongest: no reduction",
       {{50, 50, 50}, {}, {}},
       {100, 100, 50},
       {100, 100, 50}},
      {"weakest cyan, red 20",
       {{}, {20, 0, 0}, {}},
       {10, 200, 150},
       {10, 172, 122}},
      {"weakest magenta, green -50 adds ink",
       {{}, {0, -50, 0}, {}},
       {200, 0, 100},
       {250, 0, 150}},
      {"a negative cut truncates toward zero",
       {{}, {-50, 0, 0}, {}},
       {10, 43, 200},
       {10, 59, 216}},
      {"weakest yellow after a tie at the top",
       {{}, {0, 0, 20}, {}},
       {100, 100, 50},
       {90, 90, 50}},
      {"above 255 is limited",
       {{}, {-128, 0, 0}, {}},
       {0, 250, 250},
       {0, 255, 255}},
      {"below 0 before the turn",
       {{}, {127, 0, 0}, {10, 0, 0}},
       {0, 200, 100},
       {0, 73, 0}},
      {"red turn 10", {{}, {}, {10, 0, 0}}, {10, 200, 150}, {10, 186, 150}},
      {"red turn -10", {{}, {}, {-10, 0, 0}}, {10, 200, 150}, {10, 200, 136}},
      {"green turn -30", {{}, {}, {0, -30, 0}}, {150, 20, 100}, {126, 20, 100}},
      {"green turn 30", {{}, {}, {0, 30, 0}}, {150, 20, 100}, {150, 20, 76}},
      {"blue turn 25, half away from zero",
       {{}, {}, {0, 0, 25}},
       {100, 60, 58},
       {99, 60, 58}},
      {"blue turn -25, half away from zero",
       {{}, {}, {0, 0, -25}},
       {100, 60, 58},
       {100, 59, 58}},
      {"all three in order",
       {{50, 0, 0}, {0, 0, 20}, {0, 0, 10}},
       {200, 100, 50},
       {136, 90, 50}},
      {"tie at the top, then both",
       {{}, {0, 0, 20}, {0, 0, 10}},
       {100, 100, 50},
       {86, 90, 50}},
      {"gray untouched",
       {{50, 60, 70}, {20, 30, 40}, {10, -20, 30}},
       {80, 80, 80},
       {80, 80, 80}},
  };
  // In the row that goes below 0, yellow's 100 - 127 is limited to 0 first, so the turn finds no
  // difference from the weakest ink and magenta stays at 73.
  for (const Case& c : cases) {
    EXPECT_EQ(Correct(50, c.k, c.in), c.out) << c.name;
  }
}

TEST(HueCorrectionTest, GrayComponentCurve) {
  std::array<uint8_t, 256> curve{};
  for (int v = 0; v < 256; ++v) curve[v] = static_cast<uint8_t>(v);
  // Only these three entries leave the identity, so a changed ink shows how much of the curve it
  // took. For inks 100, 60, 60 the weakest is 60: ink 100 becomes (60 x 90 + 40 x 100) / 100 = 94,
  // while ink 60 is wholly gray and becomes curve[60] = 70.
  curve[100] = 90;
  curve[60] = 70;
  curve[80] = 99;
  struct Case {
    const char* name;
    uint16_t tableKind;
    Inks in, out;
  };
  const Case cases[] = {
      {"pure colour: g = 0", 51, {100, 40, 0}, {100, 40, 0}},
      {"blend 60 : 40", 51, {100, 60, 60}, {94, 70, 70}},
      {"gray takes the curve", 51, {80, 80, 80}, {99, 99, 99}},
      {"white", 51, {0, 0, 0}, {0, 0, 0}},
      {"kind 50 has no curve", 50, {100, 60, 60}, {100, 60, 60}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Correct(c.tableKind, {}, c.in, &curve), c.out) << c.name;
  }
}

// Grid levels on which inks (200, 100, 50) and (150, 100, 50) are both grid
// colours: red, green, blue (55, 155, 205) and (105, 155, 205).
const std::vector<uint8_t> kGrid = {0, 55, 105, 155, 205, 255};

// Correction mode 1 overrules the rest: its rows set a reduction and a turn, and one also asks for
// the gray override, yet the bytes stay. The mode 0 rows have zero coefficients and an identity
// curve.
TEST(CorrectHuesTest, CopiesWhenNothingApplies) {
  struct Case {
    const char* name;
    uint32_t correctionMode, grayOverride;
    uint16_t tableKind;
  };
  const Case cases[] = {
      {"correction mode 1, no override", 1, 0, 50},
      {"correction mode 1, override asked for", 1, 1, 50},
      {"no corrections", 0, 0, 51},
      {"override outside kinds 50 and 51", 0, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::FakePlatformScope scope;
    {
      test::PassTable t(kGrid, 4);
      t.cm.adjust.correctionMode = c.correctionMode;
      t.lut.grayOverride = c.grayOverride;
      t.cm.tableKind = c.tableKind;
      // Corrections that would change colours, were they applied.
      t.cm.primaryReduction[0] = c.correctionMode == 0 ? 0 : 50;
      t.cm.hueShift[2] = c.correctionMode == 0 ? 0 : -20;
      // An identity gray component curve changes no colour.
      for (int v = 0; v < 256; ++v)
        t.cm.grayComponentCurve[v] = static_cast<uint8_t>(v);
      // Six grid points by four channels of 0xEE, which would show up in the final comparison if
      // they were copied to the diagonal.
      std::vector<uint8_t> gray(6 * 4, 0xEE);
      t.cm.grayAxisOutputs = gray.data();
      const std::vector<uint8_t> before = t.Bytes();
      const void* oldBlock = t.lut.tableBlock;
      ASSERT_EQ(CorrectHues(&t.cm), ResultOk);
      // The table moves to a new block even when no byte changes, so a pointer into it taken
      // before the pass must not be used afterwards.
      EXPECT_NE(t.lut.tableBlock, oldBlock);
      EXPECT_EQ(t.lut.table, t.lut.tableBlock);
      EXPECT_EQ(t.Bytes(), before);
    }
    EXPECT_EQ(scope.leakedBlocks(), 0);
  }
}

TEST(CorrectHuesTest, GridColoursReadAtTheirCorrectedColours) {
  test::FakePlatformScope scope;
  {
    test::PassTable t(kGrid, 3);
    t.cm.tableKind = 50;
    t.cm.primaryReduction[0] = 50;  // inks (200, 100, 50) -> (150, 100, 50)
    // Point (1, 3, 4) has levels 55, 155, 205 and its corrected levels 105, 155, 205 are Point (2,
    // 3, 4). The bytes are read now because the pass replaces the table.
    const std::vector<uint8_t> expected = t.Point(2, 3, 4);
    // Pure cyan, inks (255, 0, 0), loses half its lead over 0: cyan 128.
    const std::vector<uint8_t> pure = t.At(127, 255, 255);
    ASSERT_EQ(CorrectHues(&t.cm), ResultOk);
    EXPECT_EQ(t.Point(1, 3, 4), expected);
    // The corrected red level 127 falls between grid levels 105 and 155, so this point checks an
    // interpolated reading and not just a moved one.
    EXPECT_EQ(t.Point(0, 5, 5), pure);
  }
  EXPECT_EQ(scope.leakedBlocks(), 0);
}

TEST(CorrectHuesTest, GrayAxisOutputsReplaceTheDiagonal) {
  for (uint16_t kind : {50, 51}) {
    SCOPED_TRACE(kind);
    test::FakePlatformScope scope;
    {
      test::PassTable t(kGrid, 4);
      t.cm.tableKind = kind;
      t.lut.grayOverride = 1;
      // The reduction and the turn leave grays alone, but for kind 51 the halving curve below
      // would move them, so the override has to win over the curve.
      t.cm.primaryReduction[1] = 80;
      t.cm.hueShift[0] = 30;
      for (int v = 0; v < 256; ++v)
        t.cm.grayComponentCurve[v] = static_cast<uint8_t>(v / 2);
      std::vector<uint8_t> gray(6 * 4);
      for (size_t b = 0; b < gray.size(); ++b)
        gray[b] = static_cast<uint8_t>(200 + b);
      t.cm.grayAxisOutputs = gray.data();
      ASSERT_EQ(CorrectHues(&t.cm), ResultOk);
      for (uint32_t i = 0; i < 6; ++i) {
        // Point i takes four bytes from 4 * i on; as they count up from 200, point 2 must hold 208
        // to 211.
        EXPECT_EQ(t.Point(i, i, i),
                  std::vector<uint8_t>(gray.begin() + 4 * i,
                                       gray.begin() + 4 * i + 4))
            << i;
      }
    }
    EXPECT_EQ(scope.leakedBlocks(), 0);
  }
}

TEST(CorrectHuesTest, NoMemoryLeavesTheTable) {
  test::FakePlatformScope scope;
  {
    test::PassTable t(kGrid, 4);
    t.cm.primaryReduction[0] = 50;
    const std::vector<uint8_t> before = t.Bytes();
    test::FailAllocation(0);
    // The table must still be readable after the failure, so the old block may be given up only
    // once the new one has been obtained.
    EXPECT_EQ(CorrectHues(&t.cm), ResultNoMemory);
    EXPECT_EQ(t.Bytes(), before);
  }
  EXPECT_EQ(scope.leakedBlocks(), 0);
}

}  // namespace
}  // namespace cmht
