// The error-line reset of the band frame.
#include "halftone/engines/band_frame.h"

#include <algorithm>

namespace cmht {

namespace {

// Sets the entries of columns from to to (inclusive) to 0.
void ClearColumns(int32_t* line, uint64_t from, uint64_t to) {
  std::fill(line + from, line + to + 1, 0);
}

}  // namespace

void ResetErrorLine(uint32_t lastRow, uint32_t row, uint32_t lastEnd,
                    uint32_t start, uint32_t width, int32_t* line) noexcept {
  if (row == lastRow) {
    // A later band of the same row: the gap after the previous band starts
    // clean; the entry of column lastEnd keeps its value.
    const uint64_t gap = uint64_t{lastEnd} + 1;
    if (gap < start) ClearColumns(line, gap, start - 1);
  } else if (row == lastRow + 1u) {
    // The next row: what the previous row left under this band (and left of
    // the previous band's end) flows down; the rest starts clean.
    if (start > 0) ClearColumns(line, 0, start - 1);
    if (lastEnd < width) ClearColumns(line, lastEnd, width - 1);
  } else if (width > 0) {
    ClearColumns(line, 0, width - 1);
  }
}

}  // namespace cmht
