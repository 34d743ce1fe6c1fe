/*
 * Exercises the routines that take a dot-ratio resource apart and turn it into cell counts per
 * level. The header check sorts the bytes into bare, version 0, version 2 or bad; the readers copy
 * out 256 triples or 256 level pairs and fail on short input. The last two tests use no resource
 * bytes: they fill a HalftoneInstance by hand, build the cell scale from its matrix size and
 * resolution, and hand that scale to the bounds builder, so the scale has to come first.
 */
#include <gtest/gtest.h>

#include <vector>

#include "format/halftone_format.h"
#include "halftone/resources/halftone_resources.h"
#include "negotiation_fixture.h"
#include "support/fake_platform.h"

namespace cmht {
namespace {

TEST(CheckDotRatioHeaderTest, Variants) {
  const format::DotRatioTable triples = format::SampleDotRatios();
  struct Case {
    const char* what;
    format::DotRatioHeaderFields h;
    DotRatioHeader expected;
  };
  auto with = [](auto change) {
    format::DotRatioHeaderFields h;
    change(h);
    return h;
  };
  const Case cases[] = {
      {"version 0", {}, kDotRatiosVersion0},
      {"lead in byte 2", with([](auto& h) {
         h.lead[0] = 0;
         h.lead[2] = 9;
       }),
       kDotRatiosVersion0},
      {"lead in byte 3 only", with([](auto& h) {
         h.lead[0] = 0;
         // In a bare table byte 3 already belongs to the second triple, so a value there does not
         // make a header.
         h.lead[3] = 9;
       }),
       kDotRatiosBare},
      {"bad signature", with([](auto& h) { h.signature[0] = 0xFA; }),
       kDotRatiosBad},
      {"version 0, 4 components", with([](auto& h) { h.components = 4; }),
       kDotRatiosBad},
      {"version 0, byte 17 is 2", with([](auto& h) { h.byte17 = 2; }),
       kDotRatiosBad},
      {"version 0, 255 levels", with([](auto& h) { h.levels = 255; }),
       kDotRatiosBad},
      {"version 1, unchecked", with([](auto& h) {
         // Version 1 is reported as kDotRatiosVersion0 and skips the field checks: byte 17 = 2
         // alone would be bad under version 0.
         h.version = 1;
         h.components = 9;
         h.levels = 1;
         h.byte17 = 2;
       }),
       kDotRatiosVersion0},
      {"version 2", with([](auto& h) {
         h.version = 2;
         // Version 2 accepts this byte 17; the value matters later, in HasLevelPairsKind.
         h.byte17 = 5;
       }),
       kDotRatiosVersion2},
      {"version 2, 2 components", with([](auto& h) {
         h.version = 2;
         h.components = 2;
       }),
       kDotRatiosBad},
      {"version 2, 512 levels", with([](auto& h) {
         h.version = 2;
         h.levels = 512;
       }),
       kDotRatiosBad},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> bytes = format::HeadedDotRatios(c.h, triples);
    ByteReader reader(bytes.data(), bytes.size());
    EXPECT_EQ(CheckDotRatioHeader(reader), c.expected) << c.what;
  }
  const std::vector<uint8_t> bare = format::BareDotRatios(triples);
  ByteReader reader(bare.data(), bare.size());
  EXPECT_EQ(CheckDotRatioHeader(reader), kDotRatiosBare);
}

TEST(CheckDotRatioHeaderTest, KindTwoNeedsVersionTwoAndByte17) {
  const format::DotRatioTable triples = format::SampleDotRatios();
  struct Case {
    uint32_t version;
    uint8_t byte17;
    bool kind2;
  };
  for (const Case& c : {Case{2, 2, true}, Case{2, 5, false}, Case{2, 0, false},
                        Case{0, 0, false}, Case{7, 2, false}}) {
    format::DotRatioHeaderFields h;
    h.version = c.version;
    h.byte17 = c.byte17;
    const std::vector<uint8_t> bytes = format::HeadedDotRatios(h, triples);
    ByteReader reader(bytes.data(), bytes.size());
    // The kind test takes the header verdict along with the bytes, so this check has to run first.
    // Byte 17 = 2 counts under version 2 but not under version 7.
    const DotRatioHeader header = CheckDotRatioHeader(reader);
    EXPECT_EQ(HasLevelPairsKind(reader, header), c.kind2)
        << c.version << "/" << int{c.byte17};
  }
}

TEST(ReadDotRatiosTest, StopsAtTheFirstTripleAbove255) {
  format::DotRatioTable triples = format::SampleDotRatios();
  triples[100] = {100, 100, 56};  // 256
  triples[101] = {200, 55, 1};    // also too much, never reached
  const std::vector<uint8_t> bytes = format::BareDotRatios(triples);
  // Zeroed so that rows the reader never reaches can be told from copied ones: after the stop at
  // level 100, row 101 still reads 0, not 200.
  uint8_t out[256][3] = {};
  ByteReader reader(bytes.data(), bytes.size());
  EXPECT_EQ(ReadDotRatios(out, reader, 0), 0x310u);
  EXPECT_EQ(out[99][0], triples[99].code1);
  EXPECT_EQ(out[100][2], 56);  // the bad triple is already copied
  EXPECT_EQ(out[101][0], 0);

  triples[100] = {100, 100, 55};  // 255 is fine
  triples[101] = {0, 0, 0};
  const std::vector<uint8_t> good = format::BareDotRatios(triples);
  ByteReader goodReader(good.data(), good.size());
  EXPECT_EQ(ReadDotRatios(out, goodReader, 0), 0u);
  EXPECT_EQ(out[255][0], triples[255].code1);
  // A bare table is 256 x 3 = 768 bytes. With 767 the last triple is incomplete, which gives
  // 0x300, distinct from the 0x310 of a sum above 255.
  ByteReader shortReader(good.data(), good.size() - 1);
  EXPECT_EQ(ReadDotRatios(out, shortReader, 0), 0x300u);
}

TEST(ReadLevelPairsTest, NeedsByte21AndAllPairs) {
  const format::LevelPairTable pairs = format::SampleLevelPairs();
  format::DotRatioHeaderFields h = format::LevelPairsHeader();
  std::vector<uint8_t> bytes =
      format::HeadedDotRatios(h, format::SampleDotRatios(), &pairs);
  uint32_t a[256], b[256];
  {
    ByteReader reader(bytes.data(), bytes.size());
    ASSERT_TRUE(ReadLevelPairs(reader, a, b));
    EXPECT_EQ(a[255], 255u * 128);
    EXPECT_EQ(b[3], 3u * 64);
  }
  {
    // The pairs end the resource, so one byte less cuts into the pair of level 255.
    ByteReader reader(bytes.data(), bytes.size() - 1);
    EXPECT_FALSE(ReadLevelPairs(reader, a, b));
  }
  bytes[21] = 1;
  ByteReader reader(bytes.data(), bytes.size());
  EXPECT_FALSE(ReadLevelPairs(reader, a, b));
}

// An entry is level x cells / 255, rounded down, after the cell count itself was halved and
// rounded down at 2880. For 63 cells that is 63 / 2 = 31, then 128 x 31 / 255 = 15. A single cell
// halves to 0, so even level 255 gets none.
TEST(CellScaleTest, HalvesTheCellsAt2880) {
  struct Case {
    uint32_t xResolution;
    int32_t cells;
    uint32_t at255, at128;
  };
  const Case cases[] = {
      {720, 64, 64, 32},  {2880, 64, 32, 16},          {2880, 63, 31, 15},
      {2879, 63, 63, 31}, {1440, 65536, 65536, 32896}, {2880, 1, 0, 0},
  };
  for (const Case& c : cases) {
    HalftoneInstance ht{};
    ht.print.xResolution = c.xResolution;
    ht.matrixCells = c.cells;
    uint32_t scale[256];
    BuildCellScale(&ht, scale);
    EXPECT_EQ(scale[0], 0u);
    EXPECT_EQ(scale[255], c.at255) << c.xResolution << "/" << c.cells;
    EXPECT_EQ(scale[128], c.at128) << c.xResolution << "/" << c.cells;
  }
}

TEST(BuildDotBoundsTest, BoundsTotalsAndCells) {
  HalftoneInstance ht{};
  ht.print.xResolution = 720;
  ht.matrixCells = 256 * 256;
  const uint8_t levels[][3] = {{0, 0, 0},   {0, 10, 20}, {5, 10, 20},
                               {0, 0, 255}, {1, 0, 254}, {85, 85, 85}};
  for (int i = 0; i < 6; ++i)
    for (int c = 0; c < 3; ++c) ht.dotRatios[i][c] = levels[i][c];
  uint32_t scale[256];
  BuildCellScale(&ht, scale);
  BuildDotBounds(&ht, scale, false);
  EXPECT_EQ(ht.dotTotals[1].total, 0u);  // no code-1 share
  EXPECT_EQ(ht.dotTotals[2].total, 35u);
  EXPECT_EQ(ht.dotBounds[2].large, scale[20]);
  // The bounds are cumulative, and each share is scaled on its own before adding: 5140 + 2570 =
  // 7710.
  EXPECT_EQ(ht.dotBounds[2].largeMiddle, scale[20] + scale[10]);
  EXPECT_EQ(ht.dotTotals[2].dotCells, 0u);  // monochrome
  // A share of 255 of a 256 x 256 matrix covers every cell.
  EXPECT_EQ(ht.dotBounds[3].large, 65536u);
  // 65536 needs 17 bits; a 16-bit bound would wrap to 0.
  EXPECT_EQ(ht.dotBounds[3].largeMiddle, 65536u);
  BuildDotBounds(&ht, scale, true);
  EXPECT_EQ(ht.dotTotals[5].dotCells, 3 * scale[85]);
  // Rounding each share down can lose a cell: 257 + 65278 = 65535 of 65536.
  EXPECT_EQ(ht.dotTotals[4].dotCells, scale[1] + scale[254]);
  EXPECT_EQ(ht.dotTotals[0].dotCells, 0u);
}

}  // namespace
}  // namespace cmht
