#include "colour/compute/passes.h"

#include "frame/cm_instance.h"

namespace cmht {

void BuildGrayRamp(CmInstance* /*instance*/) noexcept {}

}  // namespace cmht
