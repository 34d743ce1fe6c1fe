// The calibration chain.
#include "frame/cm_instance.h"
#include "frame/entry_points.h"

namespace cmht {

uint32_t ReleaseCalibration(CmInstance* /*instance*/) noexcept {
  return ResultOk;
}

}  // namespace cmht
