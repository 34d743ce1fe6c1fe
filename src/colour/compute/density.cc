// The density correction: every output level of the table divided by its
// density share, the two percentages of the colour resource at levels 0
// and 255 and a parabola between them.
#include "colour/compute/density.h"

#include <cstddef>

#include "cmht/cmht.h"
#include "colour/cm_instance.h"
#include "colour/compute/passes.h"

namespace cmht {

uint32_t CorrectDensity(CmInstance* cm) noexcept {
  LutRecord& lut = *cm->lut;
  // The first three axes' points: the whole of a three-input table.
  const size_t size = size_t{lut.axisPoints[0]} * lut.axisPoints[1] *
                      lut.axisPoints[2] * lut.channelCount;

  // Each byte is corrected on its own, so one table of 256 levels serves.
  // A divisor of 0 for a level that occurs fails the call before any byte
  // changes.
  int64_t divisor[256];
  for (int32_t v = 0; v < 256; ++v)
    divisor[v] = DensityDivisor(v, lut.densityLow, lut.densityHigh);
  bool present[256] = {};
  for (size_t i = 0; i < size; ++i) present[lut.table[i]] = true;
  uint8_t corrected[256];
  for (int32_t v = 0; v < 256; ++v) {
    if (!present[v]) continue;
    if (divisor[v] == 0) return ResultBadResource;
    corrected[v] = DensityCorrected(v, divisor[v]);
  }
  for (size_t i = 0; i < size; ++i) lut.table[i] = corrected[lut.table[i]];
  return ResultOk;
}

}  // namespace cmht
