// The colour adjustment pass: every grid colour goes through the adjustment
// state, and the table is read there to give the grid point's new outputs.
#include <algorithm>
#include <cassert>
#include <cstring>

#include "base/memory.h"
#include "cmht/cmht.h"
#include "colour/cm_instance.h"
#include "colour/compute/adjustment_curves.h"
#include "colour/compute/interpolate.h"
#include "colour/compute/passes.h"

namespace cmht {
namespace {

enum Channel { kRed, kGreen, kBlue };

// The saturation stretch of one colour: the lowest channel keeps its level L
// and each other channel X moves to L + (X - L) x factor / 100, at most 255.
// Colours short of blue (blue lowest) get four fifths of the change.
void Saturate(int32_t saturation, int32_t rgb[3]) {
  const int32_t r = rgb[kRed], g = rgb[kGreen], b = rgb[kBlue];
  if (r == g && g == b) return;
  const int32_t m = r <= g ? r : g;
  const int lowest = b < m ? kBlue : (r <= g ? kRed : kGreen);
  const int32_t factor =
      lowest == kBlue ? 100 + (80 * saturation) / 100 : 100 + saturation;
  const int32_t low = rgb[lowest];
  for (int c = 0; c < 3; ++c) {
    if (c == lowest) continue;
    const int32_t v = low + ((rgb[c] - low) * factor) / 100;
    rgb[c] = v > 255 ? 255 : v;
  }
}

}  // namespace

uint32_t CubeGridPoints(const LutRecord& lut) noexcept {
  const uint32_t n = lut.axisPoints[0];
  if (n < 2 || n > CMHT_AXIS_POINTS) return 0;
  if (lut.axisPoints[1] != n || lut.axisPoints[2] != n) return 0;
  if (lut.axisPoints[3] != 1 || lut.channelCount == 0) return 0;
  if (lut.table == nullptr || lut.tableBlock == nullptr) return 0;
  return n;
}

void FillGridRow(const LutRecord& lut, uint32_t i, uint32_t j, uint32_t n,
                 uint8_t* entries) noexcept {
  for (uint32_t k = 0; k < n; ++k) {
    uint8_t* entry = entries + k * kEntryBytes;
    entry[1] = lut.axisGrid[0][i];
    entry[2] = lut.axisGrid[1][j];
    entry[3] = lut.axisGrid[2][k];
  }
}

void ApplyAdjustment(const AdjustmentState& state, uint8_t* entries,
                     uint32_t count) noexcept {
  for (uint32_t e = 0; e < count; ++e) {
    uint8_t* entry = entries + e * kEntryBytes;
    int32_t rgb[3] = {entry[1], entry[2], entry[3]};
    if (state.saturation != 0) Saturate(state.saturation, rgb);
    for (int c = 0; c < 3; ++c) {
      entry[1 + c] = static_cast<uint8_t>(state.curves[c][rgb[c]]);
    }
  }
}

uint32_t AdjustTable(CmInstance* instance) noexcept {
  LutRecord* lut = instance->lut;
  const uint32_t n = CubeGridPoints(*lut);
  if (n == 0) return ResultBadResource;
  // The rows below are laid out for the computation steps' entry layout.
  assert(instance->entryStride == kEntryBytes &&
         instance->entryPosition[0] == 1 && instance->entryPosition[1] == 2 &&
         instance->entryPosition[2] == 3);

  // The resource's saturation boost, for the hue-corrected mode only, with
  // an upper limit but no lower one: a sum below -50 is refused below.
  AdjustmentBlock block;
  std::memcpy(&block, &instance->adjust, sizeof block);
  if (block.colourMode == 2 && block.correctionMode == 0) {
    // The boost is added to whatever the caller gave, before the range
    // check, and only the top of the sum is limited, so a caller's 60 with
    // a boost of 0 works with 50. Summed in 64 bits so no caller value
    // wraps.
    const int64_t sum = int64_t{block.saturation} + instance->saturationBoost;
    block.saturation =
        sum > 50 ? 50 : static_cast<int32_t>(std::max<int64_t>(sum, INT32_MIN));
  }

  const uint32_t channels = lut->channelCount;
  const uint64_t rowBytes = uint64_t{n} * channels;
  auto* table = static_cast<uint8_t*>(AllocBlock(rowBytes * n * n, true));
  if (table == nullptr) return ResultNoMemory;
  AdjustmentState* state = nullptr;
  if (const uint32_t r = BuildAdjustmentState(block, &state); r != ResultOk) {
    FreeBlock(table);
    return r;
  }

  // One row per (red, green) pair, blue varying along it. The darkest grid
  // colour (first entry of the first row) and the lightest (last entry of
  // the last row) are read unchanged, so black and white keep their outputs.
  uint8_t entries[CMHT_AXIS_POINTS * kEntryBytes] = {};
  uint8_t* out = table;
  for (uint32_t i = 0; i < n; ++i) {
    for (uint32_t j = 0; j < n; ++j) {
      FillGridRow(*lut, i, j, n, entries);
      const bool first = i == 0 && j == 0;
      const bool last = i == n - 1 && j == n - 1;
      ApplyAdjustment(*state, first ? entries + kEntryBytes : entries,
                      first || last ? n - 1 : n);
      InterpolateEntries(instance, n, entries, out);
      out += rowBytes;
    }
  }

  ReleaseAdjustmentState(state);
  FreeBlock(lut->tableBlock);
  lut->table = table;
  lut->tableBlock = table;
  return ResultOk;
}

}  // namespace cmht
