// Random tables and random bands through every engine: each call reads only
// the source it is given, writes only the output bytes of its dots, and
// (under the sanitizer build) stays free of undefined behaviour.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "api/lifecycle.h"
#include "cmht/cmht.h"
#include "halftone/engines/engines.h"
#include "support/digest.h"
#include "support/fake_platform.h"
#include "support/prepared_instance.h"
#include "support/random_tables.h"

namespace cmht {
namespace {

using test::EngineShape;
using test::kEngineShapes;

// Every table filled with values of the ranges the negotiation produces
// (levels 0 to 255, shares summing to 255 at most), bounds, curves, tone
// words and grid index of any value, on a matrix of a random shape.
void FillRandomTables(HalftoneInstance* ht, std::mt19937& random) {
  test::FillRandomLevels(ht, random, test::GridIndexDraw::kAnyBytes);
  const uint32_t widths[] = {1, 2, 8, 16, 24, 256};
  const uint32_t width = widths[random() % 6];
  const uint32_t height = 1 + static_cast<uint32_t>(random() % 256);
  test::FillRandomMatrix(ht, random, width, height);
}

TEST(RandomBands, ReadAndWriteOnlyTheirOwnBytes) {
  test::FakePlatformScope scope;
  std::mt19937 random(20261222);
  constexpr uint32_t kWidth = 300;
  constexpr uint8_t kGuard = 0x5C;
  const int32_t repeats[] = {-1, 0, 1, 2, -7, 0x7FFFFFFF};
  for (const EngineShape& s : kEngineShapes) {
    for (int32_t repeat : repeats) {
      HalftoneInstance* ht =
          test::NewPreparedInstance(test::ShapeOf(s, kWidth, repeat));
      ASSERT_NE(ht, nullptr);
      FillRandomTables(ht, random);
      const EngineKind kind = ChooseEngine(*ht);
      ASSERT_NE(kind, EngineKind::kNone);
      const bool oneBit = kind == EngineKind::kBinaryEngine ||
                          kind == EngineKind::kBinaryEngineDouble;
      const bool averages = kind == EngineKind::kJitterEngine ||
                            kind == EngineKind::kJitterEngineTall;
      const uint32_t perByte = oneBit ? 8 : 4;
      const uint32_t pixelBytes = s.colourFlag != 0 ? 4 : 1;
      const int planes = s.colourFlag != 0 ? 4 : 1;

      uint32_t row = 0;
      for (int call = 0; call < 40; ++call) {
        const uint32_t start = random() % (kWidth + 1);
        const uint32_t count = random() % (kWidth - start + 1);
        const uint32_t firstDot = random() % perByte;
        const uint32_t jump = random() % 4;
        row += jump == 3 ? 5 : jump;  // same, next, skipped rows
        // The source holds exactly what the band consumes.
        uint64_t pixels = count;
        if (repeat >= 0) {
          pixels = count == 0 ? 0 : (count - 1) / (uint64_t(repeat) + 1) + 1;
        }
        std::vector<uint8_t> src(pixels * pixelBytes *
                                     (averages && repeat == -1 ? 2 : 1) +
                                 (count == 0 ? 1 : 0));
        for (uint8_t& b : src) b = static_cast<uint8_t>(random());
        const uint64_t bytes = (firstDot + count + perByte - 1) / perByte;
        const uint64_t stride = bytes + 3;  // guard bytes behind each plane
        std::vector<uint8_t> out(planes * stride + 1, kGuard);
        ASSERT_EQ(Halftone(ht, src.data(), out.data(), stride, firstDot, count,
                           start, 0, row, 0, 0),
                  ResultOk);
        const uint64_t written = count == 0 && firstDot == 0 ? 0 : bytes;
        for (int p = 0; p < planes; ++p) {
          for (uint64_t i = written; i < stride; ++i) {
            ASSERT_EQ(out[p * stride + i], kGuard)
                << "plane " << p << " byte " << i;
          }
          // The dots ahead of firstDot survive.
          if (written > 0) {
            const uint32_t lead = firstDot * (oneBit ? 1 : 2);
            const uint32_t kept = ~(0xFFu >> lead) & 0xFF;
            EXPECT_EQ(out[p * stride] & kept, kGuard & kept);
          }
        }
      }
      ASSERT_EQ(cmht::DeleteHalftone(ht), 0u);
    }
  }
  EXPECT_EQ(scope.leakedBlocks(), 0);
}

// Output bytes and error lines of every engine over a few rows, pinned as
// hashes: any change to the arithmetic of an engine shows here.
TEST(RandomBands, GoldenHashes) {
  test::FakePlatformScope scope;
  constexpr uint32_t kWidth = 200;
  const uint64_t expected[] = {
      0x02bf9da8c871b559, 0x964c7c00c8f4f4d1, 0x2d0db50e82c6b41b,
      0x939ff7a20fa8a4a4, 0xb33b0c6f167f707a, 0x51b1cb75e26ce4cd,
      0x6ead68eb519404f8, 0x6a305aa6e5e3badb, 0x978bf2c4f5136db1,
  };
  int engine = 0;
  for (const EngineShape& s : kEngineShapes) {
    std::mt19937 random(7 + engine);
    // pixelRepeat -1, 0, 1 in turn
    HalftoneInstance* ht =
        test::NewPreparedInstance(test::ShapeOf(s, kWidth, engine % 3 - 1));
    ASSERT_NE(ht, nullptr);
    FillRandomTables(ht, random);
    const uint32_t pixelBytes = s.colourFlag != 0 ? 4 : 1;
    const uint32_t perByte = s.halftoneMode == 0 ? 8 : 4;  // binary engines
    std::vector<uint8_t> src(2 * kWidth * pixelBytes);
    std::vector<uint8_t> out(4 * 64);
    test::Digest digest;
    for (uint32_t row = 0; row < 8; ++row) {
      for (uint8_t& b : src) b = static_cast<uint8_t>(random());
      // Two bands: the second starts mid-byte.
      ASSERT_EQ(
          Halftone(ht, src.data(), out.data(), 64, 0, 90, 0, 0, row, 0, 0),
          ResultOk);
      ASSERT_EQ(
          Halftone(ht, src.data() + 90 * pixelBytes, out.data() + 90 / perByte,
                   64, 90 % perByte, 110, 90, 0, row, 0, 0),
          ResultOk);
      digest.Mix(out.data(), out.size());
    }
    for (int p = 0; p < (s.colourFlag != 0 ? 4 : 1); ++p) {
      const int32_t* line = test::Line(ht, p);
      for (int c = -32; c < static_cast<int>(kWidth) + 32; ++c) {
        digest.Mix32(line[c]);
      }
    }
    EXPECT_EQ(digest.hash, expected[engine])
        << s.name << ": 0x" << std::hex << digest.hash;
    ASSERT_EQ(cmht::DeleteHalftone(ht), 0u);
    ++engine;
  }
  EXPECT_EQ(scope.leakedBlocks(), 0);
}

}  // namespace
}  // namespace cmht
