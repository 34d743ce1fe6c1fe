// The colour directory and calibration directory: 8-bit text that lists
// colour resources with the print parameters they suit.
#ifndef CMHT_COLOUR_DIRECTORY_H
#define CMHT_COLOUR_DIRECTORY_H

#include <cstdint>

#include "frame/byte_reader.h"

struct CmInstance;

namespace cmht {

// Chooses the entry of the directory text that fits the instance (the last
// fitting entry wins) and returns its resource number (column 1), and sets
// the instance's halftoneResource and directoryVersion. Returns 0 when no
// entry fits (or the text is malformed) and -1 when the work area cannot be
// allocated.
[[nodiscard]] int32_t SelectColourResource(CmInstance* instance,
                                           ByteReader& directory) noexcept;

}  // namespace cmht

#endif
