// The calibration chain.
#include "colour/calibration.h"

#include "frame/cm_instance.h"
#include "frame/entry_points.h"

namespace cmht {

uint32_t StartCalibration(CmInstance* /*instance*/,
                          uint32_t* nextResource) noexcept {
  *nextResource = CMHT_NO_RESOURCE;
  return ResultOk;
}

uint32_t ContinueCalibration(CalibrationState* /*state*/,
                             ByteReader& /*resource*/,
                             uint32_t* /*nextResource*/) noexcept {
  return ResultBadResource;
}

void ApplyCalibration(const CalibrationState* /*state*/,
                      LutRecord* /*lut*/) noexcept {}

uint32_t ReleaseCalibration(CmInstance* /*instance*/) noexcept {
  return ResultOk;
}

}  // namespace cmht
