// The halftone negotiation: one HalftoneSetResource call per resource.
#include "frame/entry_points.h"
#include "frame/halftone_instance.h"

namespace cmht {

uint32_t SetHalftoneResource(HalftoneInstance* instance,
                             ByteReader& /*resource*/,
                             uint32_t* /*nextResource*/) noexcept {
  if (instance->print.group != 1) return ResultUnsupported;
  instance->phase += 1;
  instance->negotiationFailed = 1;
  return ResultBadResource;
}

}  // namespace cmht
