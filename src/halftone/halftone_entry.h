// What halftoning supplies to the exported functions above it.
#ifndef CMHT_HALFTONE_HALFTONE_ENTRY_H
#define CMHT_HALFTONE_HALFTONE_ENTRY_H

#include <cstdint>

#include "base/byte_reader.h"
#include "cmht/cmht.h"

namespace cmht {

// One HalftoneSetResource call (halftone/resources).
[[nodiscard]] uint32_t SetHalftoneResource(HalftoneInstance* instance,
                                           ByteReader& resource,
                                           uint32_t* nextResource) noexcept;

// One Halftone call, checks included (halftone/engines).
[[nodiscard]] uint32_t RunHalftone(HalftoneInstance* instance,
                                   const uint8_t* source, uint8_t* destination,
                                   uint64_t planeStride, uint32_t firstDot,
                                   uint32_t dotCount, uint32_t startColumn,
                                   uint32_t reserved1, uint32_t row,
                                   uint32_t mustBeZero,
                                   uint64_t reserved2) noexcept;

}  // namespace cmht

#endif
