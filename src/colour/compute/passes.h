// The passes that rebuild the lookup table, run by the colour negotiation in
// the fixed order hue correction, adjustment, density correction, gray ramp.
// Each pass that rebuilds the table fills a new block completely and only
// then releases the old one.
#ifndef CMHT_COLOUR_COMPUTE_PASSES_H
#define CMHT_COLOUR_COMPUTE_PASSES_H

#include <cstdint>

#include "cmht/cmht.h"

struct CmInstance;

namespace cmht {

// The resource's ink reductions, hue turns, gray component curve and
// gray-axis outputs. Returns 0 or ResultNoMemory.
[[nodiscard]] uint32_t CorrectHues(CmInstance* instance) noexcept;

// Corrects one 4-byte colour entry (red, green, blue at bytes 1, 2, 3) in
// place with the instance's gray component curve (table kind 51), primary
// and secondary reductions and hue shifts. The step of CorrectHues for one
// grid colour.
void CorrectColourEntry(const CmInstance& instance, uint8_t* entry) noexcept;

// The caller's brightness, contrast, saturation, gamma, offsets and curves,
// and the resource's saturation boost. Returns 0, ResultNoMemory,
// ResultBadParameter or ResultBadValue.
[[nodiscard]] uint32_t AdjustTable(CmInstance* instance) noexcept;

// The grid size n of a table that the rebuilding passes can walk: three
// inputs with n points on each axis, 2 <= n <= 36, at least one channel and
// a table block. 0 for any other record (the passes then refuse it with
// ResultBadResource; a colour resource that passed its reader never gives
// one).
uint32_t CubeGridPoints(const LutRecord& lut) noexcept;

// The colour entries the rebuilding passes read the table at: four bytes
// each (unused, red, green, blue), at most one grid row (CMHT_AXIS_POINTS)
// of them.
inline constexpr uint32_t kEntryBytes = 4;

// Fills entries with the n grid colours of row (i, j): red and green from
// grid points i and j, blue running over the grid.
void FillGridRow(const LutRecord& lut, uint32_t i, uint32_t j, uint32_t n,
                 uint8_t* entries) noexcept;

// Rescales every output level by the resource's two density percentages.
// Returns 0, or ResultBadResource for a divisor of 0.
[[nodiscard]] uint32_t CorrectDensity(CmInstance* instance) noexcept;

// Fills the record's gray ramp from the table.
void BuildGrayRamp(CmInstance* instance) noexcept;

}  // namespace cmht

#endif
