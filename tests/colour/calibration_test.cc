#include "colour/calibration.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cmht/cmht.h"
#include "colour/cm_instance.h"
#include "colour/colour_entry.h"
#include "format/calibration_format.h"
#include "format/colour_format.h"
#include "support/digest.h"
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
    cm.print.group = 1;
    cm.print.pixelFormat = 2;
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

  // A calibration directory whose one entry, curve resource 12777, fits the
  // job with mode key 0.
  static std::string Directory(int32_t tableKey = 0) {
    format::ColourDirectory d;
    d.groups = {"G0", "G1"};
    d.classes = {"PM"};
    d.modes = {"M0", "M1"};
    d.entries = {{12777, 0, "G1", "PM", 0, 0, "M0", tableKey, 0}};
    return format::WriteColourDirectory(d);
  }

  uint32_t FeedText(const std::string& text) {
    ByteReader reader(reinterpret_cast<const uint8_t*>(text.data()),
                      text.size());
    return ContinueCalibration(cm.calibration, reader, &next);
  }

  void PassDirectory() {
    ASSERT_EQ(FeedText(Directory()), ResultOk);
    ASSERT_EQ(next, 12777u);
  }

  // Runs the whole chain; every step must succeed.
  void Run(const std::vector<uint8_t>& map,
           const std::vector<uint8_t>& reference,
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
      {"mode 1: 56 against 50",
       -1,
       {56, 50, 50, 60},
       {50, 50, 50, 50},
       {13, 10, 10, 15}},
      {"mode 1 named", 1, {56, 50, 50, 60}, {50, 50, 50, 50}, {13, 10, 10, 15}},
      {"mode 2: 70 against 30, lowered to 36",
       2,
       {70, 50, 40, 30},
       {30, 50, 50, 70},
       {36, 18, 8, 0}},
      {"mode 2 has no nominal rule",
       2,
       {51, 50, 50, 49},
       {50, 50, 50, 50},
       {19, 18, 18, 17}},
      {"all within 2: nominal",
       -1,
       {52, 48, 50, 51},
       {50, 50, 50, 50},
       {10, 10, 10, 10}},
      {"one at 3: each its own row",
       -1,
       {52, 48, 50, 53},
       {50, 50, 50, 50},
       {11, 9, 10, 11}},
      {"mode 0: coarse rows, clamped",
       0,
       {70, 30, 51, 49},
       {30, 70, 50, 40},
       {20, 0, 10, 14}},
      {"odd excesses halve down",
       -1,
       {41, 30, 50, 70},
       {50, 50, 50, 50},
       {5, 0, 10, 20}},
      {"a list may start at 30",
       -1,
       {40, 50, 50, 70},
       {30, 50, 50, 70},
       {15, 10, 10, 10}},
      {"a list may start at 70",
       -1,
       {60, 50, 50, 50},
       {70, 50, 50, 50},
       {5, 10, 10, 10}},
      {"mode byte 29: coarse rows",
       29,
       {56, 50, 44, 60},
       {50, 50, 50, 50},
       {13, 10, 7, 15}},
      {"mode byte 71: coarse rows",
       71,
       {56, 50, 44, 60},
       {50, 50, 50, 50},
       {13, 10, 7, 15}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::FakePlatformScope scope;
    {
      Chain chain(4);
      chain.SetRecord(format::CalibrationRecord(7, c.inks));
      const std::vector<uint8_t> reference =
          c.mode < 0 ? format::ReferenceValues(c.references)
                     : format::ReferenceResource(static_cast<uint8_t>(c.mode),
                                                 c.references);
      chain.Run(kIdentityMap, reference, ShiftingCurves(37));
      for (uint32_t k = 0; k < 4; ++k)
        EXPECT_EQ(chain.RowOf(k), c.rows[k]) << "channel " << k;
      // The second point goes through the same curves.
      for (uint32_t k = 0; k < 4; ++k) {
        EXPECT_EQ(chain.table[4 + k],
                  (chain.original[4 + k] + c.rows[k]) % 256);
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
      {"other keys are skipped",
       {{6, {3, 2, 1, 0}}, {8, {1, 0, 3, 2}}},
       {0, 1, 2, 3}},
      {"matching key", {{6, {3, 2, 1, 0}}, {7, {2, 0, 1, 3}}}, {2, 0, 1, 3}},
      {"a later match overrides",
       {{7, {3, 2, 1, 0}}, {7, {1, 2, 3, 0}}},
       {1, 2, 3, 0}},
      {"a record longer than 24 bytes",
       {{7, {3, 2, 1, 0, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9,
             9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9}},
        {8, {0}}},
       {3, 2, 1, 0}},
      {"a key of 0xFE is a key",
       {{0xFE, {1, 1, 1}}, {7, {1, 0, 2, 3}}},
       {1, 0, 2, 3}},
  };
  // Inks 0..3 take rows 10, 11, 12, 13 (mode 1, excess 0, 2, 4, 6).
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::FakePlatformScope scope;
    {
      Chain chain(4);
      chain.SetRecord(
          format::CalibrationRecord(7, std::vector<uint8_t>{50, 52, 54, 56}));
      chain.Run(format::ChannelMapResource(c.records),
                format::ReferenceValues(std::vector<uint8_t>{50, 50, 50, 50}),
                ShiftingCurves(21));
      for (uint32_t ink = 0; ink < 4; ++ink) {
        EXPECT_EQ(chain.RowOf(c.tableChannelOfInk[ink]),
                  10 + static_cast<int>(ink))
            << ink;
      }
    }
    EXPECT_EQ(scope.leakedBlocks(), 0);
  }
}

TEST(CalibrationTest, TwoInksOnOneChannelLeaveTheOtherCurveZero) {
  test::FakePlatformScope scope;
  Chain chain(4);
  chain.SetRecord(
      format::CalibrationRecord(7, std::vector<uint8_t>{50, 52, 54, 56}));
  const std::vector<ChannelMapRecord> map = {{7, {0, 0, 2, 3}}};
  chain.Run(format::ChannelMapResource(map),
            format::ReferenceValues(std::vector<uint8_t>{50, 50, 50, 50}),
            ShiftingCurves(21));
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
    chain.Run(kIdentityMap,
              format::ReferenceValues(std::vector<uint8_t>(7, 50)),
              ShiftingCurves(21));
    for (uint32_t k = 0; k < 7; ++k)
      EXPECT_EQ(chain.RowOf(k), static_cast<int>(10 + k));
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
  const std::vector<uint8_t> good =
      format::CalibrationRecord(1, std::vector<uint8_t>{50, 50, 50});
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
      {"21 channels", 22,
       format::CalibrationRecord(1, std::vector<uint8_t>(21, 50))},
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
  const std::vector<uint8_t> refs =
      format::ReferenceValues(std::vector<uint8_t>{50, 50, 50});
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
      {"map names channel 3 of 3", format::ChannelMapResource(tooHigh), refs,
       ShiftingCurves(21), false, 1},
      {"map record shorter than the channels",
       format::ChannelMapResource(tooShort), refs, ShiftingCurves(21), false,
       1},
      {"map without its closing byte", unclosed, refs, ShiftingCurves(21),
       false, 1},
      {"empty map", {}, refs, ShiftingCurves(21), false, 1},
      {"reference too short",
       kIdentityMap,
       {50, 50},
       ShiftingCurves(21),
       false,
       2},
      {"named reference too short",
       kIdentityMap,
       {2, 50, 50},
       ShiftingCurves(21),
       false,
       2},
      {"curves end before row 10", kIdentityMap, refs, ShiftingCurves(10),
       false, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::FakePlatformScope scope;
    {
      Chain chain(3);
      chain.SetRecord(
          format::CalibrationRecord(7, std::vector<uint8_t>{50, 50, 50}));
      ASSERT_EQ(chain.Start(), ResultOk);
      if (c.dropOption) chain.options.count = 1;
      const std::vector<uint8_t>* resources[] = {&c.map, &c.reference, nullptr,
                                                 &c.curves};
      for (uint32_t step = 1; step <= c.failingStep; ++step) {
        if (step == 3) {
          chain.PassDirectory();
          continue;
        }
        const uint32_t r = chain.Feed(*resources[step - 1]);
        EXPECT_EQ(r, step == c.failingStep ? ResultBadResource : ResultOk)
            << "step " << step;
      }
      EXPECT_EQ(chain.table, chain.original);
    }
    EXPECT_EQ(scope.leakedBlocks(), 0);
  }
}

TEST(CalibrationTest, EveryTruncationFailsItsStep) {
  const std::vector<ChannelMapRecord> records = {{6, {2, 1, 0}},
                                                 {7, {1, 2, 0}}};
  const std::vector<uint8_t> map = format::ChannelMapResource(records);
  const std::vector<uint8_t> listed =
      format::ReferenceValues(std::vector<uint8_t>{50, 50, 50});
  const std::vector<uint8_t> named =
      format::ReferenceResource(2, std::vector<uint8_t>{50, 50, 50});
  // Inks 50, 52, 70 in mode 1 take rows 10, 11 and 20: row 20 is the last
  // one read.
  const std::vector<uint8_t> curves = ShiftingCurves(21);
  for (int step : {1, 2, 4}) {
    const std::vector<uint8_t>& full = step == 1   ? map
                                       : step == 2 ? listed
                                                   : curves;
    for (size_t size = 0; size < full.size(); size += step == 4 ? 97 : 1) {
      SCOPED_TRACE(testing::Message() << "step " << step << " size " << size);
      test::FakePlatformScope scope;
      {
        Chain chain(3);
        chain.SetRecord(
            format::CalibrationRecord(7, std::vector<uint8_t>{50, 52, 70}));
        ASSERT_EQ(chain.Start(), ResultOk);
        const std::vector<uint8_t> cut(
            full.begin(), full.begin() + static_cast<ptrdiff_t>(size));
        if (step > 1) {
          ASSERT_EQ(chain.Feed(map), ResultOk);
        }
        if (step > 2) {
          ASSERT_EQ(chain.Feed(listed), ResultOk);
          chain.PassDirectory();
        }
        EXPECT_EQ(chain.Feed(cut), ResultBadResource);
      }
      EXPECT_EQ(scope.leakedBlocks(), 0);
    }
  }
  // The named form needs its mode byte and three values.
  for (size_t size = 0; size < named.size(); ++size) {
    Chain chain(3);
    chain.SetRecord(
        format::CalibrationRecord(7, std::vector<uint8_t>{50, 52, 70}));
    ASSERT_EQ(chain.Start(), ResultOk);
    ASSERT_EQ(chain.Feed(map), ResultOk);
    EXPECT_EQ(chain.Feed({named.begin(),
                          named.begin() + static_cast<ptrdiff_t>(size)}),
              ResultBadResource);
  }
}

TEST(CalibrationTest, DirectoryStep) {
  struct Case {
    const char* name;
    int32_t entryTableKey;
    int failAllocation;  // -1: none
    uint32_t result, next;
  };
  const Case cases[] = {
      {"fits with the blocks of the start and mode key 0", 0, -1, ResultOk,
       12777},
      {"no entry fits", 5, -1, ResultBadResource, 0},
      {"no memory for the work area", 0, 0, ResultNoMemory, CMHT_NO_RESOURCE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::FakePlatformScope scope;
    {
      Chain chain(3);
      chain.SetRecord(
          format::CalibrationRecord(7, std::vector<uint8_t>{50, 50, 50}));
      ASSERT_EQ(chain.Start(), ResultOk);
      ASSERT_EQ(chain.Feed(kIdentityMap), ResultOk);
      ASSERT_EQ(
          chain.Feed(format::ReferenceValues(std::vector<uint8_t>{50, 50, 50})),
          ResultOk);
      // Changes to the instance's blocks since the start do not count.
      chain.cm.adjust.tableKey = 9;
      chain.cm.print.xResolution = 1440;
      chain.cm.modeKey = 1;
      test::FailAllocation(c.failAllocation);
      EXPECT_EQ(chain.FeedText(Chain::Directory(c.entryTableKey)), c.result);
      EXPECT_EQ(chain.next, c.next);
      EXPECT_EQ(chain.cm.adjust.tableKey, 0u);
      EXPECT_EQ(chain.cm.print.xResolution, 0u);
      EXPECT_EQ(chain.cm.modeKey, 0);
      EXPECT_EQ(chain.cm.calibration->step, 4u);
    }
    EXPECT_EQ(scope.leakedBlocks(), 0);
  }
}

TEST(CalibrationTest, NoMemoryAtTheStart) {
  for (int failing = 0; failing < 2; ++failing) {
    test::FakePlatformScope scope;
    Chain chain(4);
    chain.SetRecord(
        format::CalibrationRecord(7, std::vector<uint8_t>{50, 50, 50, 50}));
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

// A whole negotiation: a colour job with every adjustment and the hue
// corrections of its resource, with or without a calibration record.
class Negotiation {
 public:
  // Group 3 with halftone resource 305 also runs the density correction
  // with the resource's percentages.
  explicit Negotiation(uint32_t group = 1, int16_t densityLow = 100,
                       int16_t densityHigh = 100) {
    print.group = group;
    print.pixelFormat = 2;
    print.xResolution = 720;
    print.yResolution = 360;
    adjust.tableKey = 3;
    adjust.colourMode = 2;  // hue corrections; mode key 4
    adjust.brightness = 10;
    adjust.contrast = -5;
    adjust.saturation = 20;
    adjust.redOffset = 3;
    adjust.blueOffset = -4;
    options.count = 1;
    options.entries[0].tag = OptionGamma;
    options.entries[0].data = &gamma;
    adjust.options = &options;

    format::ColourDirectory d;
    const std::string g = "G" + std::to_string(group);
    d.groups = {"G0", "G1", "G2", "G3"};
    d.classes = {"PM"};
    d.modes = {"M0", "M1", "M2", "M3", "M4"};
    d.entries = {{12345, 305, g, "PM", 720, 360, "M4", 3, 0}};
    colourDirectory = format::WriteColourDirectory(d);
    d.entries = {{12777, 0, g, "PM", 720, 360, "M0", 3, 0}};
    calibrationDirectory = format::WriteColourDirectory(d);

    format::ColourResource r;
    r.tableKind = 50;
    r.channelCount = 4;
    r.primaryReduction = {30, 0, 10};
    r.hueShift = {10, -10, 5};
    r.saturationBoost = 5;
    r.secondaryReduction = {5, 10, -5};
    r.densityLow = densityLow;
    r.densityHigh = densityHigh;
    for (int a = 0; a < 3; ++a) r.axisGrid[a] = format::UniformGrid(5);
    r.table = format::MakeTable(
        r, [](size_t p, size_t ch) { return p * 29 + ch * 71 + 5; });
    r.grayValues = {0, 60, 120, 180, 240};
    for (int b = 0; b < 20; ++b)
      r.grayAxisOutputs.push_back(static_cast<uint8_t>(250 - 3 * b));
    colourResource = format::WriteColourResource(r);
  }
  ~Negotiation() {
    if (cm != nullptr) {
      EXPECT_EQ(CmDelete(cm), ResultOk);
    }
  }

  void Calibrate(std::vector<uint8_t> bytes) {
    record = std::move(bytes);
    options.entries[1].tag = OptionCalibration;
    options.entries[1].data = record.data();
    options.count = 2;
  }

  // Feeds each resource the previous call asked for, up to `calls` calls or
  // the first failure; returns the last result. A fresh instance is made
  // first unless `fresh` is false.
  uint32_t Run(int calls = 6, bool fresh = true) {
    if (fresh) {
      uint32_t first = 1;
      EXPECT_EQ(CmNew(&adjust, &print, 0, &first, &cm), ResultOk);
      wanted = first;
    }
    for (int call = 0; call < calls; ++call) {
      const std::vector<uint8_t>* bytes = nullptr;
      std::string text;
      if (wanted == 0)
        text = colourDirectory;
      else if (wanted == 12345)
        bytes = &colourResource;
      else if (wanted == 980)
        bytes = &channelMap;
      else if (wanted == 990)
        bytes = &reference;
      else if (wanted == 12900)
        text = calibrationDirectory;
      else if (wanted == 12777)
        bytes = &curves;
      else
        break;
      uint32_t next = 0x5A5A5A5A;
      const uint32_t r =
          bytes != nullptr
              ? CmSetResourceEx(cm, bytes->data(), bytes->size(), &next)
              : CmSetResourceEx(cm,
                                reinterpret_cast<const uint8_t*>(text.data()),
                                text.size(), &next);
      reported.push_back(next);
      if (r != ResultOk) return r;
      wanted = next;
    }
    return ResultOk;
  }

  std::vector<uint8_t> Table() const {
    const LutRecord& lut = *CmGetLut(cm);
    return {lut.table, lut.table + 125 * lut.channelCount};
  }

  AdjustmentBlock adjust{};
  PrintParams print{};
  OptionList options{};
  uint32_t gamma = 180;
  std::vector<uint8_t> record;
  std::string colourDirectory, calibrationDirectory;
  std::vector<uint8_t> colourResource;
  std::vector<uint8_t> channelMap = format::ChannelMapResource(
      std::vector<ChannelMapRecord>{{7, {1, 0, 2, 3}}});
  std::vector<uint8_t> reference =
      format::ReferenceValues(std::vector<uint8_t>{50, 50, 50, 50});
  std::vector<uint8_t> curves = ShiftingCurves(21);
  std::vector<uint32_t> reported;
  uint32_t wanted = 0;
  CmInstance* cm = nullptr;
};

TEST(CalibrationNegotiationTest, SixCallsCalibrateTheComputedTable) {
  test::FakePlatformScope scope;
  {
    Negotiation plain;
    ASSERT_EQ(plain.Run(), ResultOk);
    EXPECT_EQ(plain.reported, (std::vector<uint32_t>{12345, CMHT_NO_RESOURCE}));
    EXPECT_EQ(plain.cm->calibration, nullptr);

    Negotiation calibrated;
    // Rows 13, 10, 7 and 15; the map swaps the first two channels.
    calibrated.Calibrate(
        format::CalibrationRecord(7, std::vector<uint8_t>{56, 50, 44, 60}));
    ASSERT_EQ(calibrated.Run(), ResultOk);
    EXPECT_EQ(calibrated.reported,
              (std::vector<uint32_t>{12345, 980, 990, 12900, 12777,
                                     CMHT_NO_RESOURCE}));
    EXPECT_EQ(calibrated.cm->calibration, nullptr);

    const std::vector<uint8_t> computed = plain.Table(),
                               table = calibrated.Table();
    EXPECT_NE(computed, std::vector<uint8_t>(
                            calibrated.colourResource.begin() + 91,
                            calibrated.colourResource.begin() + 91 + 500));
    const int rowOfChannel[4] = {10, 13, 7, 15};
    for (size_t b = 0; b < table.size(); ++b) {
      ASSERT_EQ(table[b], (computed[b] + rowOfChannel[b % 4]) % 256)
          << "byte " << b;
    }
    const LutRecord& lut = *CmGetLut(calibrated.cm);
    const LutRecord& plainLut = *CmGetLut(plain.cm);
    EXPECT_EQ(std::vector<uint8_t>(lut.grayRamp, lut.grayRamp + 256),
              std::vector<uint8_t>(plainLut.grayRamp, plainLut.grayRamp + 256));
    EXPECT_EQ(lut.colourResource, 12345u);
    EXPECT_EQ(lut.halftoneResource, 305u);

    // The negotiation has ended.
    uint32_t next = 77;
    EXPECT_EQ(CmSetResource(calibrated.cm, calibrated.curves.data(), &next),
              ResultBadResource);
    EXPECT_EQ(next, 77u);
  }
  EXPECT_EQ(scope.leakedBlocks(), 0);
}

// The finished tables against an independent model of the computation:
// hue correction, adjustment (saturation 20 + boost 5, gamma 1.8, brightness
// 10, contrast -5, offsets), density correction (group 3) and calibration.
TEST(CalibrationNegotiationTest, GoldenTables) {
  struct Case {
    const char* name;
    uint32_t group;
    int16_t densityLow, densityHigh;
    bool calibrate;
    uint64_t tableHash, rampHash;
    std::vector<uint8_t> head, tail;  // the first and last 8 table bytes
  };
  const Case cases[] = {
      {"computed",
       1,
       100,
       100,
       false,
       0x20cb25edfab21c8cu,
       0x09c391502cf50355u,
       {250, 247, 244, 241, 48, 115, 163, 234},
       {212, 74, 142, 192, 202, 199, 196, 193}},
      {"calibrated",
       1,
       100,
       100,
       true,
       0xbae60307a89c8c25u,
       0x09c391502cf50355u,
       {4, 4, 251, 0, 58, 128, 170, 249},
       {222, 87, 149, 207, 212, 212, 203, 208}},
      {"density corrected and calibrated",
       3,
       140,
       110,
       true,
       0xc6a3c74a0a6e81ecu,
       0x5ed3b8bccf359a58u,
       {238, 238, 229, 234, 47, 110, 150, 227},
       {202, 72, 130, 187, 192, 192, 183, 188}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::FakePlatformScope scope;
    {
      Negotiation n(c.group, c.densityLow, c.densityHigh);
      if (c.calibrate) {
        n.Calibrate(
            format::CalibrationRecord(7, std::vector<uint8_t>{56, 50, 44, 60}));
      }
      ASSERT_EQ(n.Run(), ResultOk);
      ASSERT_EQ(n.reported.back(), CMHT_NO_RESOURCE);
      const std::vector<uint8_t> table = n.Table();
      EXPECT_EQ(std::vector<uint8_t>(table.begin(), table.begin() + 8), c.head);
      EXPECT_EQ(std::vector<uint8_t>(table.end() - 8, table.end()), c.tail);
      EXPECT_EQ(test::DigestOf(table.data(), table.size()), c.tableHash);
      EXPECT_EQ(test::DigestOf(CmGetLut(n.cm)->grayRamp, 256), c.rampHash);
    }
    EXPECT_EQ(scope.leakedBlocks(), 0);
  }
}

TEST(CalibrationNegotiationTest,
     FailedAndAbandonedChainsLeaveTheTableAndNoBlocks) {
  test::FakePlatformScope scope;
  {
    Negotiation plain;
    ASSERT_EQ(plain.Run(), ResultOk);

    Negotiation unfit;
    unfit.Calibrate(
        format::CalibrationRecord(7, std::vector<uint8_t>{56, 50, 44, 60}));
    unfit.calibrationDirectory = unfit.colourDirectory;  // fits mode key 4 only
    EXPECT_EQ(unfit.Run(), ResultBadResource);
    EXPECT_EQ(unfit.reported.size(), 5u);
    EXPECT_EQ(unfit.reported.back(), 0u);
    EXPECT_EQ(unfit.cm->calibration, nullptr);
    EXPECT_EQ(unfit.Table(), plain.Table());

    Negotiation badMap;
    badMap.Calibrate(
        format::CalibrationRecord(7, std::vector<uint8_t>{56, 50, 44, 60}));
    badMap.channelMap = format::ChannelMapResource(
        std::vector<ChannelMapRecord>{{7, {1, 0, 2, 4}}});
    EXPECT_EQ(badMap.Run(), ResultBadResource);
    EXPECT_EQ(badMap.reported.size(), 3u);
    EXPECT_EQ(badMap.cm->calibration, nullptr);
    EXPECT_EQ(badMap.Table(), plain.Table());

    // Abandoned after the reference resource: CmDelete releases the state.
    Negotiation abandoned;
    abandoned.Calibrate(
        format::CalibrationRecord(7, std::vector<uint8_t>{56, 50, 44, 60}));
    EXPECT_EQ(abandoned.Run(4), ResultOk);
    EXPECT_EQ(abandoned.reported.back(), 12900u);
    EXPECT_NE(abandoned.cm->calibration, nullptr);
  }
  EXPECT_EQ(scope.leakedBlocks(), 0);
}

TEST(CalibrationNegotiationTest, ComputationFailuresEndTheSecondCall) {
  struct Case {
    const char* name;
    int32_t reserved, saturation;
    int8_t boost;
    uint32_t gamma, result;
  };
  const Case cases[] = {
      {"saturation -40 with boost -20", 0, -40, -20, 150, ResultBadParameter},
      {"saturation 45 with boost 20 is lowered to 50", 0, 45, 20, 150,
       ResultOk},
      {"gamma 99", 0, 0, 0, 99, ResultBadValue},
      {"reserved 1 before a bad gamma", 1, 0, 0, 301, ResultBadParameter},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::FakePlatformScope scope;
    {
      Negotiation n;
      n.Calibrate(
          format::CalibrationRecord(7, std::vector<uint8_t>{56, 50, 44, 60}));
      n.adjust.reserved = c.reserved;
      n.adjust.saturation = c.saturation;
      n.colourResource[format::kColourSaturationBoost] =
          static_cast<uint8_t>(c.boost);
      n.gamma = c.gamma;
      EXPECT_EQ(n.Run(2), c.result);
      ASSERT_EQ(n.reported.size(), 2u);
      EXPECT_EQ(n.reported.back(), c.result == ResultOk ? 980u : 0x5A5A5A5Au);
      EXPECT_NE(CmGetLut(n.cm)->table, nullptr);
      if (c.result != ResultOk) {
        EXPECT_EQ(n.cm->calibration, nullptr);
        uint32_t next = 77;
        EXPECT_EQ(CmSetResource(n.cm, n.channelMap.data(), &next),
                  ResultBadResource);
      }
    }
    EXPECT_EQ(scope.leakedBlocks(), 0);
  }
}

TEST(CalibrationNegotiationTest, NoMemoryForTheStateFailsTheSecondCall) {
  test::FakePlatformScope scope;
  const std::vector<uint8_t> record =
      format::CalibrationRecord(7, std::vector<uint8_t>{56, 50, 44, 60});
  // The state and its curves are the last two blocks the second call takes.
  int perCall = 0;
  {
    Negotiation n;
    n.Calibrate(record);
    ASSERT_EQ(n.Run(1), ResultOk);
    const int before = test::Allocations();
    ASSERT_EQ(n.Run(1, false), ResultOk);
    perCall = test::Allocations() - before;
  }
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    Negotiation n;
    n.Calibrate(record);
    ASSERT_EQ(n.Run(1), ResultOk);
    test::FailAllocation(perCall - 2 + k);
    EXPECT_EQ(n.Run(1, false), ResultNoMemory);
    EXPECT_EQ(n.reported.back(), 0x5A5A5A5Au);
    EXPECT_EQ(n.cm->calibration, nullptr);
  }
  EXPECT_EQ(scope.leakedBlocks(), 0);
}

}  // namespace
}  // namespace cmht
