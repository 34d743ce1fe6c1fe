#include "format/halftone_format.h"

namespace cmht::format {}  // namespace cmht::format
