// Halftone's checks, their order, and the choice of engine.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "api/lifecycle.h"
#include "cmht/cmht.h"
#include "halftone/engines/engines.h"
#include "support/fake_platform.h"
#include "support/prepared_instance.h"

namespace cmht {
namespace {

using test::InstanceShape;

struct DispatchCase {
  uint32_t mode;
  uint32_t colour;
  uint32_t x;
  uint32_t y;
  uint32_t kind;
  EngineKind engine;
};

TEST(Dispatch, EveryRowReachesItsEngine) {
  using enum EngineKind;
  const DispatchCase cases[] = {
      // mode 18
      {18, 0, 180, 180, 1, kJitterEngine},
      {18, 0, 180, 180, 2, kNone},
      {18, 0, 180, 180, 0, kNone},
      {18, 1, 180, 180, 0, kColourEngine180},
      {18, 0, 360, 360, 1, kNone},
      {18, 1, 360, 360, 0, kNone},
      {18, 1, 180, 360, 0, kNone},
      // mode 2, colour
      {2, 1, 360, 360, 0, kColourEngineSquare},
      {2, 1, 720, 360, 0, kColourEngineDouble},
      {2, 1, 360, 720, 0, kNone},
      {2, 1, 1440, 360, 0, kNone},
      // mode 2, monochrome
      {2, 0, 360, 360, 1, kJitterEngine},
      {2, 0, 720, 360, 1, kJitterEngine},
      {2, 0, 360, 720, 1, kJitterEngineTall},
      {2, 0, 1440, 360, 1, kNone},
      {2, 0, 720, 360, 2, kToneEngineDouble},
      {2, 0, 1440, 360, 2, kToneEngineQuad},
      {2, 0, 360, 360, 2, kNone},
      {2, 0, 360, 720, 2, kNone},
      {2, 0, 720, 360, 3, kNone},
      // any other mode
      {0, 1, 360, 360, 0, kNone},
      {7, 0, 720, 360, 1, kNone},
      {7, 0, 720, 360, 2, kBinaryEngineDouble},
      {7, 0, 360, 360, 2, kBinaryEngine},
      {0, 0, 1440, 360, 2, kBinaryEngine},
      {34, 0, 180, 180, 2, kBinaryEngine},
      // Twice and four times a resolution are taken without wrapping.
      {2, 0, 0, 0x80000000u, 1, kNone},
      {2, 0, 0x80000000u, 0, 2, kNone},
      {2, 0, 0x80000000u, 0, 1, kNone},  // 2X would wrap to Y
      {2, 0, 0, 0x40000000u, 2, kNone},  // 4Y would wrap to X
      {2, 1, 0, 0x80000000u, 0, kNone},  // 2Y would wrap to X
      {7, 0, 0, 0x80000000u, 2, kBinaryEngine},
      {2, 0, 0, 0, 1, kJitterEngine},
  };
  for (const DispatchCase& c : cases) {
    HalftoneInstance ht{};
    ht.print.halftoneMode = c.mode;
    ht.print.colourFlag = c.colour;
    ht.print.xResolution = c.x;
    ht.print.yResolution = c.y;
    ht.ratioKind = c.kind;
    EXPECT_EQ(ChooseEngine(ht), c.engine)
        << "mode " << c.mode << " colour " << c.colour << " " << c.x << "x"
        << c.y << " kind " << c.kind;
  }
}

class HalftoneChecks : public ::testing::Test {
 protected:
  // A ToneEngineDouble instance, lineWidth 64, all dots code 3.
  void SetUp() override {
    ht_ = test::NewPreparedInstance(InstanceShape{});
    ASSERT_NE(ht_, nullptr);
    for (int v = 0; v < 256; ++v) test::ToneTable(ht_)[2 * v + 1] = 1;
    test::Line(ht_)[5] = 77;
    ht_->lastRow = 9;
    ht_->lastEnd = 3;
  }
  void TearDown() override {
    EXPECT_EQ(cmht::DeleteHalftone(ht_), 0u);
    EXPECT_EQ(scope_.leakedBlocks(), 0);
  }
  uint32_t Run(uint32_t firstDot, uint32_t count, uint32_t start,
               uint32_t mustBeZero = 0) {
    return Halftone(ht_, source_.data(), out_.data(), 0, firstDot, count, start,
                    0, 20, mustBeZero, 0);
  }
  // Nothing that a call changes has changed.
  void ExpectUntouched() {
    EXPECT_EQ(ht_->lastRow, 9u);
    EXPECT_EQ(ht_->lastEnd, 3u);
    EXPECT_EQ(test::Line(ht_)[5], 77);
    for (uint8_t b : out_) EXPECT_EQ(b, 0xA5);
  }

