// The directory reader and the choice of the colour resource.
#include "colour/directory.h"

#include "frame/cm_instance.h"

namespace cmht {

int32_t SelectColourResource(CmInstance* /*instance*/,
                             ByteReader& /*directory*/) noexcept {
  return 0;
}

}  // namespace cmht
