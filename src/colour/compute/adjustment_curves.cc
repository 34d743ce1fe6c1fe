#include "colour/compute/adjustment_curves.h"

namespace cmht {}  // namespace cmht