  test::FakePlatformScope scope_;
  HalftoneInstance* ht_ = nullptr;
  std::array<uint8_t, 64> source_{};
  std::array<uint8_t, 32> out_ = [] {
    std::array<uint8_t, 32> a;
    a.fill(0xA5);
    return a;
  }();
};

TEST_F(HalftoneChecks, BandMayEndAtTheLineButNotBeyond) {
  EXPECT_EQ(Run(0, 10, 55), ResultBandTooLong);
  ExpectUntouched();
  // Failing both checks: the band's length is reported.
  EXPECT_EQ(Run(0, 10, 55, 1), ResultBandTooLong);
  // The sum does not wrap.
  EXPECT_EQ(Run(0, 2, 0xFFFFFFFFu), ResultBandTooLong);
  EXPECT_EQ(Run(0, 0xFFFFFFFFu, 1), ResultBandTooLong);
  ExpectUntouched();
  EXPECT_EQ(Run(0, 10, 54), ResultOk);
  EXPECT_EQ(ht_->lastEnd, 64u);
}

TEST_F(HalftoneChecks, ReservedFlagThenNegotiationThenEngineThenFirstDot) {
  EXPECT_EQ(Run(0, 4, 0, 1), ResultReservedFlag);
  ExpectUntouched();

  ht_->phase = 2;
  EXPECT_EQ(Run(9, 4, 0), ResultBadParameter);  // before the engine check
  ht_->print.halftoneMode = 18;
  EXPECT_EQ(Run(0, 4, 0), ResultBadParameter);
  ExpectUntouched();
  ht_->phase = 3;
  EXPECT_EQ(Run(9, 4, 0), ResultUnsupported);  // engine before firstDot
  ExpectUntouched();
  ht_->print.halftoneMode = 2;

  // A failed phase stays failed, even though the phase count is complete.
  ht_->negotiationFailed = 1;
  EXPECT_EQ(Run(0, 4, 0), ResultBadParameter);
  ht_->negotiationFailed = 0;

  EXPECT_EQ(Run(4, 4, 0), ResultBadParameter);  // 2-bit engine: 0 to 3
  ExpectUntouched();
  EXPECT_EQ(Run(3, 4, 0), ResultOk);
}

TEST_F(HalftoneChecks, OneBitEnginesTakeFirstDotUpToSeven) {
  ht_->print.halftoneMode = 0;  // BinaryEngineDouble
  EXPECT_EQ(Run(8, 4, 0), ResultBadParameter);
  ExpectUntouched();
  EXPECT_EQ(Run(7, 4, 0), ResultOk);
}

TEST_F(HalftoneChecks, ColourInstanceNeedsItsFourthPhase) {
  ht_->print.colourFlag = 1;
  EXPECT_EQ(Run(0, 4, 0), ResultBadParameter);  // phase 3 of 4
  ExpectUntouched();
}

TEST_F(HalftoneChecks, MissingPiecesAreRefusedNotRun) {
  EXPECT_EQ(
      Halftone(nullptr, source_.data(), out_.data(), 0, 0, 4, 0, 0, 0, 0, 0),
      ResultBadParameter);
  EXPECT_EQ(Halftone(ht_, nullptr, out_.data(), 0, 0, 4, 0, 0, 0, 0, 0),
            ResultBadParameter);
  EXPECT_EQ(Halftone(ht_, source_.data(), nullptr, 0, 0, 4, 0, 0, 0, 0, 0),
            ResultBadParameter);
  ht_->matrixHeight = 0;
  EXPECT_EQ(Run(0, 4, 0), ResultBadParameter);
  ExpectUntouched();
}

TEST(HalftoneAliases, SecondNameRunsTheSameCall) {
  test::FakePlatformScope scope;
  HalftoneInstance* ht = test::NewPreparedInstance(InstanceShape{});
  ASSERT_NE(ht, nullptr);
  uint8_t src[4] = {};
  uint8_t out[1] = {};
  EXPECT_EQ(A_Halftone(ht, src, out, 0, 0, 4, 61, 0, 0, 0, 0),
            ResultBandTooLong);
  EXPECT_EQ(A_Halftone(ht, src, out, 0, 0, 4, 60, 0, 0, 0, 0), ResultOk);
  EXPECT_EQ(cmht::DeleteHalftone(ht), 0u);
  EXPECT_EQ(scope.leakedBlocks(), 0);
}

}  // namespace
}  // namespace cmht
