// The gray axis of a freshly read colour table, rebuilt from the resource's
// gray data: run by the colour resource reader when the caller's modes keep
// the table's own gray axis out.
#ifndef CMHT_COLOUR_COMPUTE_GRAY_AXIS_H
#define CMHT_COLOUR_COMPUTE_GRAY_AXIS_H

#include <cstdint>

struct CmInstance;

namespace cmht {

// Three inputs: the ramp channel's values on the gray diagonal become the
// resource's gray values (lut.axisPoints[0] of them); every other channel
// there is 0. With the density gain (output kind 3 or 4, colour) each value
// is divided by its density share. Returns 0, or ResultBadResource for a
// density divisor of 0 (the table is then unchanged).
[[nodiscard]] uint32_t RebuildThreeInputGrayAxis(CmInstance* instance,
                                                 const uint8_t* gray) noexcept;

// Four inputs: the last channel of the first lut.axisPoints[3] points (the
// first three inputs at 0, the fourth across its grid) goes through the
// inverse of the density curve f(j) = 255 j / A[j]; the other channels there
// become 0. Returns 0, or ResultBadResource for a density divisor of 0 (the
// table is then unchanged).
[[nodiscard]] uint32_t RebuildFourInputGrayAxis(CmInstance* instance) noexcept;

}  // namespace cmht

#endif  // CMHT_COLOUR_COMPUTE_GRAY_AXIS_H
