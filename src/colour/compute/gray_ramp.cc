// The gray ramp: for each gray level, the ramp channel's output that the
// finished table gives for that gray.
#include <cstddef>

#include "colour/cm_instance.h"
#include "colour/compute/interpolate.h"
#include "colour/compute/passes.h"

namespace cmht {
namespace {

// Three-input table: the gray v is the colour (v, v, v), read by
// interpolation. An entry of four bytes all v serves every entry layout of
// stride 3 or 4. Below white the no-ink level is kept for white alone:
// growing-toward-white outputs (kind 0) never read 255, ink amounts never 0.
void BuildThreeInputRamp(CmInstance* cm) {
  LutRecord& lut = *cm->lut;
  const uint32_t ramp = static_cast<uint32_t>(cm->rampChannel);
  uint8_t output[256];
  for (uint32_t v = 0; v < 256; ++v) {
    const uint8_t entry[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v),
                              static_cast<uint8_t>(v), static_cast<uint8_t>(v)};
    InterpolateEntries(cm, 1, entry, output);
    uint8_t value = output[ramp];
    if (v != 255) {
      if (lut.outputKind == 0 && value == 255) value = 254;
      if (lut.outputKind != 0 && value == 0) value = 1;
    }
    lut.grayRamp[v] = value;
  }
}

// Four-input table: the fourth input is an ink amount, v standing for gray
// 255 - v. With the first three inputs at 0 its grid points are the first
// points of the table; its levels are in axisGrid[2]. Linear between them,
// rounded down; no guard at the extremes.
void BuildFourInputRamp(CmInstance* cm) {
  LutRecord& lut = *cm->lut;
  const uint8_t* grid = lut.axisGrid[2];
  const uint32_t points = lut.axisPoints[3];
  const size_t channels = lut.channelCount;
  const size_t ramp = static_cast<size_t>(cm->rampChannel);
  uint32_t k = 1;
  for (uint32_t v = 0; v < 256; ++v) {
    while (k + 1 < points && v > grid[k]) ++k;
    const uint32_t width = grid[k] - grid[k - 1];
    const uint32_t f = v - grid[k - 1];
    const uint32_t lower = lut.table[(k - 1) * channels + ramp];
    const uint32_t upper = lut.table[k * channels + ramp];
    lut.grayRamp[255 - v] =
        static_cast<uint8_t>((lower * (width - f) + upper * f) / width);
  }
}

}  // namespace

void BuildGrayRamp(CmInstance* cm) noexcept {
  if (cm->lut->axisPoints[3] == 1)
    BuildThreeInputRamp(cm);
  else
    BuildFourInputRamp(cm);
}

}  // namespace cmht
