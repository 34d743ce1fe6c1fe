// The create and delete operations behind the exported functions.
#ifndef CMHT_API_LIFECYCLE_H
#define CMHT_API_LIFECYCLE_H

#include <cstdint>

#include "cmht/cmht.h"

namespace cmht {

// *firstResource is written even when the call fails, so it must be a valid pointer.
[[nodiscard]] uint32_t NewCm(const AdjustmentBlock* adjust,
                             const PrintParams* print, uint32_t* firstResource,
                             CmInstance** instance) noexcept;
// Takes null as success; otherwise the instance must come from NewCm.
[[nodiscard]] uint32_t DeleteCm(CmInstance* instance) noexcept;
// A non-zero reserved or a null params or lut returns before *firstResource is written.
[[nodiscard]] uint32_t NewHalftone(const PrintParams* params,
                                   const LutRecord* lut, uintptr_t reserved,
                                   uint32_t* firstResource,
                                   HalftoneInstance** instance) noexcept;
[[nodiscard]] uint32_t DeleteHalftone(HalftoneInstance* instance) noexcept;

}  // namespace cmht

#endif
