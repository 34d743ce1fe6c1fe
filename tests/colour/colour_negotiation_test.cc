#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "cmht/cmht.h"
#include "colour/cm_instance.h"
#include "format/calibration_format.h"
#include "format/colour_format.h"
#include "support/fake_platform.h"

namespace cmht {
namespace {

using format::ColourDirectory;
using format::ColourResource;

constexpr uint32_t kUnwritten = 0xDEADBEEF;

struct Job {
  AdjustmentBlock adjust{};
  PrintParams print{};
  Job() {
    print.pixelFormat = 2;
    print.xResolution = 360;
    print.yResolution = 360;
    print.halftoneMode = 2;
    adjust.colourMode = 1;  // mode key 1
    adjust.classKey = 1;
  }
};

// A directory with one entry that fits Job (group G1, class B, mode M1,
// also the default mode for pixelFormat 0) except where the job's group,
// halftone number or resource say otherwise.
std::string Directory(int32_t resource = 12345, int32_t halftone = 305,
                      const char* group = "G1", const char* mode = "M1") {
  ColourDirectory d;
  d.version = 301;
  d.entries = {{7, 7, "G1", "B", 720, 360, "M1", 0, 2},
               {resource, halftone, group, "B", 360, 360, mode, 0, 2}};
  d.groups = {"G0", "G1", "G2", "G3"};
  d.classes = {"A", "B"};
  d.modes = {"M0", "M1", "M2", "M3", "M4"};
  d.closing = "M1";
  return format::WriteColourDirectory(d);
}

// A 17-point four-channel resource whose last channel falls from 250 at
// black to 0 at white along the gray diagonal.
ColourResource Resource() {
  ColourResource r;
  r.outputKind = 1;
  r.channelCount = 4;
  r.densityLow = 125;
  r.densityHigh = 125;
  for (int a = 0; a < 3; ++a) r.axisGrid[a] = format::UniformGrid(17);
  r.table = format::MakeTable(r, [](size_t p, size_t ch) {
    const size_t i = p / 289, j = p / 17 % 17, k = p % 17;
    return ch == 3 ? 250 - (i + j + k) * 250 / 48 : (p * 5 + ch) & 0xFF;
  });
  r.grayValues.assign(17, 9);
  r.selection = {18, 0, 1, 0, 2, 0, 3, 0};
  return r;
}

class Negotiation {
 public:
  explicit Negotiation(const Job& job = Job()) {
    uint32_t first = kUnwritten;
    EXPECT_EQ(CmNew(&job.adjust, &job.print, 0, &first, &cm), 0u);
    EXPECT_EQ(first, 0u);
  }
  ~Negotiation() { EXPECT_EQ(CmDelete(cm), 0u); }

  uint32_t Give(const std::string& text, bool sized = true) {
    return Give(reinterpret_cast<const uint8_t*>(text.c_str()), text.size(),
                sized);
  }
  uint32_t Give(const std::vector<uint8_t>& bytes, bool sized = true) {
    return Give(bytes.data(), bytes.size(), sized);
  }
  uint32_t Give(const uint8_t* bytes, size_t size, bool sized) {
    next = kUnwritten;
    return sized ? CmSetResourceEx(cm, bytes, size, &next)
                 : CmSetResource(cm, bytes, &next);
  }

