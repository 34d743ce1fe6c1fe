/*
 * Checks how ReadColourResource turns the bytes of a colour resource into an instance and its
 * table record, and which resources it refuses. The usual path is to fill a ColourResource,
 * serialise it with the writer, read the bytes into a new instance through Read, and compare the
 * result with the source fields. One test spells the bytes out by hand, so that the writer and the
 * reader cannot agree on a wrong layout unnoticed. A FakePlatformScope must exist before the
 * instance, and leaks are counted after the instance is gone, which is why many tests close an
 * inner block before the count.
 */
#include "colour/colour_resource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "cmht/cmht.h"
#include "colour/cm_instance.h"
#include "format/colour_format.h"
#include "support/fake_platform.h"

namespace cmht {
namespace {

using format::ColourResource;

// With these defaults the gray override is on, and an active override stops the gray-axis rebuild.
// Tests that compare the whole table with the resource rely on that; MonoJob changes the pixel
// format to let the rebuild run.
struct Job {
  AdjustmentBlock adjust{};
  PrintParams print{};
  Job() { print.pixelFormat = 2; }
};

// A three-input resource of n points per axis whose table bytes differ.
ColourResource Basic(int n = 3, uint8_t channels = 4) {
  ColourResource r;
  r.channelCount = channels;
  for (int a = 0; a < 3; ++a) r.axisGrid[a] = format::UniformGrid(n);
  r.table = format::MakeTable(
      r, [](size_t p, size_t ch) { return p * 7 + ch * 3 + 1; });
  r.grayValues.assign(n, 0);
  // Three points get 10, 50 and 90. From the eighth point on the cast wraps: 10 + 280 = 290 is
  // stored as 34.
  for (int i = 0; i < n; ++i)
    r.grayValues[i] = static_cast<uint8_t>(10 + 40 * i);
  return r;
}

// One instance that has read a resource through a bounded reader.
class Read {
 public:
  // The read runs inside the constructor, while bytes and job are still alive, because callers
  // often pass temporaries for both. The result is stored rather than asserted, so refused
  // resources can take the same path.
  explicit Read(const std::vector<uint8_t>& bytes, const Job& job = Job()) {
    uint32_t first;
    EXPECT_EQ(CmNew(&job.adjust, &job.print, 0, &first, &cm), 0u);
    // Arbitrary numbers, set before the read because the header test expects to find them again in
    // the record.
    cm->colourResource = 4321;
    cm->halftoneResource = 305;
    ByteReader reader(bytes.data(), bytes.size());
    result = ReadColourResource(cm, reader);
  }
  // Deleting must succeed after a refused read too, and it also runs when a failed ASSERT leaves
  // the test early.
  ~Read() { EXPECT_EQ(CmDelete(cm), 0u); }
  LutRecord& lut() { return *cm->lut; }
  // Steps by the channel count of the record, not of the source. It needs a read that got as far
  // as setting the table, since a refused shape leaves the table null.
  const uint8_t* Point(size_t p) {
    return lut().table + p * lut().channelCount;
  }

