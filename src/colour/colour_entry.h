// What colour matching supplies to the exported functions above it.
#ifndef CMHT_COLOUR_COLOUR_ENTRY_H
#define CMHT_COLOUR_COLOUR_ENTRY_H

#include <cstdint>

#include "base/byte_reader.h"
#include "cmht/cmht.h"

namespace cmht {

// One CmSetResource call. resource wraps the caller's bytes; its data() is
// null when the caller passed a null pointer.
[[nodiscard]] uint32_t SetColourResource(CmInstance* instance,
                                         ByteReader& resource,
                                         uint32_t* nextResource) noexcept;

// Releases a calibration state that a negotiation left behind (its curve
// block, then the state) and clears the instance's pointer. Returns 0, or
// ResultReleaseFailed at the first release the platform refused.
[[nodiscard]] uint32_t ReleaseCalibration(CmInstance* instance) noexcept;

}  // namespace cmht

#endif