  CmInstance* cm = nullptr;
  uint32_t next = kUnwritten;
};

TEST(NegotiationTest, TwoCallsWithoutCalibration) {
  test::FakePlatformScope scope;
  const ColourResource r = Resource();
  const std::vector<uint8_t> bytes = format::WriteColourResource(r);
  {
    Negotiation n;
    ASSERT_EQ(n.Give(Directory(), false), 0u);
    EXPECT_EQ(n.next, 12345u);
    EXPECT_EQ(n.cm->resourceBase, 12000u);
    EXPECT_EQ(n.cm->phase, 2u);
    ASSERT_EQ(n.Give(bytes, false), 0u);
    EXPECT_EQ(n.next, 0xFFFFFFFFu);
    EXPECT_EQ(n.cm->phase, 3u);

    const LutRecord& lut = *CmGetLut(n.cm);
    EXPECT_EQ(lut.colourResource, 12345u);
    EXPECT_EQ(lut.halftoneResource, 305u);
    EXPECT_EQ(lut.outputKind, 1u);
    EXPECT_EQ(lut.channelCount, 4u);
    EXPECT_EQ(lut.grayOverride, 1u);
    EXPECT_EQ(lut.densityLow, 125);
    EXPECT_EQ(lut.axisPoints[0], 17u);
    EXPECT_EQ(lut.axisPoints[3], 1u);
    EXPECT_EQ(lut.axisGrid[0][16], 255);
    ASSERT_NE(lut.table, nullptr);
    EXPECT_EQ(lut.tableBlock, lut.table);
    // Group 1 takes no density correction and the override keeps the gray
    // axis: the table is the resource's.
    EXPECT_EQ(std::memcmp(lut.table, r.table.data(), r.table.size()), 0);
    ASSERT_NE(lut.selection, nullptr);
    EXPECT_EQ(
        std::memcmp(lut.selection, r.selection.data(), r.selection.size()), 0);
    // The ramp runs down the diagonal of the last channel; only white may
    // read 0.
    for (int i = 0; i < 17; ++i) {
      const uint8_t expected = static_cast<uint8_t>(250 - i * 3 * 250 / 48);
      EXPECT_EQ(lut.grayRamp[r.axisGrid[0][i]], i == 16 ? 0 : expected) << i;
    }
    EXPECT_EQ(lut.grayRamp[254], 1);
    EXPECT_EQ(lut.grayRamp[8], (250 + 234) / 2);
    // The caller's entry layout for pixelFormat 2 (B, G, R).
    EXPECT_EQ(n.cm->entryStride, 3);
    EXPECT_EQ(n.cm->entryPosition[0], 2);
    EXPECT_EQ(n.cm->entryPosition[2], 0);

    // The negotiation is complete: later calls are refused, nothing moves.
    EXPECT_EQ(n.Give(bytes, false), 0x300u);
    EXPECT_EQ(n.next, kUnwritten);
    EXPECT_EQ(n.cm->phase, 3u);
  }
  EXPECT_EQ(scope.leakedBlocks(), 0);
}

TEST(NegotiationTest, FailuresEndTheNegotiation) {
  test::FakePlatformScope scope;
  {  // No entry fits: 0x300, reported 0.
    Job job;
    job.print.yResolution = 720;
    Negotiation n(job);
    EXPECT_EQ(n.Give(Directory()), 0x300u);
    EXPECT_EQ(n.next, 0u);
    EXPECT_EQ(n.Give(Directory()), 0x300u);
    EXPECT_EQ(n.next, kUnwritten);
    EXPECT_EQ(n.cm->phase, 2u);
  }
  {  // No memory for the work area: 0x101, reported 0xFFFFFFFF.
    Negotiation n;
    test::FailAllocation(0);
    EXPECT_EQ(n.Give(Directory()), 0x101u);
    EXPECT_EQ(n.next, 0xFFFFFFFFu);
    EXPECT_EQ(n.cm->resourceBase, 0u);
    EXPECT_EQ(n.Give(Directory()), 0x300u);
  }
  {  // A bad colour resource: its code, nothing reported.
    Negotiation n;
    ASSERT_EQ(n.Give(Directory()), 0u);
    ColourResource r = Resource();
    r.channelCount = 0;
    EXPECT_EQ(n.Give(format::WriteColourResource(r)), 0x300u);
    EXPECT_EQ(n.next, kUnwritten);
    EXPECT_EQ(n.Give(format::WriteColourResource(Resource())), 0x300u);
    EXPECT_EQ(n.cm->lut->table, nullptr);
  }
  {  // No memory for the table copy.
    Negotiation n;
    ASSERT_EQ(n.Give(Directory()), 0u);
    test::FailAllocation(1);  // the selection copy first, then the table
    EXPECT_EQ(n.Give(format::WriteColourResource(Resource())), 0x101u);
    EXPECT_EQ(n.next, kUnwritten);
  }
  {  // Null resources.
    Negotiation n;
    EXPECT_EQ(CmSetResource(n.cm, nullptr, &n.next), 0x300u);
    Negotiation m;
    ASSERT_EQ(m.Give(Directory()), 0u);
    m.next = kUnwritten;
    EXPECT_EQ(CmSetResourceEx(m.cm, nullptr, 100, &m.next), 0x300u);
    EXPECT_EQ(m.next, kUnwritten);
  }
  EXPECT_EQ(scope.leakedBlocks(), 0);
}

TEST(NegotiationTest, ResourceBase) {
  const struct {
    int32_t resource;
    uint32_t base;
  } cases[] = {
      {12345, 12000}, {999, 0}, {1000, 1000}, {2147483647, 2147483000}};
  for (const auto& c : cases) {
    test::FakePlatformScope scope;
    Negotiation n;
    ASSERT_EQ(n.Give(Directory(c.resource)), 0u);
    EXPECT_EQ(n.next, static_cast<uint32_t>(c.resource));
    EXPECT_EQ(n.cm->resourceBase, c.base);
  }
}

TEST(NegotiationTest, DensityCorrectionConditions) {
  // Level 255 of the first point's channel 0 becomes 204 at 125 percent.
  const struct {
    int32_t halftone;
    const char* group;
    int32_t subgroup;
    bool corrected;
  } cases[] = {
      {300, "G3", 1, true},  {399, "G3", 1, true},  {305, "G3", -5, true},
      {400, "G3", 1, false}, {299, "G3", 1, false}, {305, "G3", 2, false},
      {305, "G2", 1, false},
  };
  for (const auto& c : cases) {
    test::FakePlatformScope scope;
    Job job;
    job.print.group = c.group[1] - '0';
    job.print.subgroup = c.subgroup;
    Negotiation n(job);
    ASSERT_EQ(n.Give(Directory(12345, c.halftone, c.group)), 0u);
    ColourResource r = Resource();
    r.table[0] = 255;
    ASSERT_EQ(n.Give(format::WriteColourResource(r)), 0u);
    EXPECT_EQ(n.cm->lut->table[0], c.corrected ? 204 : 255)
        << c.halftone << " " << c.group << " " << c.subgroup;
  }
}

TEST(NegotiationTest, EntryLayoutByPixelFormat) {
  const struct {
    uint32_t pixelFormat;
    int16_t stride, red, green, blue;
  } cases[] = {{1, 3, 0, 1, 2}, {2, 3, 2, 1, 0}, {3, 4, 1, 2, 3},
               {7, 4, 0, 1, 2}, {0, 4, 1, 2, 3}, {5, 4, 1, 2, 3}};
  for (const auto& c : cases) {
    test::FakePlatformScope scope;
    Job job;
    job.print.pixelFormat = c.pixelFormat;
    Negotiation n(job);
    ASSERT_EQ(n.Give(Directory()), 0u);
    ASSERT_EQ(n.Give(format::WriteColourResource(Resource())), 0u);
    EXPECT_EQ(n.cm->entryStride, c.stride) << c.pixelFormat;
    EXPECT_EQ(n.cm->entryPosition[0], c.red);
    EXPECT_EQ(n.cm->entryPosition[1], c.green);
    EXPECT_EQ(n.cm->entryPosition[2], c.blue);
  }
}

TEST(NegotiationTest, FourInputTableGetsItsGrayRamp) {
  // Colour mode 2 would run the hue correction, which walks three-input
  // tables only: a four-input table skips it and the adjustment pass.
  for (const uint32_t colourMode : {1u, 2u}) {
    test::FakePlatformScope scope;
    Job job;
    job.adjust.colourMode = colourMode;  // mode key 1, or 4 for mode 2
    Negotiation n(job);
    ASSERT_EQ(
        n.Give(Directory(12345, 305, "G1", colourMode == 2 ? "M4" : "M1")), 0u);
    ColourResource r = Resource();
    r.tableKind = 128;
    r.channelCount = 2;
    for (int a = 0; a < 3; ++a) r.axisGrid[a] = format::UniformGrid(6);
    r.axisGrid[3] = {0, 51, 102, 153, 204, 255};
    r.table = format::MakeTable(r, [](size_t p, size_t) { return p * 40; });
    ASSERT_EQ(n.Give(format::WriteColourResource(r)), 0u) << colourMode;
    EXPECT_EQ(n.next, 0xFFFFFFFFu);
    const LutRecord& lut = *CmGetLut(n.cm);
    EXPECT_EQ(std::memcmp(lut.table, r.table.data(), r.table.size()), 0);
    EXPECT_EQ(lut.axisPoints[3], 6u);
    EXPECT_EQ(lut.grayRamp[255], 0);
    EXPECT_EQ(lut.grayRamp[204], 40);
    EXPECT_EQ(lut.grayRamp[0], 200);
  }
}

// A caller with a calibration record (four inks, all at their reference
// 50): six calls, each reporting the next number, and a curve row of 10 for
// every channel. The curve resource's row r adds r to every level.
class CalibratedJob : public Job {
 public:
  CalibratedJob() {
    record = format::CalibrationRecord(7, std::vector<uint8_t>{50, 50, 50, 50});
    options.count = 1;
    options.entries[0].tag = OptionCalibration;
    options.entries[0].data = record.data();
    adjust.options = &options;
  }
  CalibratedJob(const CalibratedJob&) = delete;
  CalibratedJob& operator=(const CalibratedJob&) = delete;

