#include "colour/calibration.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "format/calibration_format.h"
#include "frame/cm_instance.h"
#include "frame/entry_points.h"
#include "support/fake_platform.h"

namespace cmht {
namespace {

using format::ChannelMapRecord;
using format::CurveRow;

// Curve row r adds r to every level (mod 256), so a calibrated value shows
// which row its channel took.
std::vector<uint8_t> ShiftingCurves(int rows) {
  std::vector<CurveRow> curves(static_cast<size_t>(rows));
  for (int r = 0; r < rows; ++r) {
    for (int v = 0; v < 256; ++v) {
      curves[static_cast<size_t>(r)][static_cast<size_t>(v)] =
          static_cast<uint8_t>(v + r);
    }
  }
  return format::CurveResource(curves);
}

// A hand-made instance and lookup-table record with two table points of
// channelCount bytes, holding 10, 20, 30, ... and 100, 101, 102, ...
class Chain {
 public:
  explicit Chain(uint32_t channelCount) {
    cm.lut = &lut;
    cm.resourceBase = 12000;
    lut.channelCount = channelCount;
    lut.axisPoints[0] = 2;
    lut.axisPoints[1] = lut.axisPoints[2] = lut.axisPoints[3] = 1;
    table.resize(2 * channelCount);
    for (uint32_t k = 0; k < channelCount; ++k) {
      table[k] = static_cast<uint8_t>(10 * (k + 1));
      table[channelCount + k] = static_cast<uint8_t>(100 + k);
    }
    original = table;
    lut.table = table.data();
  }
  ~Chain() { EXPECT_EQ(ReleaseCalibration(&cm), ResultOk); }

  void SetRecord(std::vector<uint8_t> bytes) {
    record = std::move(bytes);
    options.count = 2;
    options.entries[0].tag = OptionGamma;  // another option comes first
    options.entries[1].tag = OptionCalibration;
    options.entries[1].data = record.data();
    cm.adjust.options = &options;
  }

  uint32_t Start() { return StartCalibration(&cm, &next); }

  uint32_t Feed(const std::vector<uint8_t>& resource) {
    ByteReader reader(resource.data(), resource.size());
    return ContinueCalibration(cm.calibration, reader, &next);
  }

  // The calibration directory step picks the curve resource; these tests
  // hand the chain on to the curve step directly.
  void PassDirectory() {
    ASSERT_EQ(cm.calibration->step, 3u);
    cm.calibration->step = 4;
  }

  // Runs the whole chain; every step must succeed.
  void Run(const std::vector<uint8_t>& map, const std::vector<uint8_t>& reference,
           const std::vector<uint8_t>& curves) {
    ASSERT_EQ(Start(), ResultOk);
    ASSERT_EQ(next, 980u);
    ASSERT_EQ(Feed(map), ResultOk);
    ASSERT_EQ(next, 990u);
    ASSERT_EQ(Feed(reference), ResultOk);
    ASSERT_EQ(next, 12900u);
    PassDirectory();
    ASSERT_EQ(Feed(curves), ResultOk);
    ASSERT_EQ(next, CMHT_NO_RESOURCE);
    ApplyCalibration(cm.calibration, &lut);
  }

  // The row that table channel k took, read from the first point.
  int RowOf(uint32_t k) const { return (table[k] - original[k] + 256) % 256; }

