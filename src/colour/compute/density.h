// The density divisor shared by the density correction and the gray-axis
// density gain of the colour resource.
#ifndef CMHT_COLOUR_COMPUTE_DENSITY_H
#define CMHT_COLOUR_COMPUTE_DENSITY_H

#include <cstdint>

namespace cmht {

// The density percentage for output level v (0..255), running along a
// parabola from low at level 0 to high at level 255, scaled so that 100
// percent gives 255:
//   ((((255 - v)^2 x (low - high) + 1) / 255) + high x 255) / 100,
// each division truncating toward zero. Worked in 64 bits: for percentages
// of 1 to 32767 every intermediate fits 32 bits and the result is the same;
// for other i16 percentages nothing overflows. May be 0 or negative for
// percentages near or below 0.
constexpr int64_t DensityDivisor(int32_t v, int32_t low, int32_t high) {
  const int64_t d = 255 - int64_t{v};
  return ((d * d * (int64_t{low} - high) + 1) / 255 + int64_t{high} * 255) /
         100;
}

// Level v divided by the divisor's share of 255, rounded to nearest with
// halves up: (divisor / 2 + 255 v) / divisor. A result above 255 is stored
// as 255 and one below 0 as 0 (percentages below 100 push it past full
// ink; negative ones below 0). divisor must not be 0.
constexpr uint8_t DensityCorrected(int32_t v, int64_t divisor) {
  const int64_t corrected = (divisor / 2 + 255 * int64_t{v}) / divisor;
  return static_cast<uint8_t>(corrected < 0     ? 0
                              : corrected > 255 ? 255
                                                : corrected);
}

}  // namespace cmht

#endif