  std::vector<uint8_t> record;
  OptionList options{};
};

std::vector<uint8_t> ShiftingCurves() {
  std::vector<format::CurveRow> rows(21);
  for (size_t r = 0; r < rows.size(); ++r)
    for (size_t v = 0; v < 256; ++v) rows[r][v] = static_cast<uint8_t>(v + r);
  return format::CurveResource(rows);
}

// The calibration directory: chosen with mode key 0, whatever the colour
// directory's was.
std::string CalibrationDirectory(const char* mode) {
  ColourDirectory d;
  d.version = 200;
  d.entries = {{12950, 0, "G1", "B", 360, 360, mode, 0, 0}};
  d.groups = {"G0", "G1"};
  d.classes = {"A", "B"};
  d.modes = {"M0", "M1"};
  return format::WriteColourDirectory(d);
}

TEST(NegotiationTest, SixCallsWithCalibration) {
  test::FakePlatformScope scope;
  const CalibratedJob job;
  const ColourResource r = Resource();
  {
    Negotiation n(job);
    ASSERT_EQ(n.Give(Directory()), 0u);
    EXPECT_EQ(n.next, 12345u);
    ASSERT_EQ(n.Give(format::WriteColourResource(r)), 0u);
    EXPECT_EQ(n.next, 980u);
    uint8_t ramp[256];
    std::memcpy(ramp, n.cm->lut->grayRamp, sizeof ramp);
    ASSERT_EQ(n.Give(format::ChannelMapResource({})), 0u);
    EXPECT_EQ(n.next, 990u);
    ASSERT_EQ(
        n.Give(format::ReferenceValues(std::vector<uint8_t>{50, 50, 50, 50})),
        0u);
    EXPECT_EQ(n.next, 12900u);
    ASSERT_EQ(n.Give(CalibrationDirectory("M0")), 0u);
    EXPECT_EQ(n.next, 12950u);
    ASSERT_EQ(n.Give(ShiftingCurves()), 0u);
    EXPECT_EQ(n.next, 0xFFFFFFFFu);
    EXPECT_EQ(n.cm->phase, 7u);
    EXPECT_EQ(n.cm->calibration, nullptr);

    const LutRecord& lut = *CmGetLut(n.cm);
    for (size_t i = 0; i < r.table.size(); ++i)
      ASSERT_EQ(lut.table[i], static_cast<uint8_t>(r.table[i] + 10)) << i;
    EXPECT_EQ(std::memcmp(lut.grayRamp, ramp, sizeof ramp), 0);
    EXPECT_EQ(lut.colourResource, 12345u);
    EXPECT_EQ(lut.halftoneResource, 305u);

    EXPECT_EQ(n.Give(ShiftingCurves()), 0x300u);
    EXPECT_EQ(n.next, kUnwritten);
    EXPECT_EQ(n.cm->phase, 7u);
  }
  EXPECT_EQ(scope.leakedBlocks(), 0);
}

TEST(NegotiationTest, CalibrationDirectoryThatFitsNothing) {
  test::FakePlatformScope scope;
  const CalibratedJob job;
  {
    Negotiation n(job);
    ASSERT_EQ(n.Give(Directory()), 0u);
    ASSERT_EQ(n.Give(format::WriteColourResource(Resource())), 0u);
    ASSERT_EQ(n.Give(format::ChannelMapResource({})), 0u);
    ASSERT_EQ(
        n.Give(format::ReferenceValues(std::vector<uint8_t>{50, 50, 50, 50})),
        0u);
    // Mode M1 would fit the colour directory's key; the chain uses key 0.
    EXPECT_EQ(n.Give(CalibrationDirectory("M1")), 0x300u);
    EXPECT_EQ(n.next, 0u);
    EXPECT_EQ(n.cm->calibration, nullptr);
    EXPECT_EQ(n.Give(ShiftingCurves()), 0x300u);
    EXPECT_EQ(n.next, kUnwritten);
    EXPECT_EQ(n.cm->phase, 6u);
  }
  EXPECT_EQ(scope.leakedBlocks(), 0);
}

// Every proper prefix of a valid resource handed in through the sized entry
// point is refused without a read past its end (the sanitizer build checks
// the reads); the whole resource is taken.
TEST(NegotiationTest, EveryTruncationOfTheDirectory) {
  const std::string text = Directory();
  // The entry fits once list 3 holds its mode, M1; before that every cut
  // falls short of a name the entry needs, or leaves the entries unended.
  const size_t complete = text.find("M0 M1") + 5;
  for (size_t size = 0; size <= text.size(); ++size) {
    test::FakePlatformScope scope;
    Negotiation n;
    std::vector<uint8_t> prefix(text.begin(), text.begin() + size);
    const uint32_t result = n.Give(prefix.data(), prefix.size(), true);
    if (size < complete) {
      EXPECT_EQ(result, 0x300u) << size;
      EXPECT_EQ(n.next, 0u);
    } else {
      EXPECT_EQ(result, 0u) << size;
      EXPECT_EQ(n.next, 12345u);
    }
  }
}

TEST(NegotiationTest, EveryTruncationOfTheColourResource) {
  struct Case {
    const char* what;
    ColourResource r;
    Job job;
    std::string directory = Directory();
  };
  std::vector<Case> cases;
  {  // Kind 51 for the hue correction: outputs, curve and selection read.
    Case c{"kind 51", Resource(), Job()};
    c.r.tableKind = 51;
    c.r.grayAxisOutputs.assign(17 * 4, 3);
    c.r.grayComponentCurve.assign(256, 4);
    c.job.adjust.colourMode = 2;  // mode key 4
    c.directory = Directory(12345, 305, "G1", "M4");
    cases.push_back(c);
  }
  {  // The gray-axis rebuild reads the gray values, the last part here.
    Case c{"gray values", Resource(), Job()};
    c.r.selection.clear();
    c.r.outputKind = 3;
    c.job.print.pixelFormat = 0;
    c.job.print.colourFlag = 1;
    c.job.adjust.colourMode = 0;
    cases.push_back(c);
  }
  {  // Four inputs.
    Case c{"kind 128", Resource(), Job()};
    c.r.tableKind = 128;
    for (int a = 0; a < 3; ++a) c.r.axisGrid[a] = format::UniformGrid(3);
    c.r.axisGrid[3] = format::UniformGrid(2);
    c.r.table =
        format::MakeTable(c.r, [](size_t p, size_t ch) { return p + ch; });
    c.r.grayValues.clear();
    cases.push_back(c);
  }
  for (const Case& c : cases) {
    const std::vector<uint8_t> bytes = format::WriteColourResource(c.r);
    for (size_t size = 0; size <= bytes.size(); ++size) {
      test::FakePlatformScope scope;
      {
        Negotiation n(c.job);
        ASSERT_EQ(n.Give(c.directory), 0u);
        std::vector<uint8_t> prefix(bytes.begin(), bytes.begin() + size);
        const uint32_t result = n.Give(prefix.data(), prefix.size(), true);
        EXPECT_EQ(result, size < bytes.size() ? 0x300u : 0u)
            << c.what << " " << size;
        if (size < bytes.size()) {
          EXPECT_EQ(n.next, kUnwritten);
        }
      }
      ASSERT_EQ(scope.leakedBlocks(), 0);
    }
  }
}

}  // namespace
}  // namespace cmht