  CmInstance* cm = nullptr;
  uint32_t result = 0;
};

// Header fields of every byte order and sign, and what the reader makes of
// them (output kind 2 reads as 1).
void SetHeaderFields(ColourResource& r) {
  r.tableKind = 50;
  r.outputKind = 2;
  // 200 does not fit a signed byte and would come back as -56 if its sign were extended. The
  // negative entries below test the reverse: -5 is stored as 0xFB and would read as 251 if taken
  // as unsigned.
  r.primaryReduction = {200, 1, 2};
  r.hueShift = {-5, 6, -128};
  r.saturationBoost = -7;
  r.secondaryReduction = {-3, 4, 127};
  // The 16-bit values change when their bytes are swapped: 0x1234 would read as 0x3412, 0x7F00 as
  // 0x007F and -32768 (0x8000) as 128.
  r.densityLow = 0x1234;
  r.densityHigh = -2;
  r.extraFactors = {-300, 300, 1};
  r.extraValues = {-1, 2, 0x7F00, -32768};
}

// Used for both the round trip and the hand-written bytes, so the two must give the same fields.
// Table kind, reductions, hue shift and saturation boost are looked up in the instance; output
// kind, densities and the extra fields in its record.
void ExpectHeaderFields(Read& read) {
  const CmInstance& cm = *read.cm;
  const LutRecord& lut = read.lut();
  EXPECT_EQ(cm.tableKind, 50);
  EXPECT_EQ(lut.outputKind, 1u);
  EXPECT_EQ(cm.primaryReduction[0], 200);
  EXPECT_EQ(cm.hueShift[0], -5);
  EXPECT_EQ(cm.hueShift[2], -128);
  EXPECT_EQ(cm.saturationBoost, -7);
  EXPECT_EQ(cm.secondaryReduction[0], -3);
  EXPECT_EQ(cm.secondaryReduction[2], 127);
  EXPECT_EQ(lut.densityLow, 0x1234);
  EXPECT_EQ(lut.densityHigh, -2);
  EXPECT_EQ(lut.extraFactors[0], -300);
  EXPECT_EQ(lut.extraFactors[1], 300);
  EXPECT_EQ(lut.extraValues[0], -1);
  EXPECT_EQ(lut.extraValues[2], 0x7F00);
  EXPECT_EQ(lut.extraValues[3], -32768);
}

TEST(ColourResourceTest, HeaderFieldsWithTheirByteOrderAndSign) {
  test::FakePlatformScope scope;
  ColourResource r = Basic();
  SetHeaderFields(r);
  {
    Read read(format::WriteColourResource(r));
    ASSERT_EQ(read.result, 0u);
    const CmInstance& cm = *read.cm;
    const LutRecord& lut = read.lut();
    ExpectHeaderFields(read);
    EXPECT_EQ(lut.axisPoints[0], 3u);
    EXPECT_EQ(lut.axisPoints[2], 3u);
    // The unused fourth axis counts as one point, not zero.
    EXPECT_EQ(lut.axisPoints[3], 1u);
    EXPECT_EQ(lut.channelCount, 4u);
    // The middle of three uniform levels is 127.5, which is rounded up, so the grid is 0, 128,
    // 255.
    EXPECT_EQ(lut.axisGrid[1][1], 128);
    EXPECT_EQ(lut.axisGrid[2][2], 255);
    EXPECT_EQ(std::memcmp(lut.table, r.table.data(), r.table.size()), 0);
    EXPECT_EQ(cm.rampChannel, 3);
    EXPECT_EQ(lut.grayOverride, 1u);
    EXPECT_EQ(lut.colourResource, 4321u);
    EXPECT_EQ(lut.halftoneResource, 305u);
    EXPECT_EQ(lut.selection, nullptr);
    EXPECT_EQ(lut.selectionBlock, nullptr);
  }
  EXPECT_EQ(scope.leakedBlocks(), 0);
}

TEST(ColourResourceTest, HandWrittenBytes) {
  // Two points per axis, one channel: grids at 76, the table at 82, the
  // gray values at 90 and a selection block of two bytes at 92.
  std::vector<uint8_t> bytes(94, 0);
  const struct {
    size_t at;
    std::vector<uint8_t> value;
  } fields[] = {
      {15, {50}},
      {16, {92, 0, 0, 0}},                         // selection offset, LE
      {20, {2, 0, 0, 0}},                          // selection length, LE
      {24, {2}},                                   // output kind 2 reads 1
      {32, {200, 1, 2}},                           // unsigned
      {36, {0xFB, 6, 0x80, 0xF9}},                 // -5, 6, -128; -7
      {42, {0xFD, 4, 0x7F}},                       // -3, 4, 127
      {48, {0x12, 0x34, 0xFF, 0xFE}},              // 0x1234, -2, BE
      {52, {0xFE, 0xD4, 0x01, 0x2C, 0x00, 0x01}},  // -300, 300, 1
      {64, {0xFF, 0xFF, 0, 2, 0x7F, 0, 0x80, 0}},  // -1, 2, 0x7F00, -32768
      {72, {2, 2, 2, 1, 0, 255, 0, 255, 0, 255}},  // counts, grids
      {82, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0xAA, 0xBB}},
  };
  // Bytes that no row covers stay zero. The comparison with the writer's output checks those too,
  // along with the total length of 94.
  for (const auto& f : fields)
    std::copy(f.value.begin(), f.value.end(), bytes.begin() + f.at);

  // The writer gives the same bytes for the same fields.
  ColourResource r;
  SetHeaderFields(r);
  r.channelCount = 1;
  for (int a = 0; a < 3; ++a) r.axisGrid[a] = {0, 255};
  r.table = {1, 2, 3, 4, 5, 6, 7, 8};
  r.grayValues = {9, 10};
  r.selection = {0xAA, 0xBB};
  EXPECT_EQ(format::WriteColourResource(r), bytes);

