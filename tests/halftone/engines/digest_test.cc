// The exact dots of every engine, pinned as digests: the output bytes after
// every band and the error lines (margins included) after every row, on a
// fixed schedule of bands that crosses rows (next row, skipped row, earlier
// row), splits rows at every kind of band edge (gaps, overlaps, bands of no
// dots, bands ending at the line's end), starts bands at every firstDot, and
// runs with pixelRepeat -1, 0, 1 and 2. Two sets of tables: random ones of
// the negotiation's ranges, and the shaped ones the engine benchmark uses
// (a smooth source, so the colour engines' averaging runs too).
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "api/lifecycle.h"
#include "cmht/cmht.h"
#include "halftone/engines/engines.h"
#include "halftone/engines/prepared_instance.h"
#include "halftone/engines/shaped_tables.h"
#include "support/fake_platform.h"

namespace cmht {
namespace {

using test::InstanceShape;

struct Shape {
  const char* name;
  uint32_t colourFlag, mode, x, y, kind;
};

constexpr Shape kShapes[] = {
    {"ToneEngineDouble", 0, 2, 720, 360, 2},
    {"BinaryEngineDouble", 0, 0, 720, 360, 2},
    {"BinaryEngine", 0, 0, 360, 360, 2},
    {"ToneEngineQuad", 0, 2, 1440, 360, 2},
    {"JitterEngine", 0, 2, 360, 360, 1},
    {"JitterEngineTall", 0, 2, 360, 720, 1},
    {"ColourEngineSquare", 1, 2, 360, 360, 0},
    {"ColourEngine180", 1, 18, 180, 180, 0},
    {"ColourEngineDouble", 1, 2, 720, 360, 0},
};

constexpr uint32_t kWidth = 203;  // not a multiple of any byte's dots

// The schedule: {row, start, count}; firstDot runs through 0 to 7 (masked to
// the engine's dots per byte) from band to band.
struct BandAt {
  uint32_t row, start, count;
};
constexpr BandAt kSchedule[] = {
    {0, 0, kWidth},                                          // whole row
    {1, 0, 37}, {1, 37, 83}, {1, 120, kWidth - 120},         // touching bands
    {2, 5, 55}, {2, 64, 86}, {2, 150, 0}, {2, 152, 40},      // gaps, empty band
    {3, 20, 100}, {3, 90, 60}, {3, 10, 5}, {3, 199, 4},      // overlap, before
    {5, 0, kWidth},                                          // skipped row
    {4, 30, 150},                                            // earlier row
    {5, 1, 201}, {6, 60, 143}, {7, 0, 1}, {7, 1, 202},       // line's end
    {8, 0, 64}, {8, 64, 64}, {8, 128, 75},
    {9, 3, 190}, {9, 193, 10},
};

// Tables of random values in the negotiation's ranges (as the random-band
// test draws them), on a matrix of the given width.
void FillRandomTables(HalftoneInstance* ht, std::mt19937& random) {
  auto any = [&](uint32_t n) { return static_cast<uint32_t>(random() % n); };
  for (int k = 0; k < 256; ++k) {
    ht->dotTotals[k] = {any(256), any(70000)};
    ht->dotBounds[k] = {any(70000), any(70000)};
    ht->thresholdCurve[k] = static_cast<int16_t>(random());
  }
  uint32_t* tone = test::ToneTable(ht);
  for (int i = 0; i < 512; ++i) tone[i] = random();
  if (ht->ratioKind == 1) {
    uint16_t* curve = test::JitterCurve(ht);
    const uint32_t window = 1 + any(64);
    curve[0] = static_cast<uint16_t>(window);
    for (uint32_t w = 1; w < window + 256; ++w) {
      curve[w] = static_cast<uint16_t>(any(256));
    }
  }
  if (ht->print.colourFlag != 0) {
    uint8_t* grid = test::ColourGrid(ht);
    for (int i = 0; i < 4 * 32768; ++i) grid[i] = static_cast<uint8_t>(random());
    uint8_t* index = test::GridIndex(ht);
    for (int i = 0; i < 256; ++i) {
      index[2 * i] = static_cast<uint8_t>(any(32));
      index[2 * i + 1] = static_cast<uint8_t>(index[2 * i] == 31 ? 255 : any(256));
    }
  }
  ht->matrixWidth = 32;
  ht->matrixHeight = 7;
  ht->matrixCells = 32 * 7;
  uint16_t* matrix = test::Matrix(ht);
  for (uint32_t i = 0; i < 32 * 7; ++i) {
    matrix[i] = static_cast<uint16_t>(any(ht->matrixCells + 16));
  }
}

void FillShapedTables(HalftoneInstance* ht) {
  test::FillMatrix(ht);
  test::FillLevels(ht, ht->print.colourFlag != 0);
  if (ht->print.colourFlag != 0) {
    test::FillColourGrid(ht);
  } else if (ht->ratioKind == 1) {
    test::FillJitterCurve(ht);
  } else {
    test::FillToneTable(ht);
  }
}

struct Digest {
  uint64_t hash = 0xCBF29CE484222325ull;  // FNV-1a
  void Mix(uint8_t b) { hash = (hash ^ b) * 0x100000001B3ull; }
  void Mix32(int32_t v) {
    for (int k = 0; k < 4; ++k) Mix(static_cast<uint8_t>(v >> (8 * k)));
  }
};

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
  Digest digest;
  std::vector<uint8_t> src(2 * kWidth * pixelBytes);
  uint32_t lastRow = ~0u;
  uint32_t band = 0;
  for (const BandAt& b : kSchedule) {
    if (b.row != lastRow) {
      // A new row: new source values.
      for (size_t i = 0; i < src.size(); ++i) {
        const uint32_t col = static_cast<uint32_t>(i / pixelBytes);
        const uint32_t c = static_cast<uint32_t>(i % pixelBytes);
        src[i] = smooth ? static_cast<uint8_t>(col + 37 * c + 11 * b.row +
                                               random() % 5)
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
uint64_t EngineDigest(const Shape& s, bool shaped) {
  Digest digest;
  for (int32_t repeat : {-1, 0, 1, 2}) {
    std::mt19937 random(1000 + repeat);
    InstanceShape shape;
    shape.colourFlag = s.colourFlag;
    shape.halftoneMode = s.mode;
    shape.xResolution = s.x;
    shape.yResolution = s.y;
    shape.ratioKind = s.kind;
    shape.pixelRepeat = repeat;
    shape.lineWidth = kWidth;
    HalftoneInstance* ht = test::NewPreparedInstance(shape);
    EXPECT_NE(ht, nullptr);
    if (ht == nullptr) return 0;
    if (shaped) {
      FillShapedTables(ht);
    } else {
      FillRandomTables(ht, random);
    }
    const uint64_t h = RunSchedule(ht, shaped, random);
    for (int k = 0; k < 8; ++k) digest.Mix(static_cast<uint8_t>(h >> (8 * k)));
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
  for (size_t e = 0; e < std::size(kShapes); ++e) {
    const uint64_t random = EngineDigest(kShapes[e], false);
    const uint64_t shaped = EngineDigest(kShapes[e], true);
    EXPECT_EQ(random, kGolden[e].random)
        << kShapes[e].name << " random tables: 0x" << std::hex << random;
    EXPECT_EQ(shaped, kGolden[e].shaped)
        << kShapes[e].name << " shaped tables: 0x" << std::hex << shaped;
  }
  EXPECT_EQ(scope.leakedBlocks(), 0);
}

}  // namespace
}  // namespace cmht
