#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "colour/compute/adjustment_curves.h"

namespace cmht {
namespace {

using Rgb = std::array<int, 3>;

AdjustmentState IdentityState(int32_t saturation) {
  AdjustmentState s{};
  s.saturation = saturation;
  for (int c = 0; c < 3; ++c) {
    for (int32_t i = 0; i < 256; ++i) s.curves[c][i] = i;
  }
  return s;
}

Rgb Apply(const AdjustmentState& s, Rgb in) {
  uint8_t entry[4] = {0x77, static_cast<uint8_t>(in[0]), static_cast<uint8_t>(in[1]),
                      static_cast<uint8_t>(in[2])};
  ApplyAdjustment(s, entry, 1);
  EXPECT_EQ(entry[0], 0x77);
  return {entry[1], entry[2], entry[3]};
}

TEST(ApplyAdjustmentTest, Saturation) {
  struct Case {
    const char* name;
    int32_t saturation;
    Rgb in, out;
  };
  const Case cases[] = {
      {"blue lowest, factor 140, red limited", 50, {200, 100, 50}, {255, 120, 50}},
      {"red lowest, factor 50", -50, {50, 100, 200}, {50, 75, 125}},
      {"green lowest", 20, {200, 50, 100}, {230, 50, 110}},
      {"blue lowest, four fifths of -50", -50, {200, 100, 50}, {140, 80, 50}},
      {"four fifths truncate toward zero", -33, {200, 100, 50}, {161, 87, 50}},
      {"gray is left alone", 50, {100, 100, 100}, {100, 100, 100}},
      {"red and green tie: red is lowest", 50, {100, 100, 200}, {100, 100, 250}},
      {"blue ties the lower of red and green", 50, {100, 150, 100}, {100, 175, 100}},
      {"no saturation", 0, {200, 100, 50}, {200, 100, 50}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Apply(IdentityState(c.saturation), c.in), c.out) << c.name;
  }
}

TEST(ApplyAdjustmentTest, CurvesAfterSaturation) {
  AdjustmentState s = IdentityState(50);
  for (int32_t i = 0; i < 256; ++i) {
    s.curves[0][i] = 255 - i;
    s.curves[1][i] = i / 2;
  }
  EXPECT_EQ(Apply(s, {200, 100, 50}), (Rgb{0, 60, 50}));
  // Entries are 4 bytes apart; only count of them change.
  uint8_t entries[12] = {0, 10, 20, 30, 0, 40, 50, 60, 0, 1, 2, 3};
  ApplyAdjustment(IdentityState(0), entries, 0);
  s.saturation = 0;
  ApplyAdjustment(s, entries + 4, 1);
  const uint8_t expected[12] = {0, 10, 20, 30, 0, 215, 25, 60, 0, 1, 2, 3};
  for (int b = 0; b < 12; ++b) EXPECT_EQ(entries[b], expected[b]) << b;
}

}  // namespace
}  // namespace cmht
