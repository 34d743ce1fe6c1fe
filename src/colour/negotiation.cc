// The colour-matching negotiation: one CmSetResource call per resource.
#include "frame/cm_instance.h"
#include "frame/entry_points.h"

namespace cmht {

uint32_t SetColourResource(CmInstance* instance, ByteReader& /*resource*/,
                           uint32_t* /*nextResource*/) noexcept {
  instance->phase += 1;
  instance->ended = 1;
  return ResultBadResource;
}

}  // namespace cmht
