// Integer tetrahedral interpolation in the three-input lookup table.
#ifndef CMHT_COLOUR_COMPUTE_INTERPOLATE_H
#define CMHT_COLOUR_COMPUTE_INTERPOLATE_H

#include <cstdint>

struct CmInstance;

namespace cmht {

// Reads the table of the instance's LutRecord at count colour entries laid
// out as the instance's entryStride and entryPosition say, and writes
// count x channelCount output bytes. Allocates nothing; returns 0.
uint32_t InterpolateEntries(const CmInstance* instance, uint32_t count,
                            const uint8_t* entries, uint8_t* output) noexcept;

}  // namespace cmht

#endif
