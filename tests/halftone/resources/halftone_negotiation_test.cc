/*
 * Drives whole resource negotiations on a fake platform and checks what they leave in the
 * instance. The instance names a first resource; each call then hands in the bytes last asked for
 * and gets the next number back, until CMHT_NO_RESOURCE. Monochrome takes the list, a matrix and
 * the dot ratios; colour takes a grid between list and matrix. A phase counter in the instance
 * decides how a call reads its bytes, so the order of calls is fixed. The tests cover the finished
 * tables, the failure codes, failing allocations and calls past the end.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "format/halftone_format.h"
#include "halftone/halftone_instance.h"
#include "negotiation_fixture.h"
#include "support/fake_platform.h"

namespace cmht {
namespace {

using test::Entry;
using test::Job;

// Every table the negotiation leaves for the engines, as bytes.
std::vector<uint8_t> Tables(const HalftoneInstance* ht) {
  // The bytes are raw memory in the machine's own layout, so they serve to compare runs within one
  // build and not as stored reference data.
  std::vector<uint8_t> out;
  auto add = [&out](const void* p, size_t n) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    out.insert(out.end(), b, b + n);
  };
  add(ht->resourceList, sizeof ht->resourceList);
  add(&ht->lut.axisPoints, sizeof ht->lut.axisPoints);
  add(&ht->lut.axisGrid, sizeof ht->lut.axisGrid);
  // Copies four neighbouring 4-byte fields in one go, so it relies on matrixWidth, matrixHeight,
  // matrixCells and curveChoice standing together in that order. A field put between them would
  // push curveChoice out of the comparison.
  add(&ht->matrixWidth, 4 * 4);  // width, height, cells, curve choice
  add(ht->thresholdCurve, sizeof ht->thresholdCurve);
  add(ht->dotRatios, sizeof ht->dotRatios);
  add(ht->dotBounds, sizeof ht->dotBounds);
  add(ht->dotTotals, sizeof ht->dotTotals);
  add(ht->largeCells, sizeof ht->largeCells);
  add(&ht->ratioKind, 4);
  add(&ht->errorLineCount, 4);
  for (int i : {kLevelTable, kMatrix, kGridIndex}) {
    const BlockEntry& e = ht->blocks[i];
    // The matrix block's 512 bytes behind the cells are never written.
    const uint64_t n = i == kMatrix ? e.size - 512 : e.size;
    // The size goes in even when there is no data, so a block missing from one run still shows up
    // as a difference.
    add(&e.size, 8);
    if (e.data != nullptr) add(e.data, n);
  }
  return out;
}

struct Variant {
  const char* what;
  uint32_t colourFlag;
  int kind;
  // A colour job with a kind-2 resource needs a mode whose low four bits are 2; 0x32 is 3 x 16 + 2
  // and qualifies.
  uint32_t halftoneMode;  // 0: the job's default
  // Includes the last call, the one answered with CMHT_NO_RESOURCE, so it equals the length of
  // asked.
  int calls;
  // Resource numbers in the order of the requests, starting with the one the instance itself
  // names.
  std::vector<uint32_t> asked;
};

const Variant kVariants[] = {
    {"mono kind 1", 0, 1, 0, 3, {100, 301, 400}},
    {"mono kind 2", 0, 2, 0, 3, {100, 301, 400}},
    {"colour kind 1", 1, 1, 0, 4, {100, 200, 301, 400}},
    {"colour kind 2", 1, 2, 0x32, 4, {100, 200, 301, 400}},
};

Job MakeJob(const Variant& v) {
  Job job(v.colourFlag, v.kind);
  if (v.halftoneMode != 0) job.print.halftoneMode = v.halftoneMode;
  return job;
}

TEST(HalftoneNegotiationTest, EveryFormNegotiatesThroughEveryEntryPoint) {
  for (const Variant& v : kVariants) {
    std::vector<uint8_t> reference;
    for (Entry entry : {Entry::kPlain, Entry::kSized, Entry::kPlainAlias,
                        Entry::kSizedAlias}) {
      test::FakePlatformScope scope;
      Job job = MakeJob(v);
      {
        // The inner block ends the instance's life before the leak count is taken; otherwise the
        // blocks it still holds would be counted as leaked.
        test::ScopedInstance ht(job);
        EXPECT_EQ(ht.first, test::kListNumber);
        const test::Outcome out = test::Negotiate(ht.ht, job, entry, ht.first);
        EXPECT_EQ(out.result, 0u) << v.what;
        EXPECT_EQ(out.next, CMHT_NO_RESOURCE) << v.what;
        EXPECT_EQ(out.calls, v.calls) << v.what;
        EXPECT_EQ(out.asked, v.asked) << v.what;
        EXPECT_EQ(ht->phase, static_cast<uint32_t>(v.calls));
        EXPECT_EQ(ht->negotiationFailed, 0u) << v.what;
        const std::vector<uint8_t> tables = Tables(ht.ht);
        // The first entry point supplies the reference, and the other three must then produce the
        // same bytes.
        if (reference.empty()) reference = tables;
        EXPECT_EQ(tables, reference) << v.what << " entry " << int(entry);

        // One call more: 0x300, the number untouched, no failure mark.
        uint32_t next = 77;
        // The content plays no part here: once the phases are used up, a call fails whatever it is
        // given.
        const std::vector<uint8_t> any = {1, 2, 3};
        EXPECT_EQ(test::SetResource(entry, ht.ht, any, &next), 0x300u);
        EXPECT_EQ(next, 77u);
        // The phase counts calls, not successes, so it moves on even for a call that is turned
        // down.
        EXPECT_EQ(ht->phase, static_cast<uint32_t>(v.calls + 1));
        EXPECT_EQ(ht->negotiationFailed, 0u);
        EXPECT_EQ(Tables(ht.ht), reference);
      }
      EXPECT_EQ(scope.leakedBlocks(), 0);
    }
  }
}

TEST(HalftoneNegotiationTest, MonochromeKindOneTables) {
  test::FakePlatformScope scope;
  Job job(0, 1);
  test::ScopedInstance ht(job);
  ASSERT_EQ(test::Negotiate(ht.ht, job, Entry::kSized, ht.first).result, 0u);
  EXPECT_EQ(ht->ratioKind, 1u);
  EXPECT_EQ(ht->errorLineCount, 1u);
  EXPECT_EQ(ht->blocks[kErrorLines].size, 4u * (100 + 64));
  EXPECT_NE(ht->blocks[kErrorLines].base, nullptr);
  // Monochrome uses a single error line, so the entries after the first stay empty.
  EXPECT_EQ(ht->blocks[kErrorLines + 1].size, 0u);
  EXPECT_EQ(ht->matrixWidth, 8u);
  EXPECT_EQ(ht->matrixHeight, 4u);
  EXPECT_EQ(ht->matrixCells, 32);
  EXPECT_EQ(ht->curveChoice, 0u);
  EXPECT_EQ(ht->thresholdCurve[3], 38);  // curve B at 720 dpi
  EXPECT_EQ(ht->blocks[kGridWork].size, 1024u);
  // The index borrows the second 512 bytes of the kGridWork allocation, two bytes for each of 256
  // levels. Its null base sets it apart from a block that was allocated on its own.
  EXPECT_EQ(ht->blocks[kGridIndex].data, ht->blocks[kGridWork].data + 512);
  EXPECT_EQ(ht->blocks[kGridIndex].base, nullptr);
  EXPECT_EQ(ht->blocks[kGridIndex].data[2 * 255], 0);  // colour only
  // Level 200 of the sample ratios: (100, 50, 25) of 32 cells.
  EXPECT_EQ(ht->dotTotals[200].total, 175u);
  // Each share is divided separately and rounded down: 25 x 32 / 255 = 3 large cells and 50 x 32 /
  // 255 = 6 middle ones, so the second bound is 9.
  EXPECT_EQ(ht->dotBounds[200].large, 25u * 32 / 255);
  EXPECT_EQ(ht->dotBounds[200].largeMiddle, 25u * 32 / 255 + 50u * 32 / 255);
  EXPECT_EQ(ht->dotTotals[200].dotCells, 0u);
  const uint16_t* jitter =
      reinterpret_cast<const uint16_t*>(ht->blocks[kLevelTable].data);
  EXPECT_EQ(jitter[0], 14);  // the fixture's ramp
}

TEST(HalftoneNegotiationTest, MonochromeKindTwoTables) {
  test::FakePlatformScope scope;
  Job job(0, 2, 2880, 720);  // class 3, half the matrix cells
  test::ScopedInstance ht(job);
  const test::Outcome out =
      test::Negotiate(ht.ht, job, Entry::kSized, ht.first);
  ASSERT_EQ(out.result, 0u);
  // The resolution class picks the matrix from the list: class 3 asks for 303 where the 720 dpi
  // job asks for 301.
  EXPECT_EQ(out.asked[1], 303u);
  EXPECT_EQ(ht->ratioKind, 2u);
  // matrixCells keeps the full 96. The halving at 2880 applies only to the cell count that shares
  // are scaled to, hence the 48 used next.
  EXPECT_EQ(ht->matrixCells, 24 * 4);
  // B = 255 x 64 of 48 cells: 16320 x 48 / 65535 = 11.
  EXPECT_EQ(ht->largeCells[255], 11u);
  // 64 x 48 / 65535 rounds down to 0, so the lightest levels get no large cells.
  EXPECT_EQ(ht->largeCells[1], 0u);
  // Two 32-bit words for each of 256 input levels: 8 x 256 = 2048.
  EXPECT_EQ(ht->blocks[kLevelTable].size, 2048u);
  EXPECT_EQ(ht->dotBounds[200].large, 0u);  // kind 2 builds no bounds
  // Input level 0 is the table's first node, ink level 255: S = 255 x 192.
  const uint32_t* tone =
      reinterpret_cast<const uint32_t*>(ht->blocks[kLevelTable].data);
  // The low half of the first word holds A + B = 32640 + 16320 = 48960; the second word holds the
  // large-cell count of the same ink level, 11 as above.
  EXPECT_EQ(tone[0] & 0xFFFF, 255u * 192);
  EXPECT_EQ(tone[1], 11u);
  // The curve is read at 48960 >> 8 = 191 and its value scaled back up by 256. The upper half of
  // the word keeps the signed difference between S and that value, so it must be cast to int16_t
  // before comparing.
  const int32_t q = ht->thresholdCurve[255 * 192 >> 8] * 256;
  EXPECT_EQ(static_cast<int16_t>(tone[0] >> 16), 255 * 192 - q);
}

TEST(HalftoneNegotiationTest, ColourTables) {
  test::FakePlatformScope scope;
  Job job(1, 1, 1440, 720);
  format::SelectionType3Fields s;
  s.colourDotRatios = test::kDotRatioNumber;
  s.colourCurveChoice = -1;
  // A decoy: a colour job must take its number from colourDotRatios, and mixing up the two fields
  // would put 999 into the asked list.
  s.monoDotRatios = 999;
  job.SetSelection(format::SelectionType3(s));
  test::ScopedInstance ht(job);
  const test::Outcome out =
      test::Negotiate(ht.ht, job, Entry::kSized, ht.first);
  ASSERT_EQ(out.result, 0u);
  EXPECT_EQ(out.asked, (std::vector<uint32_t>{100, 200, 303, 400}));
  // The choice of -1 is kept in an unsigned field, so it reads back as all ones.
  EXPECT_EQ(ht->curveChoice, 0xFFFFFFFFu);
  EXPECT_EQ(ht->thresholdCurve[255], 243);  // C1
  EXPECT_EQ(ht->ratioKind, 0u);
  EXPECT_EQ(ht->errorLineCount, 5u);
  const BlockEntry* lines = &ht->blocks[kErrorLines];
  // One allocation of 5 x 656 = 3280 bytes serves all five lines, and the first entry's size
  // covers the lot. Entries 1 to 4 are slices of 656 bytes within it and carry no base of their
  // own.
  EXPECT_EQ(lines[0].size, 5u * 4 * (100 + 64));
  for (int i = 1; i < 5; ++i) {
    EXPECT_EQ(lines[i].size, 4u * (100 + 64));
    EXPECT_EQ(lines[i].data, lines[0].data + i * 4 * (100 + 64));
    EXPECT_EQ(lines[i].base, nullptr);
  }
  // 32 x 32 x 32 grid nodes of 4 bytes each. After the negotiation lut.table points at this block
  // and no longer at the job's table.
  EXPECT_EQ(ht->blocks[kLevelTable].size, 131072u);
  EXPECT_EQ(ht->lut.table, ht->blocks[kLevelTable].data);
  EXPECT_EQ(ht->lut.tableBlock, nullptr);
  EXPECT_EQ(ht->lut.axisPoints[2], 32u);
  // The grid index follows the even positions (i x 255 / 31).
  const uint8_t* index = ht->blocks[kGridIndex].data;
  EXPECT_EQ(index[2 * 255], 31);
  EXPECT_EQ(index[2 * 255 + 1], 255);
  EXPECT_EQ(index[2 * 4], 0);
  // Each level has two bytes: the node at or below it and that node's weight out of 255. Nodes 0
  // and 1 sit at 0 and 255 / 31 = 8, so level 4 lies halfway and gives node 0 a weight of 4 x 255
  // / 8 = 127. Level 255 hits node 31 exactly and gets the full 255.
  EXPECT_EQ(index[2 * 4 + 1], (8 - 4) * 255 / 8);
  const uint8_t* t = ht->dotRatios[200];
  const uint32_t cells = 24 * 4;
  // The three divisions must stay separate. For (100, 50, 25) they give 37 + 18 + 9 = 64, while
  // dividing the sum, 175 x 96 / 255, would give 65.
  EXPECT_EQ(ht->dotTotals[200].dotCells,
            t[0] * cells / 255 + t[1] * cells / 255 + t[2] * cells / 255);
  EXPECT_EQ(ht->dotTotals[0].total, 0u);
}

// One failing row: the job change, the call that fails, its code and the
// number it leaves written.
struct FailureCase {
  const char* what;
  uint32_t colourFlag;
  int kind;
  std::function<void(Job&)> change;
  // Counted from 1. It doubles as the phase expected afterwards, because a failing call still uses
  // up its phase.
  int failingCall;
  uint32_t result;
  uint32_t next;  // 0x12345678: not written by the failing call
};

// Has to equal what the number holds before the failing call; rows using it show that the call
// returned without touching the number.
constexpr uint32_t kUnwritten = 0x12345678;

std::vector<FailureCase> FailureCases() {
  // Replaces the job's resource list. A list without its terminator fails before the next number
  // is written, while an empty but terminated one fails with the number set to 0xFFFFFFFF.
  auto list = [](std::vector<uint16_t> words, bool terminate = true) {
    return [words, terminate](Job& j) {
      j.store[test::kListNumber] = format::ResourceList(words, terminate);
    };
  };
  // Edits single bytes of the headed dot-ratio resource. Triples start at byte 32, three bytes per
  // level; level pairs start at 32 + 3 x 256 = 800, four bytes per level, A before B and low byte
  // first. Setting byte 32 + 3 x 200 to 181 turns level 200 from (100, 50, 25) into a sum of 256,
  // one too many.
  auto ratios = [](std::function<void(std::vector<uint8_t>&)> f) {
    return [f](Job& j) { f(j.store[test::kDotRatioNumber]); };
  };
  const uint16_t gridNumber = test::kGridNumber;
  return {
      // Monochrome, call 1.
      {"mono: list without terminator", 0, 1,
       list(std::vector<uint16_t>(15, 301), false), 1, 0x300, kUnwritten},
      {"mono: empty list", 0, 1, list({}), 1, 0x300, 0xFFFFFFFF},
      {"mono: class absent", 0, 1,
       [&](Job& j) {
         j.print.yResolution = 360;
         list({gridNumber, 301})(j);
       },
       1, 0x300, 0xFFFFFFFF},
      // Monochrome, call 2.
      {"mono: no selection block", 0, 1,
       [](Job& j) { j.lut.selection = nullptr; }, 2, 0x300, 0xFFFFFFFF},
      {"mono: selection type 2", 0, 1, [](Job& j) { j.selection[4] = 2; }, 2,
       0x300, 0xFFFFFFFF},
      {"mono: selection type 3 of 22 bytes", 0, 1,
       [](Job& j) { j.selection[0] = 22; }, 2, 0x300, 0xFFFFFFFF},
      {"mono: matrix width 0", 0, 1,
       [](Job& j) { j.store[301] = format::RampMatrix(0, 4); }, 2, 0x300, 400},
      {"mono: 300 dpi", 0, 1, [](Job& j) { j.print.xResolution = 300; }, 2,
       0x300, 400},
      {"mono: 1200 dpi", 0, 1,
       [](Job& j) {
         // This call has already written 400 when it fails, as it has for a matrix of width 0. A
         // caller must therefore go by the return code and not by the number.
         j.print.xResolution = 1200;
         j.print.yResolution = 1200;
       },
       2, 0x300, 400},
      // Monochrome, call 3.
      {"mono: dot-ratio signature", 0, 1, ratios([](auto& r) { r[5] = 0; }), 3,
       0x300, 0xFFFFFFFF},
      {"mono: triple above 255", 0, 1,
       ratios([](auto& r) { r[32 + 3 * 200] = 181; }), 3, 0x310, 0xFFFFFFFF},
      {"mono: bare triple above 255", 0, 1,
       [](Job& j) {
         format::DotRatioTable t = format::SampleDotRatios();
         // 255 + 1 + 0 = 256 in the very last triple, so the sum check has to reach level 255 to
         // catch it.
         t[255] = {255, 1, 0};
         j.store[test::kDotRatioNumber] = format::BareDotRatios(t);
       },
       3, 0x310, 0xFFFFFFFF},
      {"mono: version 0 with byte 17 = 2", 0, 1,
       ratios([](auto& r) { r[17] = 2; }), 3, 0x300, 0xFFFFFFFF},
      {"mono: kind 2 without byte 21", 0, 2, ratios([](auto& r) { r[21] = 0; }),
       3, 0x300, 0xFFFFFFFF},
      {"mono: kind 2 pair sum 65536", 0, 2, ratios([](auto& r) {
         // 1 + 65535 = 65536 is the smallest sum that no longer fits 16 bits; added in 16 bits it
         // would wrap to 0 and look harmless.
         r[800 + 4 * 7] = 0x01;  // A = 1
         r[800 + 4 * 7 + 1] = 0;
         r[800 + 4 * 7 + 2] = 0xFF;  // B = 65535
         r[800 + 4 * 7 + 3] = 0xFF;
       }),
       3, 0x300, 0xFFFFFFFF},
      {"mono: kind 2 pair sum 65536 at level 0", 0, 2, ratios([](auto& r) {
         // Monochrome checks level 0 as well. The same bytes are accepted for a colour job, see
         // AcceptedVariants.
         r[800] = 0x01;
         r[802] = 0xFF;
         r[803] = 0xFF;
       }),
       3, 0x300, 0xFFFFFFFF},
      {"mono: kind 2, a middle node without ink", 0, 2,
       [](Job& j) { j.table.Node(2, 2, 2)[3] = 0; }, 3, 0x300, 0xFFFFFFFF},
      {"mono: kind 2, no table", 0, 2, [](Job& j) { j.lut.table = nullptr; }, 3,
       0x201, 0xFFFFFFFF},
      // Colour, call 1.
      {"colour: flag 2", 1, 1, [](Job& j) { j.print.colourFlag = 2; }, 1, 0x200,
       200},
      {"colour: empty list", 1, 1, list({}), 1, 0x300, 0xFFFFFFFF},
      {"colour: list without terminator", 1, 1,
       list(std::vector<uint16_t>(15, 301), false), 1, 0x300, kUnwritten},
      // Colour, call 2.
      {"colour: class absent", 1, 1,
       [&](Job& j) {
         j.print.xResolution = 360;
         list({gridNumber, 301})(j);
       },
       2, 0x300, 0xFFFFFFFF},
      {"colour: no table block", 1, 1,
       [](Job& j) { j.lut.tableBlock = nullptr; }, 2, 0x201, 301},
      {"colour: three-channel table", 1, 1,
       [](Job& j) { j.lut.channelCount = 3; }, 2, 0x201, 301},
      {"colour: 31 grid nodes", 1, 1,
       [](Job& j) { j.store[test::kGridNumber][0] = 31; }, 2, 0x202, 301},
      {"colour: grid not rising", 1, 1,
       [](Job& j) { j.store[test::kGridNumber][5] = 0; }, 2, 0x300, 301},
      // Colour, call 3.
      {"colour: no selection block", 1, 1,
       [](Job& j) { j.lut.selection = nullptr; }, 3, 0x300, 0xFFFFFFFF},
      {"colour: matrix height 0", 1, 1,
       [](Job& j) { j.store[301] = format::RampMatrix(4, 0); }, 3, 0x300, 400},
      {"colour: 1200 dpi", 1, 1,
       [](Job& j) {
         j.print.xResolution = 1200;
         j.print.yResolution = 1200;
       },
       3, 0x300, 400},
      // Colour, call 4.
      {"colour: triple above 255", 1, 1,
       ratios([](auto& r) { r[32 + 3 * 200 + 2] = 200; }), 4, 0x310,
       0xFFFFFFFF},
      {"colour: kind 2 in mode 17", 1, 2,
       [](Job& j) { j.print.halftoneMode = 17; }, 4, 0x200, 0xFFFFFFFF},
      {"colour: kind 2 in mode 0", 1, 2,
       [](Job& j) { j.print.halftoneMode = 0; }, 4, 0x200, 0xFFFFFFFF},
      {"colour: kind 2 without byte 21", 1, 2,
       ratios([](auto& r) { r[21] = 0; }), 4, 0x300, 0xFFFFFFFF},
      {"colour: kind 2 pair sum 65536", 1, 2, ratios([](auto& r) {
         // 1152 + 65535 = 66687, beyond the 65535 that a pair may add up to.
         r[800 + 4 * 9 + 2] = 0xFF;  // A = 9 x 128, B = 65535
         r[800 + 4 * 9 + 3] = 0xFF;
       }),
       4, 0x300, 0xFFFFFFFF},
  };
}

TEST(HalftoneNegotiationTest, FailureRows) {
  for (const FailureCase& c : FailureCases()) {
    for (Entry entry : {Entry::kPlain, Entry::kSized}) {
      test::FakePlatformScope scope;
      Job job(c.colourFlag, c.kind);
      // The job is changed first because the instance is then created from it.
      c.change(job);
      {
        test::ScopedInstance ht(job);
        const test::Outcome out = test::Negotiate(ht.ht, job, entry, ht.first);
        EXPECT_EQ(out.result, c.result) << c.what;
        EXPECT_EQ(out.calls, c.failingCall) << c.what;
        EXPECT_EQ(out.next, c.next) << c.what;
        EXPECT_EQ(ht->phase, static_cast<uint32_t>(c.failingCall)) << c.what;
        // A failure within the regular phases marks the instance, unlike a call made after the
        // last phase.
        EXPECT_EQ(ht->negotiationFailed, 1u) << c.what;
      }
      EXPECT_EQ(scope.leakedBlocks(), 0) << c.what;
    }
  }
}

TEST(HalftoneNegotiationTest, AcceptedVariants) {
  struct Case {
    const char* what;
    uint32_t colourFlag;
    int kind;
    std::function<void(Job&)> change;
    // Tells which data the tables were built from: 1 for monochrome triples and 2 for monochrome
    // level pairs. Colour rows expect 0, with or without pairs in the resource.
    uint32_t ratioKind;
  };
  const Case cases[] = {
      {"mono: bare dot ratios", 0, 1,
       [](Job& j) {
         j.store[test::kDotRatioNumber] =
             format::BareDotRatios(format::SampleDotRatios());
       },
       1},
      {"mono: version 2, byte 17 = 5", 0, 2,
       [](Job& j) { j.store[test::kDotRatioNumber][17] = 5; }, 1},
      {"mono: version 1, fields unchecked", 0, 1,
       [](Job& j) {
         auto& r = j.store[test::kDotRatioNumber];
         // Byte 8 holds the version. With 1 there, byte 17 = 2 neither makes the header bad, as it
         // does for version 0, nor selects the level pairs, so the triples are used.
         r[8] = 1;
         r[16] = 7;
         r[17] = 2;
       },
       1},
      {"mono: type-1 selection", 0, 1,
       [](Job& j) { j.SetSelection(format::SelectionType1(400)); }, 1},
      {"mono: pair sums of 65535", 0, 2,
       [](Job& j) {
         format::LevelPairTable p = format::SampleLevelPairs();
         // Both pairs add up to exactly 65535, the largest sum allowed: 0 + 65535 and 65000 + 535.
         p[255] = {0, 65535};
         p[100] = {65000, 535};
         j.store[test::kDotRatioNumber] = format::HeadedDotRatios(
             format::LevelPairsHeader(), format::SampleDotRatios(), &p);
       },
       2},
      {"mono: a 256 x 256 matrix", 0, 1,
       [](Job& j) { j.store[301] = format::RampMatrix(256, 256); }, 1},
      {"colour: version 2 without pairs in mode 17", 1, 2,
       [](Job& j) {
         j.print.halftoneMode = 17;  // only a kind-2 resource needs mode 2
         j.store[test::kDotRatioNumber][17] = 5;
       },
       0},
      {"colour: kind 2, pair sum beyond at level 0", 1, 2,
       [](Job& j) {
         j.print.halftoneMode = 2;
         auto& r = j.store[test::kDotRatioNumber];
         // A = 1 and B = 65535 at level 0 would fail a monochrome job; colour lets the sum at this
         // level pass.
         r[800] = 1;
         r[802] = 0xFF;
         r[803] = 0xFF;
       },
       0},
      {"colour: kind 2, B checked when every A is 0", 1, 2,
       [](Job& j) {
         j.print.halftoneMode = 18;  // 0x12: the low four bits are 2
         format::LevelPairTable p = format::SampleLevelPairs();
         for (auto& pair : p) pair.a = 0;
         // With A at 0 the sum is B alone, and 65535 still lies within the limit.
         p[255].b = 65535;
         j.store[test::kDotRatioNumber] = format::HeadedDotRatios(
             format::LevelPairsHeader(), format::SampleDotRatios(), &p);
       },
       0},
  };
  for (const Case& c : cases) {
    test::FakePlatformScope scope;
    Job job(c.colourFlag, c.kind);
    c.change(job);
    {
      test::ScopedInstance ht(job);
      const test::Outcome out =
          test::Negotiate(ht.ht, job, Entry::kSized, ht.first);
      EXPECT_EQ(out.result, 0u) << c.what;
      EXPECT_EQ(out.next, CMHT_NO_RESOURCE) << c.what;
      EXPECT_EQ(ht->ratioKind, c.ratioKind) << c.what;
    }
    EXPECT_EQ(scope.leakedBlocks(), 0) << c.what;
  }
}

TEST(HalftoneNegotiationTest, AFullMatrixShareCoversEveryCell) {
  test::FakePlatformScope scope;
  Job job(0, 1);
  job.store[301] = format::RampMatrix(256, 256);
  format::DotRatioTable t = format::SampleDotRatios();
  // 254 x 65536 / 255 rounds down to 65278 large cells, so even this nearly full share leaves some
  // cells over.
  t[255] = {1, 0, 254};
  // The middle share alone covers the matrix. The total is still 0, because a level without a
  // code-1 share gets no total, however large its other shares are.
  t[254] = {0, 255, 0};
  job.store[test::kDotRatioNumber] = format::HeadedDotRatios({}, t);
  test::ScopedInstance ht(job);
  ASSERT_EQ(test::Negotiate(ht.ht, job, Entry::kPlain, ht.first).result, 0u);
  EXPECT_EQ(ht->dotBounds[255].large, 254u * 65536 / 255);
  EXPECT_EQ(ht->dotBounds[254].largeMiddle, 65536u);
  EXPECT_EQ(ht->dotTotals[254].total, 0u);
}

TEST(HalftoneNegotiationTest, AFailedCallUsesUpItsPhase) {
  test::FakePlatformScope scope;
  Job job(0, 1);
  test::ScopedInstance ht(job);
  // Fifteen words and no terminator, so phase 1 fails and the instance never gets a usable list.
  const std::vector<uint8_t> noList =
      format::ResourceList(std::vector<uint16_t>(15, 1), false);
  uint32_t next = 0;
  EXPECT_EQ(HalftoneSetResource(ht.ht, noList.data(), &next), 0x300u);
  EXPECT_EQ(ht->phase, 1u);
  // The second call is phase 2: it takes a matrix and names the dot ratios.
  EXPECT_EQ(HalftoneSetResourceEx(ht.ht, job.store[301].data(),
                                  job.store[301].size(), &next),
            0u);
  EXPECT_EQ(next, test::kDotRatioNumber);
  EXPECT_EQ(ht->phase, 2u);
  EXPECT_EQ(ht->negotiationFailed, 1u);  // the instance stays marked
}

TEST(HalftoneNegotiationTest, ColourGridNumberIsSignExtended) {
  test::FakePlatformScope scope;
  Job job(1, 1);
  test::ScopedInstance ht(job);
  // The first word is the grid number and the matrix number follows it. Words are read as signed
  // 16-bit values, so 0x8001 widens to 0xFFFF8001 instead of 0x00008001.
  const uint16_t words[] = {0x8001, 301};
  const std::vector<uint8_t> list = format::ResourceList(words);
  uint32_t next = 0;
  EXPECT_EQ(HalftoneSetResource(ht.ht, list.data(), &next), 0u);
  EXPECT_EQ(next, 0xFFFF8001u);
}

TEST(HalftoneNegotiationTest, GroupAndNullResource) {
  for (uint32_t colourFlag : {0u, 1u}) {
    test::FakePlatformScope scope;
    Job job(colourFlag, 1);
    test::ScopedInstance ht(job);
    uint32_t next = 5;
    // A group other than 1 comes first and changes nothing.
    ht->print.group = 2;
    // A null resource gives 0x200 here and not 0x300, which shows that the group is checked before
    // the resource pointer.
    EXPECT_EQ(HalftoneSetResource(ht.ht, nullptr, &next), 0x200u);
    EXPECT_EQ(HalftoneSetResourceEx(ht.ht, job.store[100].data(), 10, &next),
              0x200u);
    EXPECT_EQ(ht->phase, 0u);
    EXPECT_EQ(ht->negotiationFailed, 0u);
    ht->print.group = 1;
    // No resource: the phase advances, then the call fails.
    EXPECT_EQ(HalftoneSetResource(ht.ht, nullptr, &next), 0x300u);
    EXPECT_EQ(ht->phase, 1u);
    EXPECT_EQ(ht->negotiationFailed, 1u);
    // A non-zero size does not make up for the null pointer, and the call again costs a phase.
    EXPECT_EQ(HalftoneSetResourceEx(ht.ht, nullptr, 100, &next), 0x300u);
    EXPECT_EQ(ht->phase, 2u);
    // Still the initial 5: neither the group error nor the null resource writes the next number.
    EXPECT_EQ(next, 5u);
  }
}

TEST(HalftoneNegotiationTest, NullResourceAfterTheLastPhase) {
  test::FakePlatformScope scope;
  Job job(0, 1);
  test::ScopedInstance ht(job);
  ASSERT_EQ(test::Negotiate(ht.ht, job, Entry::kPlain, ht.first).result, 0u);
  uint32_t next = 5;
  EXPECT_EQ(HalftoneSetResource(ht.ht, nullptr, &next), 0x300u);
  EXPECT_EQ(HalftoneSetResourceEx(ht.ht, nullptr, 0, &next), 0x300u);
  // Three regular calls plus these two. Within the regular phases a null resource marks the
  // instance as failed; after the last one it only returns the code.
  EXPECT_EQ(ht->phase, 5u);
  EXPECT_EQ(ht->negotiationFailed, 0u);
  EXPECT_EQ(next, 5u);
}

TEST(HalftoneNegotiationTest, AllocationFailureInEachPhase) {
  struct Case {
    const char* what;
    uint32_t colourFlag;
    int kind;
    // Per allocation of the negotiation, in order: the failing call and
    // its code.
    std::vector<std::pair<int, uint32_t>> failures;
  };
  const Case cases[] = {
      {"mono kind 1",
       0,
       1,
       {{1, 0x101}, {2, 0x101}, {2, 0x101}, {3, 0x310}}},  // jitter: 0x310
      {"mono kind 2", 0, 2, {{1, 0x101}, {2, 0x101}, {2, 0x101}, {3, 0x101}}},
      {"colour", 1, 1, {{1, 0x101}, {2, 0x101}, {3, 0x101}, {3, 0x101}}},
  };
  for (const Case& c : cases) {
    // Runs once more than there are listed failures. In that extra round the allocation to fail is
    // never reached, so the negotiation must succeed; an allocation added to the code but not to
    // the list would make it fail.
    for (size_t n = 0; n <= c.failures.size(); ++n) {
      test::FakePlatformScope scope;
      Job job(c.colourFlag, c.kind);
      {
        test::ScopedInstance ht(job);
        // Set only after the instance exists, so that the count from 0 covers the negotiation's
        // own allocations and not those of the setup.
        test::FailAllocation(static_cast<int>(n));
        const test::Outcome out =
            test::Negotiate(ht.ht, job, Entry::kSized, ht.first);
        // Switches the failure off again before the instance is torn down and before the next
        // round creates its own.
        test::FailAllocation(-1);
        if (n == c.failures.size()) {
          EXPECT_EQ(out.result, 0u) << c.what;  // every allocation served
          continue;
        }
        // n is the index into the list as well as the number of the failing allocation, so the
        // rows must stay in allocation order. The colour row lists none for call 4, as that call
        // allocates nothing.
        EXPECT_EQ(out.calls, c.failures[n].first) << c.what << " #" << n;
        EXPECT_EQ(out.result, c.failures[n].second) << c.what << " #" << n;
        EXPECT_EQ(ht->negotiationFailed, 1u);
        // rfind with start position 0 can match only at the beginning, so this tests for a prefix.
        EXPECT_EQ(test::LastMessage().rfind("Alloc: size = ", 0), 0u);
      }
      EXPECT_EQ(scope.leakedBlocks(), 0) << c.what << " #" << n;
    }
  }
}

TEST(HalftoneNegotiationTest, PhaseCountsPerVariant) {
  // A monochrome instance reports -1 on its third call, a colour instance
  // on its fourth; each fails every later call with 0x300.
  for (const Variant& v : kVariants) {
    test::FakePlatformScope scope;
    Job job = MakeJob(v);
    test::ScopedInstance ht(job);
    ASSERT_EQ(test::Negotiate(ht.ht, job, Entry::kPlain, ht.first).calls,
              v.calls);
    for (int extra = 1; extra <= 3; ++extra) {
      uint32_t next = 9;
      // Sends the list again, which was right for the first call. It does not restart the
      // negotiation: the phase keeps climbing, for monochrome from 3 to 4, 5 and 6.
      EXPECT_EQ(HalftoneSetResource(ht.ht, job.store[100].data(), &next),
                0x300u);
      EXPECT_EQ(ht->phase, static_cast<uint32_t>(v.calls + extra));
    }
    // Surplus calls return an error but leave a finished negotiation valid.
    EXPECT_EQ(ht->negotiationFailed, 0u);
  }
}

}  // namespace
}  // namespace cmht
