// The colour-matching negotiation: one CmSetResource call per resource.
//
//   call  phase  resource handed in            number reported
//   1     1      colour directory (0)          the colour resource
//   2     2      colour resource               980, or 0xFFFFFFFF
//   3     3      channel map (980)             990
//   4     4      reference resource (990)      resourceBase + 900
//   5     5      calibration directory         the curve resource
//   6     6      curve resource                0xFFFFFFFF
//
// Each call advances the phase before its work, so a failed call has used
// its phase up. Once a call has completed the negotiation or failed, the
// instance answers every later call with ResultBadResource and leaves
// nextResource alone: it is then fit only for CmDelete.
#include "cmht/cmht.h"
#include "colour/calibration.h"
#include "colour/cm_instance.h"
#include "colour/colour_entry.h"
#include "colour/colour_resource.h"
#include "colour/compute/passes.h"
#include "colour/directory.h"

namespace cmht {
namespace {

// Byte layout of a colour entry: the table passes see four bytes with red,
// green and blue at 1, 2 and 3; afterwards the caller's pixel format.
void SetEntryLayout(CmInstance* cm, int16_t stride, int16_t red, int16_t green,
                    int16_t blue) {
  cm->entryStride = stride;
  cm->entryPosition[0] = red;
  cm->entryPosition[1] = green;
  cm->entryPosition[2] = blue;
}

void SetCallerEntryLayout(CmInstance* cm) {
  switch (cm->print.pixelFormat) {
    case 1:
      SetEntryLayout(cm, 3, 0, 1, 2);
      break;  // R, G, B
    case 2:
      SetEntryLayout(cm, 3, 2, 1, 0);
      break;  // B, G, R
    case 3:
      SetEntryLayout(cm, 4, 1, 2, 3);
      break;  // x, R, G, B
    case 7:
      SetEntryLayout(cm, 4, 0, 1, 2);
      break;  // R, G, B, x
    default:
      break;  // the computation layout stays
  }
}

// Call 1: choose the colour resource from the directory.
uint32_t TakeDirectory(CmInstance* cm, ByteReader& resource,
                       uint32_t* nextResource) {
  const int32_t n = SelectColourResource(cm, resource);
  *nextResource = static_cast<uint32_t>(n);
  cm->resourceBase = static_cast<uint32_t>((n / 1000) * 1000);
  if (n == 0) return ResultBadResource;  // no entry fits
  if (n < 0) return ResultNoMemory;      // reported as 0xFFFFFFFF
  return ResultOk;
}

// Call 2: read the colour resource, compute the table, start calibrating.
uint32_t TakeColourResource(CmInstance* cm, ByteReader& resource,
                            uint32_t* nextResource) {
  if (const uint32_t r = ReadColourResource(cm, resource); r != ResultOk)
    return r;

  SetEntryLayout(cm, 4, 1, 2, 3);
  if (cm->tableKind != 128) {
    if (cm->adjust.colourMode == 2) {
      if (const uint32_t r = CorrectHues(cm); r != ResultOk) return r;
    }
    if (const uint32_t r = AdjustTable(cm); r != ResultOk) return r;
  }
  const int32_t halftone = static_cast<int32_t>(cm->lut->halftoneResource);
  if (halftone >= 300 && halftone <= 399 && cm->print.subgroup < 2 &&
      cm->print.group == 3) {
    if (const uint32_t r = CorrectDensity(cm); r != ResultOk) return r;
  }
  BuildGrayRamp(cm);
  SetCallerEntryLayout(cm);

  uint32_t next = 0;
  if (const uint32_t r = StartCalibration(cm, &next); r != ResultOk) return r;
  if (next == CMHT_NO_RESOURCE) {
    (void)ReleaseCalibration(cm);  // nothing to calibrate
    cm->ended = 1;
  }
  *nextResource = next;
  return ResultOk;
}

// Calls 3 to 6: one step of the calibration chain each.
uint32_t TakeCalibrationResource(CmInstance* cm, ByteReader& resource,
                                 uint32_t* nextResource) {
  if (cm->calibration == nullptr) return ResultBadResource;
  const uint32_t r =
      ContinueCalibration(cm->calibration, resource, nextResource);
  if (r != ResultOk) {
    (void)ReleaseCalibration(cm);
    return r;
  }
  if (*nextResource != CMHT_NO_RESOURCE) return ResultOk;
  ApplyCalibration(cm->calibration, cm->lut);
  (void)ReleaseCalibration(cm);
  cm->ended = 1;
  return ResultOk;
}

}  // namespace

uint32_t SetColourResource(CmInstance* cm, ByteReader& resource,
                           uint32_t* nextResource) noexcept {
  if (cm->ended != 0) return ResultBadResource;
  const uint32_t phase = cm->phase;
  cm->phase = phase + 1;
  uint32_t result;
  if (phase == 1)
    result = TakeDirectory(cm, resource, nextResource);
  else if (phase == 2)
    result = TakeColourResource(cm, resource, nextResource);
  else
    result = TakeCalibrationResource(cm, resource, nextResource);
  if (result != ResultOk) cm->ended = 1;
  return result;
}

}  // namespace cmht
