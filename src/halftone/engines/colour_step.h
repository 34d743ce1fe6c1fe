// The front end of the colour engines: each pixel's three components pick
// grid nodes (the upper neighbour with a likelihood that follows the index
// weight, driven by the matrix), the node gives four colorant amounts, which
// are averaged with the previous dot's when the nodes are neighbours, and
// each colorant is halftoned in its own plane with its own threshold,
// parity, limit, error line and carry.
//
// Colour grid (levelTable): 32 x 32 x 32 nodes of four bytes, node
// (i0, i1, i2) at index i0 x 1024 + i1 x 32 + i2; byte p is the amount of
// colorant p. Grid index (gridIndex): 256 entries {u8 node; u8 weight}.
#ifndef CMHT_HALFTONE_ENGINES_COLOUR_STEP_H
#define CMHT_HALFTONE_ENGINES_COLOUR_STEP_H

#include <cstdint>

#include "halftone/engines/band_frame.h"
#include "halftone/engines/jitter_step.h"
#include "halftone/halftone_instance.h"

namespace cmht {

// What a plane runs. Variant::Plane<p>(tables, k, t, limitShift, even, x,
// carry) gives the code of plane p for colorant k.
//
// Plane table (T and the parity always from thr; thr2 is the same matrix row
// read from the other end of the tile; "even" is the kernels' even choice):
//   plane 0: t = (matrixCells - 1) - thr,  even when thr odd,  limit + T
//   plane 1: t = thr,                      even when thr even, limit - T
//   plane 2: t = thr2,                     even when thr odd,  limit - T
//   plane 3: t = (matrixCells - 1) - thr2, even when thr odd,  limit - T
template <class Variant>
class ColourStep {
 public:
  static constexpr int kBitsPerDot = 2;
  static constexpr int kPlanes = 4;
  static constexpr int kPixelBytes = 4;
  static constexpr bool kAverages = false;

  // The grid index split into nodes and weights.
  struct CallTables {
    uint8_t node[256];
    int32_t weight[256];
  };

  ColourStep(const HalftoneInstance& ht, const Band& band, CallTables& call)
      : grid_(ht.blocks[kLevelTable].data),
        tables_(LevelTablesOf(ht)),
        lastCell_(static_cast<uint32_t>(ht.matrixCells) - 1),
        matrix_(MatrixRowOf(ht, band.row)),
        node_(call.node),
        weight_(call.weight) {
    for (int p = 0; p < 4; ++p) lines_[p] = ErrorLine(ht, p);
    const uint8_t* index = ht.blocks[kGridIndex].data;
    for (int i = 0; i < 256; ++i) {
      node_[i] = index[2 * i];
      weight_[i] = index[2 * i + 1];
      // A component moves to the next node when its weight is at most the
      // even level (254 at most); node 31 has no next node, so it keeps a
      // weight above every level, and no node lies beyond it. A negotiated
      // index already gives node 31 the weight 255; this keeps the grid read
      // inside the grid for any index.
      if (node_[i] >= 31) {
        node_[i] = 31;
        weight_[i] = 256;
      }
    }
  }

  CMHT_PER_DOT uint32_t Step(uint32_t pixel, uint32_t col) {
    const uint32_t thr = matrix_.cells[col & matrix_.mask];
    const uint32_t amounts = Amounts(pixel, thr);
    const int32_t t = kModulationCurve[thr & 0xFE];
    const uint32_t thr2 = matrix_.cells[matrix_.mask - (col & matrix_.mask)];
    const bool thrEven = (thr & 1) == 0;
    // Planes in the order 1, 0, 2, 3; they share nothing but the mask.
    uint32_t codes =
        Variant::template Plane<1>(tables_, (amounts >> 8) & 0xFF, thr, -t,
                                   thrEven, lines_[1] + col, carry_[1])
        << 8;
    codes |=
        Variant::template Plane<0>(tables_, amounts & 0xFF, lastCell_ - thr, t,
                                   !thrEven, lines_[0] + col, carry_[0]);
    codes |=
        Variant::template Plane<2>(tables_, (amounts >> 16) & 0xFF, thr2, -t,
                                   !thrEven, lines_[2] + col, carry_[2])
        << 16;
    codes |=
        Variant::template Plane<3>(tables_, amounts >> 24, lastCell_ - thr2, -t,
                                   !thrEven, lines_[3] + col, carry_[3])
        << 24;
    return codes;
  }

