#include "colour/compute/gray_axis.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "cmht/cmht.h"
#include "colour/cm_instance.h"
#include "colour/compute/density.h"

namespace cmht {

uint32_t RebuildThreeInputGrayAxis(CmInstance* cm,
                                   const uint8_t* gray) noexcept {
  LutRecord& lut = *cm->lut;
  const uint32_t p1 = lut.axisPoints[0];
  const uint32_t channels = lut.channelCount;

  const bool gain =
      (lut.outputKind == 3 || lut.outputKind == 4) && cm->print.colourFlag != 0;
  int64_t divisor[CMHT_AXIS_POINTS] = {};
  if (gain) {
    for (uint32_t i = 0; i < p1; ++i) {
      divisor[i] = DensityDivisor(gray[i], lut.densityLow, lut.densityHigh);
      if (divisor[i] == 0) return ResultBadResource;  // table unchanged
    }
  }

  const size_t diagonalStep = size_t{p1} * p1 + p1 + 1;  // points
  const uint32_t ramp = static_cast<uint32_t>(cm->rampChannel);
  for (uint32_t i = 0; i < p1; ++i) {
    uint8_t* point = lut.table + i * diagonalStep * channels;
    std::memset(point, 0, channels);
    point[ramp] = gain ? DensityCorrected(gray[i], divisor[i]) : gray[i];
  }
  return ResultOk;
}

// The one floating-point computation of the library: f and the inverse's
// linear pieces in double precision, truncated toward zero (this file is
// compiled without contraction into fused operations, so that it truncates
// alike everywhere).
uint32_t RebuildFourInputGrayAxis(CmInstance* cm) noexcept {
  LutRecord& lut = *cm->lut;
  const uint32_t channels = lut.channelCount;
  double forward[256];
  forward[0] = 0.0;
  for (int32_t j = 1; j < 256; ++j) {
    const int64_t a = DensityDivisor(j, lut.densityLow, lut.densityHigh);
    if (a == 0) return ResultBadResource;  // table unchanged
    forward[j] = static_cast<double>(j * 255) / static_cast<double>(a);
  }

  // One forward pass: j never moves back. While j < 255, prev < x <= cur,
  // so the quotient lies in [j - 1, j].
  uint8_t inverse[256];
  inverse[0] = 0;
  int32_t j = 0;
  double prev = 0.0;
  double cur = 0.0;
  for (int32_t x = 1; x < 256; ++x) {
    while (x > cur && j < 255) {
      prev = cur;
      ++j;
      cur = forward[j];
    }
    if (j == 255) {
      inverse[x] = 255;
    } else {
      const double level =
          ((cur - x) * (j - 1) + (x - prev) * j) / (cur - prev);
      inverse[x] = static_cast<uint8_t>(
          static_cast<int32_t>(std::clamp(level, 0.0, 255.0)));
    }
  }

  const uint32_t last = channels - 1;
  for (uint32_t p = 0; p < lut.axisPoints[3]; ++p) {
    uint8_t* point = lut.table + size_t{p} * channels;
    std::memset(point, 0, last);
    point[last] = inverse[point[last]];
  }
  return ResultOk;
}

}  // namespace cmht
