// Halftone: the band checks and the choice of engine.
#include "frame/entry_points.h"
#include "frame/halftone_instance.h"

namespace cmht {

uint32_t RunHalftone(HalftoneInstance* instance, const uint8_t* /*source*/,
                     uint8_t* /*destination*/, uint64_t /*planeStride*/,
                     uint32_t /*firstDot*/, uint32_t dotCount,
                     uint32_t startColumn, uint32_t /*reserved1*/,
                     uint32_t /*row*/, uint32_t mustBeZero,
                     uint64_t /*reserved2*/) noexcept {
  if (uint64_t{startColumn} + dotCount > instance->print.lineWidth)
    return ResultBandTooLong;
  if (mustBeZero != 0) return ResultReservedFlag;
  return ResultUnsupported;
}

}  // namespace cmht
