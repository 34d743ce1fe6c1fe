#include "format/calibration_format.h"

namespace cmht::format {}  // namespace cmht::format
