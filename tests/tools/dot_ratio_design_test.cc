#include "author/dot_ratio_design.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace cmht::tools {
namespace {

const DropDescription kDescriptions[] = {
    {{0.25, 0.5, 1.0}, 0.6, 0.8},
    {{1.0, 2.2, 4.0}, 0.5, 0.8},
    {{1.0, 3.0, 10.0}, 1.0, 1.0},
    {{2.0, 3.0, 4.0}, 0.3, 0.9},
};

TEST(DotRatios, TriplesAreSmoothMonotoneAndWithinBounds) {
  for (const DropDescription& d : kDescriptions) {
    ASSERT_EQ(CheckDropDescription(d), "");
    const DotRatioTable t = DesignDotRatios(d);
    const double v1 = d.volumes[0] / d.volumes[2], v2 = d.volumes[1] / d.volumes[2];
    EXPECT_EQ(t.triples[0], (std::array<uint8_t, 3>{0, 0, 0}));
    EXPECT_EQ(t.triples[255], (std::array<uint8_t, 3>{0, 0, 255}));
    double lastInk = -1;
    for (int level = 0; level < 256; ++level) {
      const auto& s = t.triples[level];
      ASSERT_LE(s[0] + s[1] + s[2], 255) << level;
      const double ink = (s[0] * v1 + s[1] * v2 + s[2]) / 255.0;
      // Ink follows the level (within rounding) and never falls.
      EXPECT_NEAR(ink, level / 255.0, 1.5 / 255) << level;
      EXPECT_GE(ink, lastInk - 1e-9) << level;
      lastInk = ink;
      if (level > 0) {
        const auto& p = t.triples[level - 1];
        EXPECT_GE(s[2], p[2]) << "large drops never recede, level " << level;
        for (int c = 0; c < 3; ++c)
          EXPECT_LE(std::abs(s[c] - p[c]), 12) << "share " << c << " jumps at level " << level;
      }
    }
  }
}

TEST(DotRatios, LevelPairsCarryTheInkAndTheLargeDrops) {
  const DropDescription d = kDescriptions[1];
  const DotRatioTable t = DesignDotRatios(d);
  uint32_t last = 0;
  for (int level = 0; level < 256; ++level) {
    const uint32_t sum = uint32_t{t.pairA[level]} + t.pairB[level];
    ASSERT_LE(sum, 65535u);
    EXPECT_GE(sum, last) << level;
    last = sum;
    EXPECT_NEAR(t.pairB[level], t.triples[level][2] * 65535.0 / 255, 1) << level;
  }
  EXPECT_EQ(uint32_t{t.pairA[255]} + t.pairB[255], 65535u);
  EXPECT_EQ(t.pairA[0] + t.pairB[0], 0);
}

TEST(DotRatios, RejectsDescriptionsWithoutAnOrder) {
  EXPECT_NE(CheckDropDescription({{1, 1, 2}, 0.5, 0.8}), "");
  EXPECT_NE(CheckDropDescription({{1, 2, 4}, 0.0, 0.8}), "");
  // Small drops at their peak would carry more ink than middle drops.
  EXPECT_NE(CheckDropDescription({{1.9, 2, 4}, 1.0, 0.5}), "");
}

}  // namespace
}  // namespace cmht::tools
