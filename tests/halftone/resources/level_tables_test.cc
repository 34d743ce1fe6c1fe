/*
 * Checks how gray ramps and ink inputs become lookup blocks. JitterWindow reduces a ramp to one
 * width; BuildJitterCurve stores that width in word 0 and lays the padded ramp out behind it.
 * BuildToneTable walks the gray axis of a colour table, takes its inputs at each node's ink level
 * and interpolates between nodes into two words per level. A successful build leaves a block that
 * the test must release, while a failed allocation leaves a null base.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/memory.h"
#include "halftone/resources/halftone_resources.h"
#include "negotiation_fixture.h"
#include "support/fake_platform.h"

namespace cmht {
namespace {

// A ramp that is 'high' up to level step - 1 and 'low' from step on.
std::vector<uint8_t> StepRamp(int step, uint8_t high, uint8_t low) {
  std::vector<uint8_t> g(256);
  for (int i = 0; i < 256; ++i) g[i] = i < step ? high : low;
  return g;
}

// The expected windows follow 2 x (256 - step) / (high + low) + 1 in integer division, where step
// is the first level of the lower value. For 5 to 3 at 201 that is 110 / 8 = 13, so the window is
// 14. Without a usable fall the window is 1.
TEST(JitterWindowTest, WindowFromTheHighlightStep) {
  struct Case {
    const char* what;
    std::vector<uint8_t> ramp;
    uint32_t window;
  };
  std::vector<uint8_t> fixtureRamp(256);
  test::FillGrayRamp(fixtureRamp.data());
  std::vector<uint8_t> twoSteps = StepRamp(100, 40, 2);
  for (int i = 200; i < 256; ++i) twoSteps[i] = i < 220 ? 9 : 1;
  const Case cases[] = {
      {"5 at 200 to 3 at 201", fixtureRamp, 14},      // n = 8, q = 13
      {"200 to 3 at 255", StepRamp(255, 200, 3), 1},  // n = 203, q = 0
      {"4 to 3 at 250", StepRamp(250, 4, 3), 2},      // q = 12 / 7 = 1
      {"4 to 0 at 1", StepRamp(1, 4, 0), 128},        // q = 510 / 4 = 127
      {"highest step wins", twoSteps, 8},             // 9 to 1 at 220: q = 7
      {"no step: all ink", StepRamp(256, 255, 0), 1},
      {"no step: no ink", StepRamp(0, 255, 0), 1},
      {"no step: rising", StepRamp(128, 0, 255), 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(JitterWindow(c.ramp.data()), c.window) << c.what;
}

TEST(BuildJitterCurveTest, LayoutOfTheWords) {
  test::FakePlatformScope scope;
  std::vector<uint8_t> g(256);
  test::FillGrayRamp(g.data());  // window 14, h = 7
  BlockEntry entry{};
  ASSERT_EQ(BuildJitterCurve(entry, g.data()), 0u);
  ASSERT_NE(entry.base, nullptr);
  // The table needs 256 + window words: 270 words or 540 bytes here. The formula gives 541 / 4 x 4
  // + 4 = 544, a multiple of 4 that covers them.
  EXPECT_EQ(entry.size, (2u * 14 + 513) / 4 * 4 + 4);
  const uint16_t* w = reinterpret_cast<const uint16_t*>(entry.data);
  EXPECT_EQ(w[0], 14);
  // The ramp starts at word h + 1, so h copies of g[0] precede it and window - 1 - h = 6 copies of
  // g[255] follow it. An offset r from 0 to 13 therefore stays inside the table at both ends of
  // the ramp.
  for (int i = 1; i <= 7; ++i) EXPECT_EQ(w[i], g[0]) << i;
  for (int v = 0; v < 256; ++v) EXPECT_EQ(w[8 + v], g[v]) << v;
  for (int i = 264; i <= 269; ++i) EXPECT_EQ(w[i], g[255]) << i;
  // Away from the ends, word 1 + v + r is g[v + r - h].
  EXPECT_EQ(w[1 + 100 + 3], g[100 + 3 - 7]);
  FreeBlock(entry.base);
}

TEST(BuildJitterCurveTest, RampEndingInNoInkClearsTheWindow) {
  test::FakePlatformScope scope;
  // The edits below add falls at 254 and 255, yet the window still comes from the step at 250. The
  // fall from 1 to 0 at 255 would give 2 / 1 = 2 and a window of 3.
  std::vector<uint8_t> g = StepRamp(250, 4, 3);  // window 2
  g[255] = 0;
  g[254] = 1;
  BlockEntry entry{};
  ASSERT_EQ(BuildJitterCurve(entry, g.data()), 0u);
  const uint16_t* w = reinterpret_cast<const uint16_t*>(entry.data);
  const uint32_t window = w[0];
  ASSERT_EQ(window, 2u);      // 4 to 3 at 250: n = 7, q = 1
  EXPECT_EQ(w[255], g[253]);  // word h + 1 + v holds g[v], h = 1
  EXPECT_EQ(g[254], 1);       // word 256 would hold it
  // When g[255] is 0, the last window words are all cleared, including the one that would
  // otherwise keep the 1 of level 254.
  for (uint32_t i = 256; i < 256 + window; ++i) EXPECT_EQ(w[i], 0) << i;
  FreeBlock(entry.base);
}

TEST(BuildJitterCurveTest, WindowOfOneHasNoPadding) {
  test::FakePlatformScope scope;
  const std::vector<uint8_t> g = StepRamp(255, 200, 3);
  BlockEntry entry{};
  ASSERT_EQ(BuildJitterCurve(entry, g.data()), 0u);
  const uint16_t* w = reinterpret_cast<const uint16_t*>(entry.data);
  // With h = 0 the ramp directly follows the window word, so word 1 + v is g[v].
  EXPECT_EQ(w[0], 1);
  EXPECT_EQ(w[1], 200);
  EXPECT_EQ(w[256], 3);
  EXPECT_EQ(entry.size, (2u + 513) / 4 * 4 + 4);
  FreeBlock(entry.base);
  // The entry is used again after its release, and a failed build must leave its base null so that
  // nobody frees a block that does not exist.
  test::FailAllocation(0);
  EXPECT_EQ(BuildJitterCurve(entry, g.data()), 0x101u);
  EXPECT_EQ(entry.base, nullptr);
}

// Inputs of the tone table by ink level.
struct ToneInputs {
  // Each input has its own slope, so a mixed-up array or a wrong ink level changes the result. The
  // index is the ink level, not the gray level: level 64 reads entry 191.
  int32_t s[256], q[256];
  uint32_t r[256];
  ToneInputs() {
    for (int k = 0; k < 256; ++k) {
      s[k] = k * 200;
      q[k] = k * 100 + 1000;
      r[k] = static_cast<uint32_t>(k * 3);
    }
  }
};

constexpr int32_t kQ0 = 128 * 256;

// The upper half is s - q modulo 65536 and the lower half is s. This holds only for s from 0 to
// 65535, as other values would spill into the upper half.
uint32_t Pack(int32_t s, int32_t q) {
  return (static_cast<uint32_t>(s - q) << 16) | static_cast<uint32_t>(s);
}

struct ToneTable {
  // The destructor body runs before this member is destroyed, so the block is released while the
  // fake platform is still in place.
  test::FakePlatformScope scope;
  BlockEntry entry{};
  ~ToneTable() {
    if (entry.base != nullptr) FreeBlock(entry.base);
  }
  uint32_t Build(const LutRecord& lut, const ToneInputs& in) {
    return BuildToneTable(entry, lut, in.s, in.q, kQ0, in.r);
  }
  uint32_t w0(int j) const {
    return reinterpret_cast<const uint32_t*>(entry.data)[2 * j];
  }
  uint32_t w1(int j) const {
    return reinterpret_cast<const uint32_t*>(entry.data)[2 * j + 1];
  }
};

TEST(BuildToneTableTest, WalksTheGrayAxis) {
  // Nodes at 0, 64, 128, 192, 255 with ink levels 255, 191, 127, 63, 0.
  test::ColourTable table = test::FiveLevelTable();
  LutRecord lut{};
  table.Attach(lut);
  ToneInputs in;
  ToneTable t;
  ASSERT_EQ(t.Build(lut, in), 0u);
  EXPECT_EQ(t.entry.size, 2048u);
  EXPECT_EQ(t.w0(0), Pack(51000, 26500));
  EXPECT_EQ(t.w1(0), 765u);
  EXPECT_EQ(t.w0(64), Pack(38200, 20100));
  // Between nodes 63 (at 192) and 0 (at 255), t = 8 of 63.
  EXPECT_EQ(t.w0(200), Pack(11000, 6500));
  // The third input gives 189 - 189 x 8 / 63 = 165. The threshold above runs towards the last
  // node's raw 1000, not Q0: 7300 - 6300 x 8 / 63 = 6500.
  EXPECT_EQ(t.w1(200), 165u);
  // The last node carries no ink: its threshold is Q0.
  EXPECT_EQ(t.w0(255), Pack(0, kQ0));
  EXPECT_EQ(t.w0(255), 0x80000000u);
  EXPECT_EQ(t.w1(255), 0u);
}

TEST(BuildToneTableTest, RoundsTowardZeroAndUsesQ0BetweenInklessNodes) {
  test::ColourTable table = test::FiveLevelTable();
  LutRecord lut{};
  table.Attach(lut);
  ToneInputs in;
  // Only the s inputs change here. The nodes keep their ink in channel 3, so the walk accepts
  // them; a zero in that channel makes the build fail, as the Failures test shows.
  in.s[255] = 100;  // node 0
  in.s[191] = 0;    // node 1
  in.s[127] = 0;    // node 2
  ToneTable t;
  ASSERT_EQ(t.Build(lut, in), 0u);
  // 100 + (-100 x 1) / 64 = 99 (a floor would give 98); Q likewise.
  const int32_t q1 = 26500 + ((20100 - 26500) * 1) / 64;
  EXPECT_EQ(t.w0(1), Pack(99, q1));
  EXPECT_EQ(t.w0(64), Pack(0, kQ0));   // a node without ink
  EXPECT_EQ(t.w0(100), Pack(0, kQ0));  // between two of them
  // Between a node without ink and one with: the node's raw Q is used.
  const int32_t s150 = 0 + (12600 * 22) / 64;
  // That is 13700 - 2200 = 11500, paired with s = 4331. Starting from Q0 would give a different
  // slope.
  const int32_t q150 = 13700 + ((7300 - 13700) * 22) / 64;
  EXPECT_EQ(t.w0(150), Pack(s150, q150));
}

TEST(BuildToneTableTest, Failures) {
  struct Case {
    const char* what;
    void (*change)(test::ColourTable&, LutRecord&);
    uint32_t result;
  };
  const Case cases[] = {
      {"no table", [](test::ColourTable&, LutRecord& l) { l.table = nullptr; },
       0x201},
      {"no nodes",
       [](test::ColourTable&, LutRecord& l) { l.axisPoints[0] = 0; }, 0x300},
      {"three channels",
       [](test::ColourTable&, LutRecord& l) { l.channelCount = 3; }, 0x300},
      {"axis not from 0",
       [](test::ColourTable&, LutRecord& l) { l.axisGrid[0][0] = 1; }, 0x300},
      {"axis not rising",
       [](test::ColourTable&, LutRecord& l) { l.axisGrid[0][2] = 64; }, 0x300},
      {"too many nodes for the record",
       [](test::ColourTable&, LutRecord& l) { l.axisPoints[0] = 37; }, 0x300},
      {"node 0 without ink",
       [](test::ColourTable& t, LutRecord&) { t.Node(0, 0, 0)[3] = 0; }, 0x300},
      {"middle node without ink",
       [](test::ColourTable& t, LutRecord&) { t.Node(2, 2, 2)[3] = 0; }, 0x300},
      {"last node with ink",
       [](test::ColourTable& t, LutRecord&) { t.Node(4, 4, 4)[3] = 1; }, 0x300},
      {"last node below 255",
       [](test::ColourTable&, LutRecord& l) { l.axisGrid[0][4] = 250; }, 0x300},
  };
  for (const Case& c : cases) {
    test::ColourTable table = test::FiveLevelTable();
    LutRecord lut{};
    table.Attach(lut);
    // The change comes after Attach, which would overwrite edits to the record. Table and record
    // are new in each round, so one case cannot affect the next.
    c.change(table, lut);
    ToneTable t;
    EXPECT_EQ(t.Build(lut, ToneInputs()), c.result) << c.what;
  }
}

TEST(BuildToneTableTest, SingleNodeTableFails) {
  // One node at 0 without ink: the walk ends at level 0, not 255.
  test::ColourTable table({0});
  table.Node(0, 0, 0)[3] = 0;
  LutRecord lut{};
  table.Attach(lut);
  ToneTable t;
  EXPECT_EQ(t.Build(lut, ToneInputs()), 0x300u);
  // With ink the single node still fails: it is the last node, which must carry no ink, and it
  // does not lie at 255.
  table.Node(0, 0, 0)[3] = 9;
  ToneTable withInk;
  EXPECT_EQ(withInk.Build(lut, ToneInputs()), 0x300u);
}

TEST(BuildToneTableTest, NoMemory) {
  test::ColourTable table = test::FiveLevelTable();
  LutRecord lut{};
  table.Attach(lut);
  ToneTable t;
  test::FailAllocation(0);
  EXPECT_EQ(t.Build(lut, ToneInputs()), 0x101u);
  EXPECT_EQ(t.entry.base, nullptr);
}

}  // namespace
}  // namespace cmht
