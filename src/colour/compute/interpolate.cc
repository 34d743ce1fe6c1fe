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

#include "colour/cm_instance.h"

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

// The tetrahedron of the cell that holds the fractions: the byte offsets of
// its second and third corners from P000 (its first and last are P000 and
// P111), and the weights of the four corners, which add up to width. On a
// tie the corner that tells the two candidates apart has weight 0.
struct Tetrahedron {
  size_t corner1, corner2;
  uint32_t weight0, weight1, weight2, weight3;
};

Tetrahedron ChooseTetrahedron(uint32_t width, uint32_t f1, uint32_t f2,
                              uint32_t f3, size_t s1, size_t s2, size_t s3) {
  if (f1 < f2) {
    if (f1 < f3) {
      if (f2 < f3)  // f3 > f2 > f1: P000, P001, P011, P111
        return {s3, s2 + s3, width - f3, f3 - f2, f2 - f1, f1};
      // f2 >= f3 > f1: P000, P010, P011, P111
      return {s2, s2 + s3, width - f2, f2 - f3, f3 - f1, f1};
    }
    // f2 > f1 >= f3: P000, P010, P110, P111
    return {s2, s1 + s2, width - f2, f2 - f1, f1 - f3, f3};
  }
  if (f1 < f3)  // f3 > f1 >= f2: P000, P001, P101, P111
    return {s3, s1 + s3, width - f3, f3 - f1, f1 - f2, f2};
  if (f2 < f3)  // f1 >= f3 > f2: P000, P100, P101, P111
    return {s1, s1 + s3, width - f1, f1 - f3, f3 - f2, f2};
  // f1 >= f2 >= f3: P000, P100, P110, P111
  return {s1, s1 + s2, width - f1, f1 - f2, f2 - f3, f3};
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

    const uint8_t* p000 =
        lut.table + (i1 - 1) * step1 + (i2 - 1) * step2 + (i3 - 1) * step3;
    const Tetrahedron t =
        ChooseTetrahedron(w1, f1, f2, f3, step1, step2, step3);
    const uint8_t* c1 = p000 + t.corner1;
    const uint8_t* c2 = p000 + t.corner2;
    const uint8_t* c3 = p000 + step1 + step2 + step3;  // P111

    uint8_t* out = output + static_cast<size_t>(e) * channels;
    for (uint32_t ch = 0; ch < channels; ++ch) {
      // At most 255 x W1 <= 65025: no overflow, result 0..255.
      const uint32_t sum = t.weight0 * p000[ch] + t.weight1 * c1[ch] +
                           t.weight2 * c2[ch] + t.weight3 * c3[ch];
      out[ch] = static_cast<uint8_t>(sum / w1);
    }
  }
  return 0;
}

}  // namespace cmht
