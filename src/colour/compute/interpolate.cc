// Integer tetrahedral interpolation of the three-input lookup table.
//
// Each input level is located in a cell of its axis; the cell's corners are
// weighted by the fractions of the three levels inside it. All fractions are
// expressed in units of W1, the width of the red cell: the green and blue
// fractions are scaled to it and rounded down before they are compared and
// weighted. The four weights of the chosen tetrahedron add up to W1, so each
// output byte is a weighted mean of four table bytes, rounded down, and a
// colour on a grid point gives that point's bytes exactly.
#include "colour/compute/interpolate.h"

#include <cassert>
#include <cstddef>

#include "frame/cm_instance.h"

namespace cmht {
namespace {

// The upper end i (1 <= i < points) of the cell that holds level x: the
// smallest index from 1 on whose grid level is x or more. The grids are
// checked when the colour resource is read (0 first, strictly rising, 255
// last), so the search always ends inside the list.
uint32_t UpperIndex(const uint8_t* grid, uint32_t points, uint32_t x) {
  uint32_t i = 1;
  while (i + 1 < points && x > grid[i]) ++i;
  return i;
}

}  // namespace

uint32_t InterpolateEntries(const CmInstance* instance, uint32_t count,
                            const uint8_t* entries, uint8_t* output) noexcept {
  const LutRecord& lut = *instance->lut;
  const uint32_t channels = lut.channelCount;
  const uint32_t points1 = lut.axisPoints[0];
  const uint32_t points2 = lut.axisPoints[1];
  const uint32_t points3 = lut.axisPoints[2];
  assert(points1 >= 2 && points2 >= 2 && points3 >= 2);
  const uint8_t* g1 = lut.axisGrid[0];
  const uint8_t* g2 = lut.axisGrid[1];
  const uint8_t* g3 = lut.axisGrid[2];

  // Byte steps from one grid point to the next along each axis.
  const size_t step3 = channels;
  const size_t step2 = step3 * points3;
  const size_t step1 = step2 * points2;

  const ptrdiff_t stride = instance->entryStride;
  const ptrdiff_t at1 = instance->entryPosition[0];
  const ptrdiff_t at2 = instance->entryPosition[1];
  const ptrdiff_t at3 = instance->entryPosition[2];

  for (uint32_t e = 0; e < count; ++e) {
    const uint8_t* entry = entries + static_cast<ptrdiff_t>(e) * stride;
    const uint32_t x1 = entry[at1];
    const uint32_t x2 = entry[at2];
    const uint32_t x3 = entry[at3];

    const uint32_t i1 = UpperIndex(g1, points1, x1);
    const uint32_t i2 = UpperIndex(g2, points2, x2);
    const uint32_t i3 = UpperIndex(g3, points3, x3);

    const uint32_t w1 = g1[i1] - g1[i1 - 1];
    const uint32_t w2 = g2[i2] - g2[i2 - 1];
    const uint32_t w3 = g3[i3] - g3[i3 - 1];
    assert(w1 > 0 && w2 > 0 && w3 > 0);
    const uint32_t f1 = x1 - g1[i1 - 1];
    const uint32_t f2 = (x2 - g2[i2 - 1]) * w1 / w2;
    const uint32_t f3 = (x3 - g3[i3 - 1]) * w1 / w3;

    // P000 and the offsets of the three axes' upper corners.
    const uint8_t* p000 =
        lut.table + (i1 - 1) * step1 + (i2 - 1) * step2 + (i3 - 1) * step3;
    const uint8_t* c1;  // second, third and last corner of the tetrahedron
    const uint8_t* c2;
    const uint8_t* const c3 = p000 + step1 + step2 + step3;  // P111
    uint32_t w0, wa, wb, wc;  // weights of P000, c1, c2, P111
    if (f1 < f2) {
      if (f1 < f3) {
        if (f2 < f3) {  // f3 > f2 > f1
          c1 = p000 + step3;
          c2 = p000 + step2 + step3;
          w0 = w1 - f3; wa = f3 - f2; wb = f2 - f1; wc = f1;
        } else {  // f2 >= f3 > f1
          c1 = p000 + step2;
          c2 = p000 + step2 + step3;
          w0 = w1 - f2; wa = f2 - f3; wb = f3 - f1; wc = f1;
        }
      } else {  // f2 > f1 >= f3
        c1 = p000 + step2;
        c2 = p000 + step1 + step2;
        w0 = w1 - f2; wa = f2 - f1; wb = f1 - f3; wc = f3;
      }
    } else if (f1 < f3) {  // f3 > f1 >= f2
      c1 = p000 + step3;
      c2 = p000 + step1 + step3;
      w0 = w1 - f3; wa = f3 - f1; wb = f1 - f2; wc = f2;
    } else if (f2 < f3) {  // f1 >= f3 > f2
      c1 = p000 + step1;
      c2 = p000 + step1 + step3;
      w0 = w1 - f1; wa = f1 - f3; wb = f3 - f2; wc = f2;
    } else {  // f1 >= f2 >= f3
      c1 = p000 + step1;
      c2 = p000 + step1 + step2;
      w0 = w1 - f1; wa = f1 - f2; wb = f2 - f3; wc = f3;
    }

    uint8_t* out = output + static_cast<size_t>(e) * channels;
    for (uint32_t ch = 0; ch < channels; ++ch) {
      // At most 255 x W1 <= 65025: no overflow, result 0..255.
      const uint32_t sum =
          w0 * p000[ch] + wa * c1[ch] + wb * c2[ch] + wc * c3[ch];
      out[ch] = static_cast<uint8_t>(sum / w1);
    }
  }
  return 0;
}

}  // namespace cmht
