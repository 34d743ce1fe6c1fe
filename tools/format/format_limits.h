// The limits of the resource formats, in one place for the writers, the
// manifest reader and the decoders. The library's directory reader keeps
// its own copy of the directory limits (it depends on nothing of the
// tools); tests/tools/format_limits_test.cc holds both to the same values.
#ifndef CMHT_FORMAT_FORMAT_LIMITS_H
#define CMHT_FORMAT_FORMAT_LIMITS_H

#include <cstddef>
#include <cstdint>

namespace cmht::format {

// Colour directory (and calibration directory) text.
inline constexpr uint32_t kDirectoryVersionPlain = 200;  // no column 9
inline constexpr uint32_t kDirectoryVersionFirst = 300;  // column 9 read
inline constexpr uint32_t kDirectoryVersionLast = 999;
inline constexpr size_t kMaxDirectoryEntries = 200;
inline constexpr size_t kMaxGroupNames = 12;       // list 1
inline constexpr size_t kMaxClassNames = 64;       // list 2
inline constexpr size_t kMaxModeNames = 12;        // list 3
inline constexpr size_t kMaxGroupNameLength = 11;  // list 1, column 3
inline constexpr size_t kMaxClassNameLength = 49;  // list 2, column 4
inline constexpr size_t kMaxModeNameLength = 11;   // list 3, column 7
inline constexpr size_t kMaxTokenLength = 255;     // also the heading line

// Colour resource tables: levels per axis.
inline constexpr size_t kMinGridLevels = 2;
inline constexpr size_t kMaxGridLevels = 36;

// Halftone resources are numbered by 16-bit signed words in the selection
// block and the resource lists.
inline constexpr uint32_t kMaxHalftoneNumber = 32767;

// Threshold matrices: sides of 1 to 256 cells (a size byte of 255 stands
// for 256, so a side of 255 cannot be written), and at most 65,535 cells:
// the library packs a level's cell counts into 16 bits.
inline constexpr uint32_t kMaxMatrixSide = 256;
inline constexpr size_t kMaxMatrixCells = 65535;

}  // namespace cmht::format

#endif  // CMHT_FORMAT_FORMAT_LIMITS_H