  test::FakePlatformScope scope;
  {
    Read read(bytes);
    ASSERT_EQ(read.result, 0u);
    const LutRecord& lut = read.lut();
    ExpectHeaderFields(read);
    EXPECT_EQ(lut.channelCount, 1u);
    // Point 7 is the last one on the gray diagonal. The default Job keeps the gray override on, so
    // it still holds its table value 8 and has not taken the gray value 10.
    EXPECT_EQ(lut.table[7], 8);
    ASSERT_NE(lut.selection, nullptr);
    EXPECT_EQ(lut.selection[0], 0xAA);
    EXPECT_EQ(lut.selection[1], 0xBB);
  }
  EXPECT_EQ(scope.leakedBlocks(), 0);
}

TEST(ColourResourceTest, FourInputTableStartsAfterTheFourthGrid) {
  test::FakePlatformScope scope;
  ColourResource r = Basic(9, 4);
  r.tableKind = 128;
  r.axisGrid[3] = format::UniformGrid(9);
  r.axisGrid[3][4] = 100;  // tell it from the third axis's levels
  r.table = format::MakeTable(r, [](size_t p, size_t ch) { return p + ch; });
  const std::vector<uint8_t> bytes = format::WriteColourResource(r);
  EXPECT_EQ(format::ColourTableOffset(r), 113u);
  EXPECT_EQ(bytes[113], r.table[0]);
  Read read(bytes);
  ASSERT_EQ(read.result, 0u);
  EXPECT_EQ(read.lut().axisPoints[3], 9u);
  // With table kind 128 the record's third row holds the levels of the fourth grid. The third axis
  // itself has 128 at this index, so 100 can only come from the fourth.
  EXPECT_EQ(read.lut().axisGrid[2][4], 100);
  EXPECT_EQ(std::memcmp(read.lut().table, r.table.data(), r.table.size()), 0);

  // P4 below P3: the record's third row takes P3 bytes from where the
  // fourth grid starts, the last ones from the table.
  r.axisGrid[3] = format::UniformGrid(6);
  r.table =
      format::MakeTable(r, [](size_t p, size_t ch) { return 3 * p + ch + 1; });
  Read shorter(format::WriteColourResource(r));
  ASSERT_EQ(shorter.result, 0u);
  EXPECT_EQ(shorter.lut().axisPoints[3], 6u);
  // Six levels 51 apart fill the first places of the row; 1, 2, 3 are the first table bytes that 3
  // * p + ch + 1 gives.
  const uint8_t expected[9] = {0, 51, 102, 153, 204, 255, 1, 2, 3};
  EXPECT_EQ(std::memcmp(shorter.lut().axisGrid[2], expected, 9), 0);
}

TEST(ColourResourceTest, RampChannelAndGrayOverride) {
  // Output kind 4 puts the ramp channel at index 5 with 6 channels and with 8 alike. The other
  // rows give the last channel, channels - 1.
  const struct {
    uint8_t outputKind, channels;
    int16_t rampChannel;
  } ramps[] = {{4, 6, 5}, {4, 8, 5}, {1, 4, 3}, {0, 1, 0}, {3, 2, 1}};
  for (const auto& c : ramps) {
    test::FakePlatformScope scope;
    ColourResource r = Basic(3, c.channels);
    r.outputKind = c.outputKind;
    Read read(format::WriteColourResource(r));
    ASSERT_EQ(read.result, 0u);
    EXPECT_EQ(read.cm->rampChannel, c.rampChannel);
  }
  // The rows with a non-zero correction mode all give 1. With correction mode 0, pixel format 0
  // gives 0, while pixel format 2 depends on the gray mode: 50 gives 0 and 49 gives 1.
  const struct {
    uint32_t pixelFormat, grayMode, correctionMode, grayOverride;
  } overrides[] = {{0, 0, 0, 0},  {0, 50, 1, 1}, {2, 50, 0, 0},
                   {2, 49, 0, 1}, {7, 50, 1, 1}, {1, 0, 4, 1}};
  for (const auto& c : overrides) {
    test::FakePlatformScope scope;
    Job job;
    job.print.pixelFormat = c.pixelFormat;
    job.adjust.grayMode = c.grayMode;
    job.adjust.correctionMode = c.correctionMode;
    ColourResource r = Basic();
    r.outputKind = 0;  // no gray-axis rebuild
    Read read(format::WriteColourResource(r), job);
    ASSERT_EQ(read.result, 0u);
    EXPECT_EQ(read.lut().grayOverride, c.grayOverride)
        << c.pixelFormat << "/" << c.grayMode << "/" << c.correctionMode;
  }
}

TEST(ColourResourceTest, SelectionBlockCopy) {
  test::FakePlatformScope scope;
  ColourResource r = Basic();
  r.selection = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  std::vector<uint8_t> bytes = format::WriteColourResource(r);
  {
    Read read(bytes);
    ASSERT_EQ(read.result, 0u);
    const uint8_t* s = read.lut().selection;
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(read.lut().selectionBlock, s);
    EXPECT_EQ(std::memcmp(s, r.selection.data(), 10), 0);
    for (int i = 10; i < 24; ++i) EXPECT_EQ(s[i], 0) << i;  // zero-filled to 24
  }
  // Negative offset or length, and a block that leaves the resource, are
  // refused before anything is allocated.
  const struct {
    // Ten bytes starting 9 before the end run over by one. In the last row the sum is 4294967294,
    // which wraps to -2 in 32 signed bits, so a wrapped sum must not pass for an end inside the
    // resource.
    int32_t offset, length;
  } bad[] = {{-1, 10},
             {0, -1},
             {static_cast<int32_t>(bytes.size()) - 9, 10},
             {INT32_MAX, INT32_MAX}};
  for (const auto& c : bad) {
    std::vector<uint8_t> copy = bytes;
    // The writer works out offset and length from the selection itself, so bad values have to be
    // patched into a copy of its bytes.
    std::memcpy(&copy[format::kColourSelectionOffset], &c.offset, 4);
    std::memcpy(&copy[format::kColourSelectionLength], &c.length, 4);
    // Taken again for each case, after the previous Read has released its blocks. A selection copy
    // made before the refusal would show up as a third block.
    const int live = test::LiveBlocks();
    Read read(copy);
    EXPECT_EQ(read.result, 0x300u) << c.offset << "/" << c.length;
    EXPECT_EQ(test::LiveBlocks(), live + 2);  // the instance and its record
  }
  EXPECT_EQ(scope.leakedBlocks(), 0);
}

TEST(ColourResourceTest, RefusesShapesThePassesCannotWalk) {
  struct Case {
    const char* what;
    ColourResource r;
  };
  std::vector<Case> cases;
  // Builds one refused case by changing a single aspect of a valid resource. Basic's table has 27
  // * 4 = 108 bytes, while "P2 differs" would need 3 * 4 * 3 * 4 = 144; without the padding that
  // case could be refused for its length instead of its shape.
  auto add = [&](const char* what, auto change) {
    ColourResource r = Basic();
    change(r);
    r.table.resize(100000);  // never short of table bytes
    cases.push_back({what, r});
  };
  add("P2 differs",
      [](ColourResource& r) { r.axisGrid[1] = format::UniformGrid(4); });
  add("P3 differs",
      [](ColourResource& r) { r.axisGrid[2] = format::UniformGrid(2); });
  add("P1 is 1", [](ColourResource& r) {
    for (auto& g : r.axisGrid) g = {0};
    r.axisGrid[3].clear();
  });
  add("counts 0", [](ColourResource& r) {
    for (auto& g : r.axisGrid) g.clear();
  });
  add("count 37", [](ColourResource& r) {
    for (int a = 0; a < 3; ++a) r.axisGrid[a] = format::UniformGrid(37);
  });
  add("channels 0", [](ColourResource& r) { r.channelCount = 0; });
  // Kind 4 uses channel 5 as the ramp, and with 5 channels the last index is 4.
  add("kind 4 with 5 channels", [](ColourResource& r) {
    r.outputKind = 4;
    r.channelCount = 5;
  });
  // The first level has to be exactly 0 and the last exactly 255, so being off by one at either
  // end is refused.
  add("grid from 1", [](ColourResource& r) { r.axisGrid[1][0] = 1; });
  add("grid to 254", [](ColourResource& r) { r.axisGrid[2][2] = 254; });
  // Both ends are right here; the repeated 0 alone breaks the rule that levels rise strictly.
  add("grid not rising", [](ColourResource& r) {
    r.axisGrid[0] = {0, 0, 255};
  });
  add("P4 of 1", [](ColourResource& r) {
    r.tableKind = 128;
    r.axisGrid[3] = {255};
  });
  add("P4 above P3", [](ColourResource& r) {
    r.tableKind = 128;
    r.axisGrid[3] = format::UniformGrid(4);
  });
  add("fourth grid falls", [](ColourResource& r) {
    r.tableKind = 128;
    r.axisGrid[3] = {0, 200, 100};
  });
  for (const Case& c : cases) {
    test::FakePlatformScope scope;
    {
      Read read(format::WriteColourResource(c.r));
      EXPECT_EQ(read.result, 0x300u) << c.what;
      // A null table shows that the shape is refused before the record gets a table to walk.
      EXPECT_EQ(read.lut().table, nullptr) << c.what;
    }
    EXPECT_EQ(scope.leakedBlocks(), 0);
  }
  // The largest shapes that are allowed: 36 points, kind 128 with P4 = P3.
  test::FakePlatformScope scope;
  // Together with the refused count of 37 and the refused P4 of 4 above a P3 of 3, this tests both
  // limits from either side.
  ColourResource r = Basic(36, 1);
  r.tableKind = 128;
  r.axisGrid[3] = format::UniformGrid(36);
  r.table = format::MakeTable(r, [](size_t p, size_t) { return p; });
  Read read(format::WriteColourResource(r));
  EXPECT_EQ(read.result, 0u);
}

// A resource for the gray-axis rebuild: three points 0, 128, 255 and gray
// values 0, 128, 255 on the diagonal.
ColourResource GrayAxis(uint8_t outputKind, int16_t low, int16_t high) {
  // The gray values equal the grid levels, so without a density gain a rebuilt diagonal point
  // holds its own level in the ramp channel.
  ColourResource r = Basic(3, 4);
  r.outputKind = outputKind;
  r.densityLow = low;
  r.densityHigh = high;
  r.grayValues = {0, 128, 255};
  return r;
}

// The colour flag switches the density gain of the three-input rebuild. It does not switch off the
// four-input curve, which FourInputInverseCurve runs with flag 0.
Job MonoJob(uint32_t colourFlag) {
  Job job;
  job.print.pixelFormat = 0;  // gray override 0
  job.print.colourFlag = colourFlag;
  return job;
}

TEST(ColourResourceTest, ThreeInputGrayAxisRebuild) {
  test::FakePlatformScope scope;
  // The densities 200 and 100 are not neutral: for kinds 3 and 4 they turn 128 into 103. Finding
  // 128 unchanged below therefore shows that kind 1 skips the gain.
  const ColourResource r = GrayAxis(1, 200, 100);
  Read read(format::WriteColourResource(r), MonoJob(1));
  ASSERT_EQ(read.result, 0u);
  // Diagonal points 0, 13 and 26: zeros but the ramp channel (3), which
  // holds the gray value; kind 1 takes no density gain.
  for (size_t i = 0; i < 3; ++i) {
    const uint8_t* p = read.Point(i * 13);
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(p[2], 0);
    EXPECT_EQ(p[3], r.grayValues[i]);
  }
  // Off the diagonal the table is as in the resource.
  EXPECT_EQ(read.Point(1)[0], r.table[4]);
  EXPECT_EQ(read.Point(25)[3], r.table[25 * 4 + 3]);

  // Output kind 0 or an active override: no rebuild.
  Read kind0(format::WriteColourResource(GrayAxis(0, 200, 100)), MonoJob(1));
  // The resource holds 13 * 7 + 1 = 92 here, so a rebuild, which writes 0 to this channel, could
  // not go unnoticed.
  EXPECT_EQ(kind0.Point(13)[0], r.table[13 * 4]);
  Read colour(format::WriteColourResource(r), Job());
  EXPECT_EQ(colour.Point(13)[0], r.table[13 * 4]);
}

TEST(ColourResourceTest, GrayAxisDensityGain) {
  // A result is the gray value times 255 / F, rounded and limited to 255. With F = 318, 128 gives
  // 102.64 and is stored as 103, and 255 gives 204.48 and is stored as 204. With F = 127, 128
  // gives 257 and is limited.
  const struct {
    uint8_t outputKind;
    uint32_t colourFlag;
    int16_t low, high;
    uint8_t at0, at128, at255;
  } cases[] = {
      {3, 1, 100, 100, 0, 128, 255},  // F = 255 everywhere
      {3, 1, 200, 100, 0, 103, 255},  // F = 318 at 128
      {4, 1, 200, 100, 0, 103, 255},
      {3, 0, 200, 100, 0, 128, 255},  // colour flag 0: no gain
      {3, 1, 125, 125, 0, 103, 204},  // F = 318 everywhere
      {3, 1, 50, 50, 0, 255, 255},    // 128 x 255 / 127 passes 255: 255
  };
  for (const auto& c : cases) {
    test::FakePlatformScope scope;
    ColourResource r = GrayAxis(c.outputKind, c.low, c.high);
    // Kind 4 needs at least the 6 channels its ramp index 5 implies, and the table has to be built
    // again because its size depends on the channel count.
    if (c.outputKind == 4) {
      r.channelCount = 6;
      r.table = format::MakeTable(r, [](size_t p, size_t) { return p; });
    }
    Read read(format::WriteColourResource(r), MonoJob(c.colourFlag));
    ASSERT_EQ(read.result, 0u);
    const size_t ramp = static_cast<size_t>(read.cm->rampChannel);
    EXPECT_EQ(read.Point(0)[ramp], c.at0) << c.low << "/" << c.high;
    EXPECT_EQ(read.Point(13)[ramp], c.at128) << c.low << "/" << c.high;
    EXPECT_EQ(read.Point(26)[ramp], c.at255) << c.low << "/" << c.high;
  }
  // A divisor of 0 (percentages 0) fails before the table changes.
  test::FakePlatformScope scope;
  const ColourResource r = GrayAxis(3, 0, 0);
  // Unlike a refused shape, this failure comes after the table has been loaded, so Point can still
  // be used to show that the diagonal was not touched.
  Read read(format::WriteColourResource(r), MonoJob(1));
  EXPECT_EQ(read.result, 0x300u);
  EXPECT_EQ(read.Point(13)[0], r.table[13 * 4]);
}

// Three channels put the ramp at channel 2, where the first three points hold 7, 67 and 127. At
// 200 % these become 14, 134 and 254.
ColourResource FourInput(int16_t low, int16_t high) {
  ColourResource r = Basic(3, 3);
  r.tableKind = 128;
  r.outputKind = 3;
  r.densityLow = low;
  r.densityHigh = high;
  r.axisGrid[3] = format::UniformGrid(3);
  r.table =
      format::MakeTable(r, [](size_t p, size_t ch) { return 60 * p + ch + 5; });
  return r;
}

TEST(ColourResourceTest, FourInputInverseCurve) {
  for (const int16_t percent : {100, 200}) {
    test::FakePlatformScope scope;
    const ColourResource r = FourInput(percent, percent);
    Read read(format::WriteColourResource(r), MonoJob(0));
    ASSERT_EQ(read.result, 0u);
    for (size_t p = 0; p < 3; ++p) {
      const uint8_t* point = read.Point(p);
      EXPECT_EQ(point[0], 0);
      EXPECT_EQ(point[1], 0);
      // 100 %: f(j) = j and the inverse is the identity. 200 %: f(j) = j / 2,
      // so the inverse doubles up to 127 and gives 255 above.
      const int v = r.table[p * 3 + 2];
      const int expected = percent == 100 ? v : (v <= 127 ? 2 * v : 255);
      EXPECT_EQ(point[2], expected) << percent << " at " << v;
    }
    EXPECT_EQ(read.Point(3)[0], r.table[9]);  // beyond the first P4 points
  }
  test::FakePlatformScope scope;
  const ColourResource r = FourInput(0, 0);
  Read read(format::WriteColourResource(r), MonoJob(0));
  EXPECT_EQ(read.result, 0x300u);
  // The source value is 5. A rewritten point would hold 0 in this channel, so 5 shows that the
  // zero divisor was caught before any change.
  EXPECT_EQ(read.Point(0)[0], r.table[0]);
}

TEST(ColourResourceTest, FourInputInverseCurveGoldenValues) {
  // Levels 0, 1, 64, 128, 200, 254, 255 on the first seven points, through
  // the inverse curve of three density pairs (values from a separate model
  // of the curve in double precision).
  const uint8_t levels[7] = {0, 1, 64, 128, 200, 254, 255};
  // In the 100/300 row, levels from 128 up give 255, as levels beyond the curve's reach do at 200
  // %. In the 150/50 row, 254 and 255 share the result 161.
  const struct {
    int16_t low, high;
    uint8_t expected[7];
  } cases[] = {
      {200, 100, {0, 1, 90, 149, 207, 254, 255}},
      {100, 300, {0, 1, 181, 255, 255, 255, 255}},
      {150, 50, {0, 1, 66, 106, 140, 161, 161}},
  };
  for (const auto& c : cases) {
    test::FakePlatformScope scope;
    ColourResource r = FourInput(c.low, c.high);
    // P4 becomes 7 so that exactly the seven levels go through the curve. Point 7 holds 33 and
    // lies just past them, so it must stay as it is.
    for (int a = 0; a < 4; ++a) r.axisGrid[a] = format::UniformGrid(7);
    r.channelCount = 2;
    r.table = format::MakeTable(
        r, [&](size_t p, size_t) { return p < 7 ? levels[p] : 33; });
    Read read(format::WriteColourResource(r), MonoJob(1));
    ASSERT_EQ(read.result, 0u);
    for (size_t p = 0; p < 7; ++p) {
      EXPECT_EQ(read.Point(p)[0], 0);
      EXPECT_EQ(read.Point(p)[1], c.expected[p]) << c.low << "/" << c.high;
    }
    EXPECT_EQ(read.Point(7)[1], 33);
  }
}

TEST(ColourResourceTest, GrayDataForTheHueCorrection) {
  // The gray outputs arrive for kinds 50 and 51 in colour mode 2 with pixel format 2. The curve
  // needs kind 51 and colour mode 2, but still arrives with pixel format 0 and with correction
  // mode 1.
  const struct {
    uint8_t kind;
    uint32_t colourMode, correctionMode, pixelFormat;
    bool outputs, curve;
  } cases[] = {
      {51, 2, 0, 2, true, true},  {50, 2, 0, 2, true, false},
      {0, 2, 0, 2, false, false}, {51, 1, 0, 2, false, false},
      {51, 2, 0, 0, false, true}, {51, 2, 1, 0, false, true},
  };
  for (const auto& c : cases) {
    test::FakePlatformScope scope;
    ColourResource r = Basic(3, 2);
    r.tableKind = c.kind;
    r.outputKind = 0;
    // Two channels for each of three gray points. The last byte is the one checked, so a copy that
    // stops short is noticed.
    r.grayAxisOutputs = {1, 2, 3, 4, 5, 6};
    r.grayComponentCurve.assign(256, 0);
    for (int i = 0; i < 256; ++i)
      r.grayComponentCurve[i] = static_cast<uint8_t>(255 - i);
    Job job;
    job.adjust.colourMode = c.colourMode;
    job.adjust.correctionMode = c.correctionMode;
    job.print.pixelFormat = c.pixelFormat;
    Read read(format::WriteColourResource(r), job);
    ASSERT_EQ(read.result, 0u);
    EXPECT_EQ(read.cm->grayAxisOutputs[5], c.outputs ? 6 : 0) << int(c.kind);
    EXPECT_EQ(read.cm->grayComponentCurve[1], c.curve ? 254 : 0) << int(c.kind);
  }
}

TEST(ColourResourceTest, AllocationFailures) {
  ColourResource r = Basic();
  // Without a selection the first allocation would not take place and the numbering of the failing
  // ones would shift.
  r.selection = {1, 2, 3};
  const std::vector<uint8_t> bytes = format::WriteColourResource(r);
  for (int failing = 0; failing < 3; ++failing) {  // selection, table, outputs
    test::FakePlatformScope scope;
    {
      Job job;
      uint32_t first;
      CmInstance* cm = nullptr;
      ASSERT_EQ(CmNew(&job.adjust, &job.print, 0, &first, &cm), 0u);
      // Armed after CmNew, so that the count starts with the reader's own allocations. This is why
      // the test does not use Read, which creates the instance and reads in one step.
      test::FailAllocation(failing);
      ByteReader reader(bytes.data(), bytes.size());
      EXPECT_EQ(ReadColourResource(cm, reader), 0x101u) << failing;
      // The instance must still be deletable with part of its blocks missing, and must release
      // those obtained before the failure.
      EXPECT_EQ(CmDelete(cm), 0u);
    }
    EXPECT_EQ(scope.leakedBlocks(), 0);
  }
}

}  // namespace
}  // namespace cmht
