// Writers of the colour resource formats.
#ifndef CMHT_FORMAT_COLOUR_FORMAT_H
#define CMHT_FORMAT_COLOUR_FORMAT_H

#include <cstdint>
#include <vector>

#include "format/byte_writer.h"

namespace cmht::format {}  // namespace cmht::format

#endif
