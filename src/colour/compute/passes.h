// The passes that rebuild the lookup table, run by the colour negotiation in
// the fixed order hue correction, adjustment, density correction, gray ramp.
// Each pass that rebuilds the table fills a new block completely and only
// then releases the old one.
#ifndef CMHT_COLOUR_COMPUTE_PASSES_H
#define CMHT_COLOUR_COMPUTE_PASSES_H

#include <cstdint>

struct CmInstance;

namespace cmht {

// The resource's ink reductions, hue turns, gray component curve and
// gray-axis outputs. Returns 0 or ResultNoMemory.
[[nodiscard]] uint32_t CorrectHues(CmInstance* instance) noexcept;

// The caller's brightness, contrast, saturation, gamma, offsets and curves,
// and the resource's saturation boost. Returns 0, ResultNoMemory,
// ResultBadParameter or ResultBadValue.
[[nodiscard]] uint32_t AdjustTable(CmInstance* instance) noexcept;

// Rescales every output level by the resource's two density percentages.
// Returns 0, or ResultBadResource for a divisor of 0.
[[nodiscard]] uint32_t CorrectDensity(CmInstance* instance) noexcept;

// Fills the record's gray ramp from the table.
void BuildGrayRamp(CmInstance* instance) noexcept;

}  // namespace cmht

#endif
