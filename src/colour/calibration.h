// The calibration chain: channel map, reference resource, calibration
// directory and curve resource, then one curve per table channel.
#ifndef CMHT_COLOUR_CALIBRATION_H
#define CMHT_COLOUR_CALIBRATION_H

#include <cstdint>

#include "cmht/cmht.h"
#include "frame/byte_reader.h"

struct CmInstance;

namespace cmht {

struct CalibrationState;

// Creates the state and decides whether the chain runs: writes 980 to
// nextResource when it does, 0xFFFFFFFF when there is nothing to calibrate.
// Returns 0 or ResultNoMemory.
[[nodiscard]] uint32_t StartCalibration(CmInstance* instance,
                                        uint32_t* nextResource) noexcept;

// One step of the chain on the resource asked for last. Returns 0,
// ResultBadResource or ResultNoMemory.
[[nodiscard]] uint32_t ContinueCalibration(CalibrationState* state,
                                           ByteReader& resource,
                                           uint32_t* nextResource) noexcept;

// Passes every value of the table through its channel's curve.
void ApplyCalibration(const CalibrationState* state, LutRecord* lut) noexcept;

}  // namespace cmht

#endif