  CmInstance cm{};
  LutRecord lut{};
  OptionList options{};
  std::vector<uint8_t> record;
  std::vector<uint8_t> table, original;
  uint32_t next = 0;
};

const std::vector<uint8_t> kIdentityMap = format::ChannelMapResource({});

TEST(CalibrationTest, RowsFromInkAndReference) {
  struct Case {
    const char* name;
    int mode;  // -1: the reference values alone (mode 1)
    std::vector<uint8_t> inks, references;
    std::vector<int> rows;
  };
  const Case cases[] = {
      {"mode 1: 56 against 50", -1, {56, 50, 50, 60}, {50, 50, 50, 50}, {13, 10, 10, 15}},
      {"mode 1 named", 1, {56, 50, 50, 60}, {50, 50, 50, 50}, {13, 10, 10, 15}},
      {"mode 2: 70 against 30, lowered to 36", 2, {70, 50, 40, 30}, {30, 50, 50, 70},
       {36, 18, 8, 0}},
      {"mode 2 has no nominal rule", 2, {51, 50, 50, 49}, {50, 50, 50, 50}, {19, 18, 18, 17}},
      {"all within 2: nominal", -1, {52, 48, 50, 51}, {50, 50, 50, 50}, {10, 10, 10, 10}},
      {"one at 3: each its own row", -1, {52, 48, 50, 53}, {50, 50, 50, 50}, {11, 9, 10, 11}},
      {"mode 0: coarse rows, clamped", 0, {70, 30, 51, 49}, {30, 70, 50, 40}, {20, 0, 10, 14}},
      {"odd excesses halve down", -1, {41, 30, 50, 70}, {50, 50, 50, 50}, {5, 0, 10, 20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::FakePlatformScope scope;
    {
      Chain chain(4);
      chain.SetRecord(format::CalibrationRecord(7, c.inks));
      const std::vector<uint8_t> reference =
          c.mode < 0 ? format::ReferenceValues(c.references)
                     : format::ReferenceResource(static_cast<uint8_t>(c.mode), c.references);
      chain.Run(kIdentityMap, reference, ShiftingCurves(37));
      for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(chain.RowOf(k), c.rows[k]) << "channel " << k;
      // The second point goes through the same curves.
      for (uint32_t k = 0; k < 4; ++k) {
        EXPECT_EQ(chain.table[4 + k], (chain.original[4 + k] + c.rows[k]) % 256);
      }
    }
    EXPECT_EQ(scope.leakedBlocks(), 0);
  }
}

TEST(CalibrationTest, ChannelMapRecords) {
  struct Case {
    const char* name;
    std::vector<ChannelMapRecord> records;
    std::vector<uint8_t> tableChannelOfInk;
  };
  const Case cases[] = {
      {"only the closing byte", {}, {0, 1, 2, 3}},
      {"other keys are skipped", {{6, {3, 2, 1, 0}}, {8, {1, 0, 3, 2}}}, {0, 1, 2, 3}},
      {"matching key", {{6, {3, 2, 1, 0}}, {7, {2, 0, 1, 3}}}, {2, 0, 1, 3}},
      {"a later match overrides", {{7, {3, 2, 1, 0}}, {7, {1, 2, 3, 0}}}, {1, 2, 3, 0}},
      {"a record longer than 24 bytes",
       {{7, {3, 2, 1, 0, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9}},
        {8, {0}}},
       {3, 2, 1, 0}},
      {"a key of 0xFE is a key", {{0xFE, {1, 1, 1}}, {7, {1, 0, 2, 3}}}, {1, 0, 2, 3}},
  };
  // Inks 0..3 take rows 10, 11, 12, 13 (mode 1, excess 0, 2, 4, 6).
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::FakePlatformScope scope;
    {
      Chain chain(4);
      chain.SetRecord(format::CalibrationRecord(7, std::vector<uint8_t>{50, 52, 54, 56}));
      chain.Run(format::ChannelMapResource(c.records),
                format::ReferenceValues(std::vector<uint8_t>{50, 50, 50, 50}), ShiftingCurves(21));
      for (uint32_t ink = 0; ink < 4; ++ink) {
        EXPECT_EQ(chain.RowOf(c.tableChannelOfInk[ink]), 10 + static_cast<int>(ink)) << ink;
      }
    }
    EXPECT_EQ(scope.leakedBlocks(), 0);
  }
}

TEST(CalibrationTest, TwoInksOnOneChannelLeaveTheOtherCurveZero) {
  test::FakePlatformScope scope;
  Chain chain(4);
  chain.SetRecord(format::CalibrationRecord(7, std::vector<uint8_t>{50, 52, 54, 56}));
  const std::vector<ChannelMapRecord> map = {{7, {0, 0, 2, 3}}};
  chain.Run(format::ChannelMapResource(map),
            format::ReferenceValues(std::vector<uint8_t>{50, 50, 50, 50}), ShiftingCurves(21));
  EXPECT_EQ(chain.RowOf(0), 11);  // the second ink's row, written last
  EXPECT_EQ(chain.table[1], 0);
  EXPECT_EQ(chain.table[5], 0);
}

TEST(CalibrationTest, EightChannelsCalibrateSeven) {
  test::FakePlatformScope scope;
  {
    Chain chain(8);
    const std::vector<uint8_t> inks = {50, 52, 54, 56, 58, 60, 62};
    chain.SetRecord(format::CalibrationRecord(1, inks));
    chain.Run(kIdentityMap, format::ReferenceValues(std::vector<uint8_t>(7, 50)),
              ShiftingCurves(21));
    for (uint32_t k = 0; k < 7; ++k) EXPECT_EQ(chain.RowOf(k), static_cast<int>(10 + k));
    EXPECT_EQ(chain.table[7], chain.original[7]);
    EXPECT_EQ(chain.table[15], chain.original[15]);
  }
  EXPECT_EQ(scope.leakedBlocks(), 0);
}

TEST(CalibrationTest, RecordsThatDoNotStartTheChain) {
  struct Case {
    const char* name;
    uint32_t channelCount;
    std::vector<uint8_t> record;  // empty: no option 512
  };
  const std::vector<uint8_t> good = format::CalibrationRecord(1, std::vector<uint8_t>{50, 50, 50});
  auto with = [&](size_t at, uint8_t v) {
    std::vector<uint8_t> r = good;
    r[at] = v;
    return r;
  };
  const Case cases[] = {
      {"no option 512", 3, {}},
      {"value 29", 3, with(5, 29)},
      {"value 71", 3, with(6, 71)},
      {"not CW:", 3, with(1, 'X')},
      {"no 0xFE", 3, with(7, 0xFF)},
      {"no 0xFF", 3, with(8, 0xFE)},
      {"more values than channels", 2, good},
      {"fewer values than channels", 4, good},
      {"21 channels", 22, format::CalibrationRecord(1, std::vector<uint8_t>(21, 50))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::FakePlatformScope scope;
    {
      Chain chain(c.channelCount);
      if (!c.record.empty()) chain.SetRecord(c.record);
      chain.next = 5;
      EXPECT_EQ(chain.Start(), ResultOk);
      EXPECT_EQ(chain.next, CMHT_NO_RESOURCE);
      ASSERT_NE(chain.cm.calibration, nullptr);
      EXPECT_EQ(chain.cm.calibration->step, 0u);
      EXPECT_EQ(chain.cm.calibration->owner, &chain.cm);
      // A state that expects nothing refuses a resource.
      EXPECT_EQ(chain.Feed(kIdentityMap), ResultBadResource);
    }
    EXPECT_EQ(scope.leakedBlocks(), 0);
  }
  // Twenty channels (21 in the table) do start, and a null or empty option
  // list starts nothing.
  test::FakePlatformScope scope;
  {
    Chain chain(21);
    chain.SetRecord(format::CalibrationRecord(1, std::vector<uint8_t>(20, 50)));
    EXPECT_EQ(chain.Start(), ResultOk);
    EXPECT_EQ(chain.next, 980u);
  }
  for (int32_t count : {0, -1}) {
    Chain chain(3);
    chain.SetRecord(good);
    chain.options.count = count;
    EXPECT_EQ(chain.Start(), ResultOk);
    EXPECT_EQ(chain.next, CMHT_NO_RESOURCE);
  }
  EXPECT_EQ(scope.leakedBlocks(), 0);
}

TEST(CalibrationTest, FailingSteps) {
  const std::vector<uint8_t> refs = format::ReferenceValues(std::vector<uint8_t>{50, 50, 50});
  struct Case {
    const char* name;
    std::vector<uint8_t> map, reference, curves;
    bool dropOption;  // option 512 is gone when the channel map arrives
    uint32_t failingStep;
  };
  const std::vector<ChannelMapRecord> tooHigh = {{7, {0, 3, 1}}};
  const std::vector<ChannelMapRecord> tooShort = {{7, {0, 1}}};
  const std::vector<ChannelMapRecord> otherKey = {{6, {0, 9, 9}}};
  std::vector<uint8_t> unclosed = format::ChannelMapResource(otherKey);
  unclosed.pop_back();
  const Case cases[] = {
      {"option 512 gone", kIdentityMap, refs, ShiftingCurves(21), true, 1},
      {"map names channel 3 of 3", format::ChannelMapResource(tooHigh), refs, ShiftingCurves(21),
       false, 1},
      {"map record shorter than the channels", format::ChannelMapResource(tooShort), refs,
       ShiftingCurves(21), false, 1},
      {"map without its closing byte", unclosed, refs, ShiftingCurves(21), false, 1},
      {"empty map", {}, refs, ShiftingCurves(21), false, 1},
      {"reference too short", kIdentityMap, {50, 50}, ShiftingCurves(21), false, 2},
      {"named reference too short", kIdentityMap, {2, 50, 50}, ShiftingCurves(21), false, 2},
      {"curves end before row 10", kIdentityMap, refs, ShiftingCurves(10), false, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::FakePlatformScope scope;
    {
      Chain chain(3);
      chain.SetRecord(format::CalibrationRecord(7, std::vector<uint8_t>{50, 50, 50}));
      ASSERT_EQ(chain.Start(), ResultOk);
      if (c.dropOption) chain.options.count = 1;
      const std::vector<uint8_t>* resources[] = {&c.map, &c.reference, nullptr, &c.curves};
      for (uint32_t step = 1; step <= c.failingStep; ++step) {
        if (step == 3) {
          chain.PassDirectory();
          continue;
        }
        const uint32_t r = chain.Feed(*resources[step - 1]);
        EXPECT_EQ(r, step == c.failingStep ? ResultBadResource : ResultOk) << "step " << step;
      }
      EXPECT_EQ(chain.table, chain.original);
    }
    EXPECT_EQ(scope.leakedBlocks(), 0);
  }
}

TEST(CalibrationTest, NoMemoryAtTheStart) {
  for (int failing = 0; failing < 2; ++failing) {
    test::FakePlatformScope scope;
    Chain chain(4);
    chain.SetRecord(format::CalibrationRecord(7, std::vector<uint8_t>{50, 50, 50, 50}));
    test::FailAllocation(failing);
    chain.next = 5;
    EXPECT_EQ(chain.Start(), ResultNoMemory);
    EXPECT_EQ(chain.next, 5u);
    EXPECT_EQ(chain.cm.calibration, nullptr);
    EXPECT_EQ(scope.leakedBlocks(), 0);
  }
}

TEST(CalibrationTest, ReleaseStopsAtTheFirstRefusal) {
  for (int refused = 0; refused < 2; ++refused) {
    test::FakePlatformScope scope;
    Chain chain(4);
    ASSERT_EQ(chain.Start(), ResultOk);
    CalibrationState* state = chain.cm.calibration;
    test::FailRelease(refused);
    EXPECT_EQ(ReleaseCalibration(&chain.cm), ResultReleaseFailed);
    EXPECT_EQ(chain.cm.calibration, state);
    EXPECT_EQ(state->curveBlock == nullptr, refused == 1);
    EXPECT_EQ(ReleaseCalibration(&chain.cm), ResultOk);
    EXPECT_EQ(chain.cm.calibration, nullptr);
    EXPECT_EQ(ReleaseCalibration(&chain.cm), ResultOk);
    EXPECT_EQ(scope.leakedBlocks(), 0);
  }
}

}  // namespace
}  // namespace cmht
