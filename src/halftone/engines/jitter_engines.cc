// The jitter-curve engines (monochrome instances without level pairs). Per
// dot the input level is turned into an ink level through the jitter curve,
// shifted within its window by the matrix value 24 columns to the right;
// codes 3 and 2 come from the screen, code 1 from error diffusion on the
// level's total share. The two engines differ only in their kernels.
//
// Jitter curve (levelTable): u16 words; word 0 = the window L (signed, at
// least 1); word 1 + v + j, for an input level v and j = 0 to L - 1, is an
// ink level 0 to 255.
#include <cassert>
#include <cstdint>

#include "halftone/engines/band_frame.h"
#include "halftone/engines/engines.h"
#include "halftone/engines/jitter_step.h"
#include "halftone/halftone_instance.h"

namespace cmht {

namespace {

template <class Kernels>
class JitterStep {
 public:
  static constexpr int kBitsPerDot = 2;
  static constexpr int kPlanes = 1;
  static constexpr int kPixelBytes = 1;
  static constexpr bool kAverages = true;  // pixelRepeat -1: two bytes a dot

  // What a dot needs of its matrix column, by column mod 256 (see
  // FillByColumn): the threshold, and the window shift j = m2 mod L, which
  // depends only on the column. Dividing once per column instead of once per
  // dot takes the signed division, once the largest single cost of the
  // step, out of the loop.
  struct Column {
    uint32_t thr;
    int32_t shift;
  };
  struct CallTables {
    Column column[256];
  };

  JitterStep(const HalftoneInstance& ht, const Band& band, CallTables& call)
      : curve_(reinterpret_cast<const uint16_t*>(ht.blocks[kLevelTable].data)),
        tables_(LevelTablesOf(ht)),
        line_(ErrorLine(ht, 0)),
        column_(call.column) {
    const int32_t window = static_cast<int16_t>(curve_[0]);
    assert(window >= 1);
    next_ = line_[band.startColumn];
    const MatrixRow matrix = MatrixRowOf(ht, band.row);
    FillByColumn(band.startColumn, band.dotCount, [&](uint32_t c) {
      // (col + 24) wraps in 32 bits, a multiple of every matrix width.
      const uint32_t m2 = matrix.cells[(c + 24) & 255 & matrix.mask];
      call.column[c] = {matrix.cells[c & matrix.mask],
                        static_cast<int32_t>(m2) % window};
    });
  }

  CMHT_PER_DOT uint32_t Step(uint32_t v, uint32_t col) {
    int32_t* x = line_ + col;
    const int32_t entry = next_;
    assert(entry == x[0]);
    const Column& column = column_[col & 255];
    const uint32_t thr = column.thr;
    // White: no dot; the carry goes into this column's entry.
    if (v == 255) {
      x[0] = carry_;
      carry_ = 0;
      next_ = x[1];
      return 0;
    }
    const uint32_t k = curve_[1 + v + column.shift];
    assert(k <= 255);
    const int32_t t = kModulationCurve[thr & 0xFE];
    const uint32_t code = DiffuseLevel<Kernels, true>(
        tables_, k & 0xFF, thr, -t, (thr & 1) == 0, entry, x, carry_);
    next_ = x[1];
    return code;
  }

 private:
  const uint16_t* curve_;
  LevelTables tables_;
  int32_t* line_;
  const Column* column_;
  int32_t carry_ = 0;
  // The entry of the next column (the frame steps col by one), as this dot
  // left it: the next dot reads it from a register instead of reloading the
  // entry just stored.
  int32_t next_ = 0;
};

}  // namespace

uint32_t JitterEngine(HalftoneInstance& ht, const Band& band) noexcept {
  return RunBand<JitterStep<SquareKernels>>(ht, band);
}

uint32_t JitterEngineTall(HalftoneInstance& ht, const Band& band) noexcept {
  return RunBand<JitterStep<TallKernels>>(ht, band);
}

}  // namespace cmht
