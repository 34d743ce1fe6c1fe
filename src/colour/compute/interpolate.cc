// Integer tetrahedral interpolation of the lookup table.
#include "colour/compute/interpolate.h"

#include "frame/cm_instance.h"

namespace cmht {

uint32_t InterpolateEntries(const CmInstance* /*instance*/, uint32_t /*count*/,
                            const uint8_t* /*entries*/,
                            uint8_t* /*output*/) noexcept {
  return 0;
}

}  // namespace cmht
