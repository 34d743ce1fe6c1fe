// The colour-matching instance. Allocated zero-filled by CmNew, so every
// field that creation does not set starts at 0; opaque to callers.
#ifndef CMHT_COLOUR_CM_INSTANCE_H
#define CMHT_COLOUR_CM_INSTANCE_H

#include <cstdint>

#include "cmht/cmht.h"

namespace cmht {
struct CalibrationState;  // the calibration chain's working record
}

struct CmInstance {
  void* self;              // the instance's own block
  AdjustmentBlock adjust;  // the caller's block, copied
  PrintParams print;       // the caller's block, copied (group 0 -> 1)
  uint32_t phase;          // CmSetResource phase: 1 after CmNew
  LutRecord* lut;          // the lookup-table record
  void* lutBlock;          // the same block, as its owner
  cmht::CalibrationState* calibration;  // live only while the chain runs
  uint8_t* grayAxisOutputs;  // gray-axis outputs of the colour resource
  void* grayAxisBlock;       // their owning block
  int16_t modeKey;           // matched with directory column 7
  uint16_t tableKind;        // 50, 51 or 128, from the colour resource
  uint16_t defaultModeKey;
  int16_t rampChannel;
  int16_t entryStride;       // bytes per colour entry
  int16_t entryPosition[3];  // byte positions of red, green, blue
  int16_t primaryReduction[3];
  int16_t secondaryReduction[3];
  int16_t hueShift[3];
  int16_t saturationBoost;
  int16_t directoryVersion;
  uint8_t grayComponentCurve[256];
  uint32_t resourceBase;  // colour resource number rounded to 1000s
  uint32_t colourResource;
  uint32_t halftoneResource;
  // Set once a CmSetResource call has completed or failed the negotiation:
  // every later call is refused.
  uint32_t ended;
};

#endif
