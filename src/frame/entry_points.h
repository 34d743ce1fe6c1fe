// The work behind the exported functions that the subsystems supply. The
// frame declares them so that the exports stay in one place; colour matching
// and halftoning define them and never see each other.
#ifndef CMHT_FRAME_ENTRY_POINTS_H
#define CMHT_FRAME_ENTRY_POINTS_H

#include <cstdint>

#include "cmht/cmht.h"
#include "frame/byte_reader.h"

namespace cmht {

// One CmSetResource call (src/colour). resource wraps the caller's bytes;
// its data() is null when the caller passed a null pointer.
[[nodiscard]] uint32_t SetColourResource(CmInstance* instance,
                                         ByteReader& resource,
                                         uint32_t* nextResource) noexcept;

// Releases a calibration state that a negotiation left behind (its curve
// block, then the state) and clears the instance's pointer. Returns 0, or
// ResultReleaseFailed at the first release the platform refused (src/colour).
[[nodiscard]] uint32_t ReleaseCalibration(CmInstance* instance) noexcept;

// One HalftoneSetResource call (src/halftone/resources).
[[nodiscard]] uint32_t SetHalftoneResource(HalftoneInstance* instance,
                                           ByteReader& resource,
                                           uint32_t* nextResource) noexcept;

// One Halftone call, checks included (src/halftone/engines).
[[nodiscard]] uint32_t RunHalftone(HalftoneInstance* instance,
                                   const uint8_t* source, uint8_t* destination,
                                   uint64_t planeStride, uint32_t firstDot,
                                   uint32_t dotCount, uint32_t startColumn,
                                   uint32_t reserved1, uint32_t row,
                                   uint32_t mustBeZero,
                                   uint64_t reserved2) noexcept;

// The create and delete operations (src/frame).
[[nodiscard]] uint32_t NewCm(const AdjustmentBlock* adjust,
                             const PrintParams* print, uint32_t* firstResource,
                             CmInstance** instance) noexcept;
[[nodiscard]] uint32_t DeleteCm(CmInstance* instance) noexcept;
[[nodiscard]] uint32_t NewHalftone(const PrintParams* params,
                                   const LutRecord* lut, uintptr_t reserved,
                                   uint32_t* firstResource,
                                   HalftoneInstance** instance) noexcept;
[[nodiscard]] uint32_t DeleteHalftone(HalftoneInstance* instance) noexcept;

}  // namespace cmht

#endif
