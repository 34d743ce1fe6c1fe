// The hue correction pass: every grid colour is corrected in ink terms
// (cyan, magenta, yellow = 255 - red, green, blue) with the colour
// resource's coefficients, and the table is read at the corrected colour to
// give the grid point's new outputs.
#include <cassert>
#include <cstring>

#include "base/memory.h"
#include "cmht/cmht.h"
#include "colour/cm_instance.h"
#include "colour/compute/interpolate.h"
#include "colour/compute/passes.h"

namespace cmht {
namespace {

enum Ink { kCyan, kMagenta, kYellow };

// The ink greater than both others (for the weakest: smaller than both), or
// -1 when there is none because two of them tie.
int StrictlyStrongest(const int32_t ink[3]) {
  for (int x = 0; x < 3; ++x) {
    if (ink[x] > ink[(x + 1) % 3] && ink[x] > ink[(x + 2) % 3]) return x;
  }
  return -1;
}

int StrictlyWeakest(const int32_t ink[3]) {
  for (int x = 0; x < 3; ++x) {
    if (ink[x] < ink[(x + 1) % 3] && ink[x] < ink[(x + 2) % 3]) return x;
  }
  return -1;
}

int32_t Min(int32_t a, int32_t b) { return a < b ? a : b; }
int32_t Max(int32_t a, int32_t b) { return a > b ? a : b; }

}  // namespace

// Corrects the colour of one 4-byte entry in place. Divisions truncate
// toward zero; percentages are in 1/100.
void CorrectColourEntry(const CmInstance& cm, uint8_t* entry) noexcept {
  int32_t ink[3] = {255 - entry[1], 255 - entry[2], 255 - entry[3]};

  // The gray component g (the least ink) blends each ink X with the curve's
  // value in the proportions g : (X - g), halves rounded up: a pure colour
  // (g = 0) keeps its inks and a gray takes the curve's.
  if (cm.tableKind == 51) {
    const int32_t g = Min(ink[kCyan], Min(ink[kMagenta], ink[kYellow]));
    int32_t blended[3];
    for (int x = 0; x < 3; ++x) {
      const int32_t v = ink[x];
      blended[x] =
          v == 0 ? 0 : (v / 2 + cm.grayComponentCurve[v] * g + v * (v - g)) / v;
    }
    for (int x = 0; x < 3; ++x) ink[x] = blended[x];
  }

  // The strongest ink moves toward the second strongest.
  if (const int x = StrictlyStrongest(ink); x >= 0) {
    const int32_t s = Max(ink[(x + 1) % 3], ink[(x + 2) % 3]);
    const int32_t v = ink[x] - ((ink[x] - s) * cm.primaryReduction[x]) / 100;
    ink[x] = Max(v, 0);
  }

  // The part of the two stronger inks above the weakest is cut by the
  // weakest ink's percentage (index: red for cyan weakest, and so on).
  if (const int w = StrictlyWeakest(ink); w >= 0) {
    const int32_t u = Min(ink[(w + 1) % 3], ink[(w + 2) % 3]);
    const int32_t t = ((u - ink[w]) * cm.secondaryReduction[w]) / 100;
    ink[(w + 1) % 3] -= t;
    ink[(w + 2) % 3] -= t;
  }
  for (int x = 0; x < 3; ++x) ink[x] = Max(ink[x], 0);

  // The hue turn, rounded to the nearest whole level with halves away from
  // zero: positive turns reds toward yellow, greens toward cyan and blues
  // toward magenta by taking ink off the next ink round the circle;
  // negative adds (a negative r) to the ink before it.
  if (const int w = StrictlyWeakest(ink); w >= 0) {
    const int32_t u = Min(ink[(w + 1) % 3], ink[(w + 2) % 3]);
    const int32_t h = cm.hueShift[w];
    const int32_t r = ((u - ink[w]) * h + (h >= 0 ? 50 : -50)) / 100;
    if (h >= 0) {
      ink[(w + 1) % 3] -= r;
    } else {
      ink[(w + 2) % 3] += r;
    }
  }

  for (int x = 0; x < 3; ++x) {
    entry[1 + x] = static_cast<uint8_t>(255 - Min(Max(ink[x], 0), 255));
  }
}

uint32_t CorrectHues(CmInstance* instance) noexcept {
  LutRecord* lut = instance->lut;
  const uint32_t n = CubeGridPoints(*lut);
  if (n == 0) return ResultBadResource;
  assert(instance->entryStride == kEntryBytes &&
         instance->entryPosition[0] == 1 && instance->entryPosition[1] == 2 &&
         instance->entryPosition[2] == 3);

  const uint32_t channels = lut->channelCount;
  const uint64_t rowBytes = uint64_t{n} * channels;
  auto* table = static_cast<uint8_t*>(AllocBlock(rowBytes * n * n, true));
  if (table == nullptr) return ResultNoMemory;

  const bool correct = instance->adjust.correctionMode == 0;
  // The gray axis takes the resource's own outputs only when its reading
  // copied them; otherwise the block is zeros and the computed axis stays.
  const bool grayAxis =
      lut->grayOverride == 1 &&
      (instance->tableKind == 50 || instance->tableKind == 51) &&
      instance->adjust.correctionMode == 0 &&
      instance->grayAxisOutputs != nullptr;

  uint8_t entries[CMHT_AXIS_POINTS * kEntryBytes] = {};
  uint8_t* out = table;
  for (uint32_t i = 0; i < n; ++i) {
    for (uint32_t j = 0; j < n; ++j) {
      FillGridRow(*lut, i, j, n, entries);
      if (correct) {
        for (uint32_t k = 0; k < n; ++k) {
          CorrectColourEntry(*instance, entries + k * kEntryBytes);
        }
      }
      InterpolateEntries(instance, n, entries, out);
      if (grayAxis && i == j) {
        std::memcpy(out + i * channels,
                    instance->grayAxisOutputs + i * channels, channels);
      }
      out += rowBytes;
    }
  }

  FreeBlock(lut->tableBlock);
  lut->table = table;
  lut->tableBlock = table;
  return ResultOk;
}

}  // namespace cmht
