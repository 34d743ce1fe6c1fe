// ColourEngineDouble decides its planes one after the other over chunks of
// columns. Held here against the step that decides all four planes at every
// dot (ColourStep on the double kernels, the engine's former form) on bands
// long enough to cross chunks: the same output bytes and error lines.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "api/lifecycle.h"
#include "halftone/engines/band_frame.h"
#include "halftone/engines/colour_step.h"
#include "halftone/engines/engines.h"
#include "halftone/engines/jitter_step.h"
#include "support/fake_platform.h"
#include "support/prepared_instance.h"
#include "support/random_tables.h"
#include "support/shaped_tables.h"

namespace cmht {
namespace {

using DotByDot = ColourStep<DiffuseEveryPlane<DoubleKernels>>;

constexpr uint32_t kWidth = 1100;

// {row, start, count}: whole rows, bands that end on and just past a chunk
// of 256 columns, and one that starts inside a row.
struct BandAt {
  uint32_t row, start, count;
};
constexpr BandAt kBands[] = {
    {0, 0, kWidth}, {1, 0, 256},    {1, 256, 257}, {1, 513, 587},
    {2, 7, 1000},   {3, 0, kWidth}, {4, 300, 800},
};

HalftoneInstance* NewDouble(int32_t repeat, bool shaped) {
  const test::EngineShape& shape = test::kEngineShapes[8];
  EXPECT_STREQ(shape.name, "ColourEngineDouble");
  HalftoneInstance* ht =
      test::NewPreparedInstance(test::ShapeOf(shape, kWidth, repeat));
  if (ht == nullptr) return nullptr;
  std::mt19937 random(77 + repeat);
  if (shaped) {
    test::FillShapedTables(ht);
  } else {
    test::FillRandomLevels(ht, random, test::GridIndexDraw::kInRange);
    test::FillRandomMatrix(ht, random, 256, 9);
  }
  return ht;
}

TEST(ColourEngineDouble, LongBandsGiveTheDotByDotStepsDots) {
  test::FakePlatformScope scope;
  for (const bool shaped : {false, true}) {
    for (const int32_t repeat : {-1, 0, 1, 2}) {
      SCOPED_TRACE(testing::Message()
                   << "shaped " << shaped << ", repeat " << repeat);
      HalftoneInstance* engine = NewDouble(repeat, shaped);
      HalftoneInstance* byDot = NewDouble(repeat, shaped);
      ASSERT_NE(engine, nullptr);
      ASSERT_NE(byDot, nullptr);
      std::mt19937 random(5);
      std::vector<uint8_t> src(4 * kWidth);
      constexpr uint64_t kStride = kWidth / 4 + 2;
      uint32_t firstDot = 0;
      for (const BandAt& b : kBands) {
        // A smooth source with noise (runs of averaged pixels, white and
        // light colorants), or a random one.
        for (size_t i = 0; i < src.size(); ++i) {
          const auto col = static_cast<uint32_t>(i / 4);
          src[i] =
              shaped
                  ? static_cast<uint8_t>(col / 3 + 61 * (i % 4) + random() % 7)
                  : static_cast<uint8_t>(random());
        }
        std::vector<uint8_t> out(4 * kStride, 0xA5), expected = out;
        const Band band{src.data(), out.data(), kStride, firstDot, b.count,
                        b.start,    0,          b.row,   0,        0};
        Band reference = band;
        reference.destination = expected.data();
        firstDot = (firstDot + 1) % 4;
        EXPECT_EQ(ColourEngineDouble(*engine, band), 0u);
        EXPECT_EQ(RunBand<DotByDot>(*byDot, reference), 0u);
        EXPECT_EQ(out, expected)
            << "band at row " << b.row << ", column " << b.start;
        for (int p = 0; p < 4; ++p) {
          EXPECT_EQ(
              std::memcmp(test::Line(engine, p) - 32, test::Line(byDot, p) - 32,
                          (kWidth + 64) * sizeof(int32_t)),
              0)
              << "line " << p << " after the band at row " << b.row;
        }
      }
      EXPECT_EQ(cmht::DeleteHalftone(engine), 0u);
      EXPECT_EQ(cmht::DeleteHalftone(byDot), 0u);
    }
  }
}

}  // namespace
}  // namespace cmht
