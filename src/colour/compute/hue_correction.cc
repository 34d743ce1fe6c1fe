#include "colour/compute/passes.h"

#include "cmht/cmht.h"
#include "frame/cm_instance.h"

namespace cmht {

uint32_t CorrectHues(CmInstance* /*instance*/) noexcept { return ResultOk; }

}  // namespace cmht
