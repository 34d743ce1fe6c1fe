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

  JitterStep(const HalftoneInstance& ht, const Band& band)
      : curve_(reinterpret_cast<const uint16_t*>(ht.blocks[kLevelTable].data)),
        window_(static_cast<int16_t>(curve_[0])),
        tables_(LevelTablesOf(ht)),
        line_(ErrorLine(ht, 0)),
        matrix_(MatrixRowOf(ht, band.row)) {
    assert(window_ >= 1);
    next_ = line_[band.startColumn];
    // The window shift j = m2 mod L depends only on the matrix column, so a
    // band longer than the matrix row takes it from a table of the row's
    // columns, filled once per call: the signed division per dot was the
    // largest single cost of the step (about a quarter of the samples of
    // JitterEngine on full rows); the table alone gains some 5 to 10%.
    // Shorter bands divide per dot.
    shifted_ = band.dotCount > matrix_.mask && matrix_.mask < kShiftColumns;
    if (shifted_) {
      for (uint32_t c = 0; c <= matrix_.mask; ++c) {
        shift_[c] = static_cast<int32_t>(matrix_.cells[c]) % window_;
      }
    }
  }

  uint32_t Step(uint32_t v, uint32_t col, uint32_t thr) {
    int32_t* x = line_ + col;
    const int32_t entry = next_;
    assert(entry == x[0]);
    // White: no dot; the carry goes into this column's entry.
    if (v == 255) {
      x[0] = carry_;
      carry_ = 0;
      next_ = x[1];
      return 0;
    }
    // (col + 24) wraps in 32 bits, a multiple of every matrix width.
    const uint32_t c2 = (col + 24) & matrix_.mask;
    const int32_t j = shifted_
                          ? shift_[c2]
                          : static_cast<int32_t>(matrix_.cells[c2]) % window_;
    const uint32_t k = curve_[1 + v + j];
    assert(k <= 255);
    const int32_t t = kModulationCurve[thr & 0xFE];
    const uint32_t code = DiffuseLevel<Kernels, true>(
        tables_, k & 0xFF, thr, -t, (thr & 1) == 0, entry, x, carry_);
    next_ = x[1];
    return code;
  }

 private:
  const uint16_t* curve_;
  int32_t window_;
  LevelTables tables_;
  int32_t* line_;
  MatrixRow matrix_;
  int32_t carry_ = 0;
  // The entry of the next column (RunBand steps col by one), as this dot
  // left it: the next dot reads it from a register instead of reloading the
  // entry just stored.
  int32_t next_ = 0;
  static constexpr uint32_t kShiftColumns = 256;  // the widest matrix
  bool shifted_ = false;          // shift_ holds j for every column
  int32_t shift_[kShiftColumns];  // m2 mod L by matrix column (m2's)
};

}  // namespace

uint32_t JitterEngine(HalftoneInstance& ht, const Band& band) noexcept {
  return RunBand<JitterStep<SquareKernels>>(ht, band);
}

uint32_t JitterEngineTall(HalftoneInstance& ht, const Band& band) noexcept {
  return RunBand<JitterStep<TallKernels>>(ht, band);
}

}  // namespace cmht
