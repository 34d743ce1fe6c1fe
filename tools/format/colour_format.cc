#include "format/colour_format.h"

namespace cmht::format {}  // namespace cmht::format
