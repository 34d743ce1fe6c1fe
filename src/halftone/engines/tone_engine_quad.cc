// The tone-table engine at four-to-one resolution: the step of the two-to-one
// engine, with a dot removing twice the ink (131070) and wider, flatter
// kernels chosen at the ink limits of kQuadInkLimits (tone_kernels.h).
#include "halftone/engines/band_frame.h"
#include "halftone/engines/engines.h"
#include "halftone/engines/tone_step.h"
#include "halftone/halftone_instance.h"

namespace cmht {

namespace {

struct QuadConfig {
  static constexpr int kBitsPerDot = 2;
  static constexpr bool kLargeByCells = true;
  static constexpr int32_t kDotInk = 131070;
  static constexpr uint32_t kDotCode = 2;

  CMHT_PER_DOT static void SpreadLarge(int32_t err, int32_t* x,
                                       int32_t& carry) {
    SpreadTone<kKernelQ32A>(err, x, carry);
  }
  CMHT_PER_DOT static void SpreadDot(int32_t err, int32_t s, int32_t* x,
                                     int32_t& carry) {
    if (s > kQuadInkLimits[0]) {
      SpreadTone<kKernelQ32A>(err, x, carry);
    } else if (s > kQuadInkLimits[1]) {
      SpreadTone<kKernel64>(err, x, carry);
    } else if (s > kQuadInkLimits[2]) {
      SpreadTone<kKernelQ32B>(err, x, carry);
    } else {
      SpreadTone<kKernelQ64>(err, x, carry);
    }
  }
  CMHT_PER_DOT static void SpreadNone(int32_t err, int32_t s, int32_t* x,
                                      int32_t& carry) {
    if (s > kQuadInkLimits[0]) {
      SpreadTone<kKernelQ16A>(err, x, carry);
    } else if (s > kQuadInkLimits[1]) {
      SpreadTone<kKernelQ8>(err, x, carry);
    } else if (s > kQuadInkLimits[2]) {
      SpreadTone<kKernelQ16B>(err, x, carry);
    } else {
      SpreadTone<kKernelQ16C>(err, x, carry);
    }
  }
};

}  // namespace

uint32_t ToneEngineQuad(HalftoneInstance& ht, const Band& band) noexcept {
  return RunBand<ToneStep<QuadConfig>>(ht, band);
}

}  // namespace cmht
