// The colour directory and calibration directory: 8-bit text that lists
// colour resources with the print parameters they suit.
//
// Layout of the text: a preamble up to the first "//"; the version right
// after it (a number from '3' on, else 200) and the rest of that line; a
// heading line; entry lines of nine columns up to a line whose first token
// begins with '/'; three lines of names (the second led by a base number
// unless its first token begins with 'P'); a closing token naming the
// default mode key (none when it begins with "CA"). The text ends at NUL,
// 0x1A or, through the sized entry point, at its size.
#ifndef CMHT_COLOUR_DIRECTORY_H
#define CMHT_COLOUR_DIRECTORY_H

#include <cstdint>

#include "base/byte_reader.h"

struct CmInstance;

namespace cmht {

// Chooses the entry of the directory text that fits the instance (the last
// fitting entry wins) and returns its resource number (column 1); sets the
// instance's colourResource and halftoneResource from it (column 2, 0 read
// as 0xFFFFFFFF), directoryVersion, defaultModeKey and, for pixelFormat 0,
// modeKey. Returns 0 when no entry fits, when the chosen entry's number is 0
// or negative, or when the text has no "//" or breaks the limits of its
// format; -1 when the work area cannot be allocated. Used for the colour
// directory and the calibration directory alike.
[[nodiscard]] int32_t SelectColourResource(CmInstance* instance,
                                           ByteReader& directory) noexcept;

// The value of a directory number token (NUL-terminated): each character
// but '-' adds its code minus '0' (codes read as signed bytes) to ten times
// the value so far, wrapping at 32 bits; a '-' anywhere negates the result.
// "1-2" reads -12, "1a" reads 59, "" reads 0.
[[nodiscard]] int32_t TokenNumber(const char* token) noexcept;

}  // namespace cmht

#endif
