// The exact dots of every engine, pinned as digests: the output bytes after
// every band and the error lines (margins included) after every row, on a
// fixed schedule of bands that crosses rows (next row, skipped row, earlier
// row), splits rows at every kind of band edge (gaps, overlaps, bands of no
// dots, bands ending at the line's end), starts bands at every firstDot, and
// runs with pixelRepeat -1, 0, 1 and 2. Two sets of tables: random ones of
// the negotiation's ranges, and the shaped ones the engine benchmark uses
// (a smooth source, so the colour engines' averaging runs too).
#include "support/digest.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "api/lifecycle.h"
#include "cmht/cmht.h"
#include "halftone/engines/engines.h"
#include "support/fake_platform.h"
#include "support/prepared_instance.h"
#include "support/random_tables.h"
#include "support/shaped_tables.h"

namespace cmht {
namespace {

using test::EngineShape;
using test::kEngineShapes;

constexpr uint32_t kWidth = 203;  // not a multiple of any byte's dots

// The schedule: {row, start, count}; firstDot runs through 0 to 7 (masked to
// the engine's dots per byte) from band to band.
struct BandAt {
  uint32_t row, start, count;
};
constexpr BandAt kSchedule[] = {
    {0, 0, kWidth},                                        // whole row
    {1, 0, 37},     {1, 37, 83},  {1, 120, kWidth - 120},  // touching bands
    {2, 5, 55},     {2, 64, 86},  {2, 150, 0},
    {2, 152, 40},  // gaps, empty band
    {3, 20, 100},   {3, 90, 60},  {3, 10, 5},
    {3, 199, 4},     // overlap, before
    {5, 0, kWidth},  // skipped row
    {4, 30, 150},    // earlier row
    {5, 1, 201},    {6, 60, 143}, {7, 0, 1},
    {7, 1, 202},  // line's end
    {8, 0, 64},     {8, 64, 64},  {8, 128, 75},
    {9, 3, 190},    {9, 193, 10},
};

// Tables of random values in the negotiation's ranges (as the random-band
// test draws them), on a 32 x 7 matrix.
void FillRandomTables(HalftoneInstance* ht, std::mt19937& random) {
  test::FillRandomLevels(ht, random, test::GridIndexDraw::kInRange);
  test::FillRandomMatrix(ht, random, 32, 7);
}

// Runs the schedule on one prepared instance and digests what it writes.
uint64_t RunSchedule(HalftoneInstance* ht, bool smooth, std::mt19937& random) {
  const bool colour = ht->print.colourFlag != 0;
  const uint32_t pixelBytes = colour ? 4 : 1;
  const EngineKind kind = ChooseEngine(*ht);
  const bool oneBit = kind == EngineKind::kBinaryEngine ||
                      kind == EngineKind::kBinaryEngineDouble;
  const uint32_t perByte = oneBit ? 8 : 4;
  const int planes = colour ? 4 : 1;
  constexpr uint64_t kStride = 64;  // bytes per output plane
  test::Digest digest;
  std::vector<uint8_t> src(2 * kWidth * pixelBytes);
  uint32_t lastRow = ~0u;
  uint32_t band = 0;
  for (const BandAt& b : kSchedule) {
    if (b.row != lastRow) {
      // A new row: new source values.
      for (size_t i = 0; i < src.size(); ++i) {
        const uint32_t col = static_cast<uint32_t>(i / pixelBytes);
        const uint32_t c = static_cast<uint32_t>(i % pixelBytes);
        src[i] =
            smooth
                ? static_cast<uint8_t>(col + 37 * c + 11 * b.row + random() % 5)
                : static_cast<uint8_t>(random());
      }
      lastRow = b.row;
    }
    const uint32_t firstDot = band++ % perByte;
    std::vector<uint8_t> out(planes * kStride);
    for (uint8_t& o : out) o = static_cast<uint8_t>(random());
    EXPECT_EQ(Halftone(ht, src.data(), out.data(), kStride, firstDot, b.count,
                       b.start, 0, b.row, 0, 0),
              ResultOk);
    for (uint8_t o : out) digest.Mix(o);
    for (int p = 0; p < planes; ++p) {
      const int32_t* line = test::Line(ht, p);
      for (int c = -32; c < static_cast<int>(kWidth) + 32; ++c) {
        digest.Mix32(line[c]);
      }
    }
  }
  return digest.hash;
}

// One digest per engine and table set, over the four repeats.
uint64_t EngineDigest(const EngineShape& s, bool shaped) {
  test::Digest digest;
  for (int32_t repeat : {-1, 0, 1, 2}) {
    std::mt19937 random(1000 + repeat);
    HalftoneInstance* ht =
        test::NewPreparedInstance(test::ShapeOf(s, kWidth, repeat));
    EXPECT_NE(ht, nullptr);
    if (ht == nullptr) return 0;
    if (shaped) {
      test::FillShapedTables(ht);
    } else {
      FillRandomTables(ht, random);
    }
    const uint64_t h = RunSchedule(ht, shaped, random);
    digest.Mix64(h);
    EXPECT_EQ(cmht::DeleteHalftone(ht), 0u);
  }
  return digest.hash;
}

struct Golden {
  uint64_t random;  // random tables and source
  uint64_t shaped;  // the benchmark's tables, a smooth source
};

// Taken from the engines before any speed work.
constexpr Golden kGolden[] = {
    {0xb038a1966ff618e2, 0xb5223bfbf23ad2cc},  // ToneEngineDouble
    {0xc3b88051793e7e65, 0xef5d545209a93308},  // BinaryEngineDouble
    {0x184ae8debf7bc8c4, 0xbee4a4dab424ed48},  // BinaryEngine
    {0x82cc97509bc07e7a, 0x1d420f371e47b64f},  // ToneEngineQuad
    {0xed27ce8fcc8c34b3, 0xa98ca1749b8d3290},  // JitterEngine
    {0x2a87190077837ad1, 0x9399f4a1ee0bcf99},  // JitterEngineTall
    {0xb6578f5dcb378695, 0x4d823cccb0d47ac5},  // ColourEngineSquare
    {0xcf8e93b12cec1194, 0xc864d6e1041f72d4},  // ColourEngine180
    {0x43631cd5f6079d32, 0x8f886ae31f5b83e0},  // ColourEngineDouble
};

TEST(EngineDigest, DotsAndErrorLinesStayExactlyTheSame) {
  test::FakePlatformScope scope;
  for (size_t e = 0; e < std::size(kEngineShapes); ++e) {
    const uint64_t random = EngineDigest(kEngineShapes[e], false);
    const uint64_t shaped = EngineDigest(kEngineShapes[e], true);
    EXPECT_EQ(random, kGolden[e].random)
        << kEngineShapes[e].name << " random tables: 0x" << std::hex << random;
    EXPECT_EQ(shaped, kGolden[e].shaped)
        << kEngineShapes[e].name << " shaped tables: 0x" << std::hex << shaped;
  }
  EXPECT_EQ(scope.leakedBlocks(), 0);
}

}  // namespace
}  // namespace cmht
