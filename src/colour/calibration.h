// The calibration chain: channel map, reference resource, calibration
// directory and curve resource, then one curve per table channel.
//
// The chain runs only when the caller's option list holds a calibration
// record (option 512): "CW:", a key byte, one value (30..70) per calibrated
// channel, then 0xFE 0xFF. From the difference between each ink's value and
// its reference the chain picks one 256-byte row of the curve resource per
// channel and finally passes every table value through its channel's curve.
#ifndef CMHT_COLOUR_CALIBRATION_H
#define CMHT_COLOUR_CALIBRATION_H

#include <cstdint>

#include "base/byte_reader.h"
#include "cmht/cmht.h"

struct CmInstance;

namespace cmht {

// At most this many channels are calibrated; a table that would need more
// is handed over uncalibrated.
constexpr uint32_t kMaxCalibratedChannels = 20;

// The working record of one chain, allocated zero-filled by
// StartCalibration and released by ReleaseCalibration (colour/colour_entry.h).
// C, the number of calibrated channels, is the table's channelCount, less 1
// when it is 8 or more (the last channel of such a table is never touched).
struct CalibrationState {
  void* self;              // the state's own block
  uint8_t* curveTable;     // C rows of 256 bytes: row k is table channel k's
  void* curveBlock;        // the block that holds curveTable
  AdjustmentBlock adjust;  // the instance's blocks when the chain started
  PrintParams print;
  uint32_t step;  // 0: not started; 1..4: the resource expected
  CmInstance* owner;
  uint8_t inkValues[kMaxCalibratedChannels];   // from the calibration record
  uint8_t channelMap[kMaxCalibratedChannels];  // ink i -> table channel
  uint32_t referenceMode;  // 2: fine rows 0..36; other: rows 0..20 in pairs
  uint8_t referenceValues[kMaxCalibratedChannels];
};

// Creates the state, points the instance's calibration at it, and decides
// whether the chain runs: writes 980 (the channel map) to nextResource when
// the option list holds a well-formed calibration record for at most 20
// channels, 0xFFFFFFFF otherwise. Either way the caller releases the state
// with ReleaseCalibration once the chain has ended. Returns 0, or
// ResultNoMemory with nothing allocated and calibration unchanged.
[[nodiscard]] uint32_t StartCalibration(CmInstance* instance,
                                        uint32_t* nextResource) noexcept;

// One step of the chain on the resource asked for last: the channel map
// (reports 990), the reference resource (reports resourceBase + 900), the
// calibration directory (reports the curve resource's number) and the curve
// resource (reports 0xFFFFFFFF). Returns 0, ResultBadResource (a resource
// that ends early, a channel map naming a channel the table lacks, a
// calibration directory with no fitting entry, a state that expects no
// resource) or ResultNoMemory (the directory's work area).
[[nodiscard]] uint32_t ContinueCalibration(CalibrationState* state,
                                           ByteReader& resource,
                                           uint32_t* nextResource) noexcept;

// Passes every value of the first C channels of every table point through
// its channel's curve. Cannot fail.
void ApplyCalibration(const CalibrationState* state, LutRecord* lut) noexcept;

}  // namespace cmht

#endif
