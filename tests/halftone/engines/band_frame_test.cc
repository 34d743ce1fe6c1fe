// The frame every engine runs: error-line reset, output packing, source
// stepping, and error carried from band to band and row to row.
#include "halftone/engines/band_frame.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "api/lifecycle.h"
#include "cmht/cmht.h"
#include "support/fake_platform.h"
#include "support/prepared_instance.h"

namespace cmht {
namespace {

using test::InstanceShape;

struct ResetCase {
  const char* what;
  uint32_t lastRow, row, lastEnd, start, width;
  std::vector<int> cleared;  // columns set to 0
};

TEST(ResetErrorLine, ClearsWhatNoLongerBelongsToTheRow) {
  const ResetCase cases[] = {
      {"same row, gap of two after the end entry", 3, 3, 5, 8, 12, {6, 7}},
      {"same row, adjacent band", 3, 3, 5, 6, 12, {}},
      {"same row, overlapping band", 3, 3, 5, 2, 12, {}},
      {"same row, lastEnd + 1 does not wrap", 3, 3, 0xFFFFFFFFu, 4, 12, {}},
      {"next row", 5, 6, 10, 4, 12, {0, 1, 2, 3, 10, 11}},
      {"next row, band at 0, previous reached the end", 5, 6, 12, 0, 12, {}},
      {"next row across the 32-bit wrap",
       0xFFFFFFFFu,
       0,
       10,
       2,
       12,
       {0, 1, 10, 11}},
      {"rows skipped", 5, 7, 10, 4, 12, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
      {"earlier row", 5, 4, 10, 4, 12, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
      {"width 0", 5, 9, 0, 0, 0, {}},
  };
  for (const ResetCase& c : cases) {
    std::vector<int32_t> line(c.width + 64);
    for (size_t i = 0; i < line.size(); ++i) line[i] = static_cast<int>(i) + 1;
    ResetErrorLine(c.lastRow, c.row, c.lastEnd, c.start, c.width,
                   line.data() + 32);
    for (int col = -32; col < static_cast<int>(c.width) + 32; ++col) {
      bool clear = false;
      for (int k : c.cleared) clear = clear || k == col;
      EXPECT_EQ(line[col + 32], clear ? 0 : col + 33)
          << c.what << ", column " << col;
    }
  }
}

// A ToneEngineDouble instance whose levels are pure screen: w0 = 0, and R
// chosen per level, so that the codes show the source bytes and the matrix.
class FrameTest : public ::testing::Test {
 protected:
  void Make(InstanceShape shape) {
    ht_ = test::NewPreparedInstance(shape);
    ASSERT_NE(ht_, nullptr);
    // Matrix all 0: R > 0 gives code 3.
    for (int v = 0; v < 256; ++v) test::ToneTable(ht_)[2 * v + 1] = v & 1;
  }
  void TearDown() override {
    if (ht_ != nullptr) {
      EXPECT_EQ(cmht::DeleteHalftone(ht_), 0u);
    }
    EXPECT_EQ(scope_.leakedBlocks(), 0);
  }
  uint32_t Run(const uint8_t* src, uint8_t* out, uint32_t firstDot,
               uint32_t count, uint32_t start = 0, uint32_t row = 0) {
    return Halftone(ht_, src, out, 0, firstDot, count, start, 0, row, 0, 0);
  }

  test::FakePlatformScope scope_;
  HalftoneInstance* ht_ = nullptr;
};

TEST_F(FrameTest, PacksTwoBitCodesAroundFirstDotAndTheLastByte) {
  Make({});
  const uint8_t ones[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  uint8_t out[3] = {0xFF, 0xFF, 0xFF};
  EXPECT_EQ(Run(ones, out, 0, 0), ResultOk);  // nothing written
  EXPECT_EQ(out[0], 0xFF);
  out[0] = 0x5A;
  EXPECT_EQ(Run(ones, out, 2, 0), ResultOk);  // keeps dots 0, 1; clears 2, 3
  EXPECT_EQ(out[0], 0x50);

  // Five dots from firstDot 1: dots 1 to 3 of the first byte, then two dots
  // in the top of the second and 0 below; the third byte is not touched.
  const uint8_t mixed[5] = {1, 0, 1, 1, 1};
  out[0] = 0x80;
  out[1] = out[2] = 0xFF;
  EXPECT_EQ(Run(mixed, out, 1, 5), ResultOk);
  EXPECT_EQ(out[0], 0x80 | 0x30 | 0x00 | 0x03);
  EXPECT_EQ(out[1], 0xF0);
  EXPECT_EQ(out[2], 0xFF);
}

TEST_F(FrameTest, PacksOneBitDots) {
  InstanceShape shape;
  shape.halftoneMode = 0;  // BinaryEngineDouble
  Make(shape);
  // Binary: a dot needs w0 != 0 and D + carry >= 256 T (T = 24 at thr 0).
  for (int v = 0; v < 256; ++v) {
    test::ToneTable(ht_)[2 * v] = test::ToneW0(65535, v == 1 ? 32767 : -32768);
  }
  const uint8_t src[9] = {1, 0, 1, 1, 0, 0, 1, 1, 1};
  uint8_t out[3] = {0xE0, 0xFF, 0xFF};
  EXPECT_EQ(Run(src, out, 3, 9), ResultOk);
  EXPECT_EQ(out[0], 0xE0 | 0x10 | 0x04 | 0x02);  // dots 3 to 7
  EXPECT_EQ(out[1], 0x70);                       // dots 8 to 11: 0, 1, 1, 1
  EXPECT_EQ(out[2], 0xFF);
}

TEST_F(FrameTest, PixelRepeatServesEachByteTwiceAndRestartsPerCall) {
  InstanceShape shape;
  shape.pixelRepeat = 1;
  Make(shape);
  const uint8_t src[4] = {1, 0, 1, 0};
  uint8_t out[2] = {};
  EXPECT_EQ(Run(src, out, 0, 7), ResultOk);
  EXPECT_EQ(out[0], 0xF0);  // 1 1 0 0
  EXPECT_EQ(out[1], 0xF0);  // 1 1 0, then 0 below
  // The next call starts on its own first byte, not half-way through a pair.
  EXPECT_EQ(Run(src + 1, out, 0, 4, 7), ResultOk);
  EXPECT_EQ(out[0], 0x0F);  // 0 0 1 1
}

TEST_F(FrameTest, NegativeRepeatAdvancesEveryDotOutsideTheJitterEngines) {
  InstanceShape shape;
  shape.pixelRepeat = -1;
  Make(shape);
  const uint8_t src[4] = {1, 0, 0, 1};
  uint8_t out[1] = {};
  EXPECT_EQ(Run(src, out, 0, 4), ResultOk);
  EXPECT_EQ(out[0], 0xC3);
}

TEST_F(FrameTest, ErrorFlowsFromBandToBandAndRowToRow) {
  Make({});
  // A level with ink that never gets a dot: every dot spreads its error
  // (Kernel16: e = 187), so the line shows what each band left.
  test::ToneTable(ht_)[2 * 9] = test::ToneW0(3000, -32768);
  test::ToneTable(ht_)[2 * 9 + 1] = 0;
  std::vector<uint8_t> src(64, 9);
  uint8_t out[16];
  int32_t* line = test::Line(ht_);

  // Row 5, columns 10 to 19.
  EXPECT_EQ(Run(src.data(), out, 0, 10, 10, 5), ResultOk);
  std::array<int32_t, 30> after5;
  for (int c = 0; c < 30; ++c) after5[c] = line[c];
  EXPECT_NE(after5[6], 0);   // reached left of the band (next row's error)
  EXPECT_NE(after5[22], 0);  // and right of it

  // Row 6 from column 4, no dots: columns 0 to 3 and 20 on are cleared,
  // 4 to 19 keep what row 5 left.
  EXPECT_EQ(Run(src.data(), out, 0, 0, 4, 6), ResultOk);
  for (int c = 0; c < 30; ++c) {
    EXPECT_EQ(line[c], c >= 4 && c < 20 ? after5[c] : 0) << c;
  }
  // The next band of row 6 starts 3 columns after the previous one ended:
  // the two entries between them beyond its end entry are cleared.
  line[4] = 44;
  line[5] = 55;
  line[6] = 66;
  EXPECT_EQ(Run(src.data(), out, 0, 0, 7, 6), ResultOk);
  EXPECT_EQ(line[4], 44);
  EXPECT_EQ(line[5], 0);
  EXPECT_EQ(line[6], 0);
  // Row 8 after row 6: all cleared.
  EXPECT_EQ(Run(src.data(), out, 0, 0, 30, 8), ResultOk);
  for (int c = 0; c < 64; ++c) EXPECT_EQ(line[c], 0) << c;
}

TEST_F(FrameTest, ErrorFromTheRowAboveChangesTheDots) {
  Make({});
  // A level of half ink that gets middle dots by diffusion (thr 0, T = 24:
  // D + carry >= 6144 with D = 0 needs a carry of 6144).
  test::ToneTable(ht_)[2 * 9] = test::ToneW0(32768, 0);
  for (int v = 0; v < 256; ++v) test::ToneTable(ht_)[2 * v + 1] = 0;
  std::vector<uint8_t> src(64, 9);
  std::vector<uint8_t> row0(16), row1(16), fresh(16);
  EXPECT_EQ(Run(src.data(), row0.data(), 0, 64, 0, 0), ResultOk);
  EXPECT_EQ(Run(src.data(), row1.data(), 0, 64, 0, 1), ResultOk);
  EXPECT_EQ(Run(src.data(), fresh.data(), 0, 64, 0, 3), ResultOk);
  EXPECT_EQ(fresh, row0);  // skipped rows start clean, like the first row
  EXPECT_NE(row1, row0);   // row 1 read row 0's error
  int dots = 0;
  for (uint8_t b : row0) {
    for (int i = 0; i < 4; ++i) dots += ((b >> (2 * i)) & 3) == 2;
  }
  EXPECT_GT(dots, 24);  // about half of the 64 dots
  EXPECT_LT(dots, 40);
}

TEST_F(FrameTest, ErrorFromTheBandBeforeReachesTheNext) {
  Make({});
  // A fifth of the ink, middle dots by diffusion only.
  test::ToneTable(ht_)[2 * 9] = test::ToneW0(13107, 0);
  for (int v = 0; v < 256; ++v) test::ToneTable(ht_)[2 * v + 1] = 0;
  std::vector<uint8_t> src(64, 9);
  uint8_t first[2];
  std::vector<uint8_t> second(10), alone(10);
  // Row 0 in two bands: what the first band spread ahead of its end is
  // still there for the second, which folds it into its carry.
  EXPECT_EQ(Run(src.data(), first, 0, 7, 0, 0), ResultOk);
  EXPECT_NE(test::Line(ht_)[8], 0);
  EXPECT_EQ(Run(src.data(), second.data(), 0, 40, 7, 0), ResultOk);
  const std::vector<int32_t> continued(test::Line(ht_) + 9,
                                       test::Line(ht_) + 50);
  // The same second band on a row of its own starts clean.
  EXPECT_EQ(Run(src.data(), alone.data(), 0, 40, 7, 5), ResultOk);
  const std::vector<int32_t> clean(test::Line(ht_) + 9, test::Line(ht_) + 50);
  EXPECT_NE(continued, clean);
}

}  // namespace
}  // namespace cmht
