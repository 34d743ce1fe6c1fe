// Writers of the halftone resource formats.
#ifndef CMHT_FORMAT_HALFTONE_FORMAT_H
#define CMHT_FORMAT_HALFTONE_FORMAT_H

#include <cstdint>
#include <vector>

#include "format/byte_writer.h"

namespace cmht::format {}  // namespace cmht::format

#endif