 protected:
  // The four colorant amounts of the pixel at a dot of matrix value thr
  // (colorant p in byte p); the previous dot's are kept for the next.
  CMHT_PER_DOT uint32_t Amounts(uint32_t pixel, uint32_t thr) {
    const int32_t level = static_cast<int32_t>(thr & 0xFE);
    const uint32_t c0 = pixel & 0xFF;
    const uint32_t c1 = (pixel >> 8) & 0xFF;
    const uint32_t c2 = pixel >> 16;
    const uint32_t i0 = node_[c0] + (weight_[c0] <= level ? 1u : 0u);
    const uint32_t i1 = node_[c1] + (weight_[c1] <= level ? 1u : 0u);
    const uint32_t i2 = node_[c2] + (weight_[c2] <= level ? 1u : 0u);
    const uint8_t* node = grid_ + 4 * (i0 * 1024 + i1 * 32 + i2);
    uint32_t amounts = node[0] | uint32_t{node[1]} << 8 |
                       uint32_t{node[2]} << 16 | uint32_t{node[3]} << 24;

    // Neighbouring nodes: average with the previous dot, the odd half added
    // when thr is even. Bytes 0 and 2 are averaged in one word, bytes 1 and
    // 3 in another; a lane's sum (at most 511) stays below its 16 bits.
    if (Near(i0, prev0_) && Near(i1, prev1_) && Near(i2, prev2_)) {
      const uint32_t r = (thr & 1) == 0 ? 0x00010001u : 0;
      const uint32_t even =
          (((amounts & 0x00FF00FF) + (prevAmounts_ & 0x00FF00FF) + r) >> 1) &
          0x00FF00FF;
      const uint32_t odd = ((((amounts >> 8) & 0x00FF00FF) +
                             ((prevAmounts_ >> 8) & 0x00FF00FF) + r) >>
                            1) &
                           0x00FF00FF;
      amounts = even | odd << 8;
    }
    prev0_ = i0;
    prev1_ = i1;
    prev2_ = i2;
    prevAmounts_ = amounts;
    return amounts;
  }

  // i within one node of p (p at most 35, so i + 1 - p wraps when i < p - 1).
  CMHT_PER_DOT static bool Near(uint32_t i, uint32_t p) {
    return i + 1 - p <= 2;
  }

  const uint8_t* grid_;
  LevelTables tables_;
  uint32_t lastCell_;  // matrixCells - 1; thresholds wrap as unsigned
  MatrixRow matrix_;
  int32_t* lines_[4];
  int32_t carry_[4] = {0, 0, 0, 0};
  uint8_t* node_;
  int32_t* weight_;
  // The previous dot's nodes: an i2 of 35 is no real node's neighbour, so the
  // first dot of a call is never averaged.
  uint32_t prev0_ = 0;
  uint32_t prev1_ = 0;
  uint32_t prev2_ = 35;
  uint32_t prevAmounts_ = 0;
};

// The plane step of the colour engines that diffuse: a colorant of 0 moves
// the carry into its entry; otherwise the jitter step on ink level k.
template <class Kernels, bool kMiddle>
CMHT_PER_DOT uint32_t DiffusePlane(const LevelTables& tables, uint32_t k,
                                   uint32_t t, int32_t limitShift, bool even,
                                   int32_t* x, int32_t& carry) {
  if (k == 0) {
    x[0] = carry;
    carry = 0;
    return 0;
  }
  return DiffuseLevel<Kernels, kMiddle>(tables, k, t, limitShift, even, x[0], x,
                                        carry);
}

// The variant of the colour engines that diffuse every plane with Kernels.
template <class Kernels>
struct DiffuseEveryPlane {
  template <int kPlane>
  CMHT_PER_DOT static uint32_t Plane(const LevelTables& tables, uint32_t k,
                                     uint32_t t, int32_t limitShift, bool even,
                                     int32_t* x, int32_t& carry) {
    return DiffusePlane<Kernels, true>(tables, k, t, limitShift, even, x,
                                       carry);
  }
};

}  // namespace cmht

#endif
