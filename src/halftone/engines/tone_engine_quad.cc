// The tone-table engine at four-to-one resolution: the step of the two-to-one
// engine, with a dot removing twice the ink (131070) and wider, flatter
// kernels chosen at the ink limits 2048, 1536 and 768.
#include "frame/halftone_instance.h"
#include "halftone/engines/band_frame.h"
#include "halftone/engines/engines.h"
#include "halftone/engines/tone_step.h"

namespace cmht {

namespace {

// Every kernel here sets entry x + 1 to 0.
//                                           shift mask q  n   {from, to, multiple}
constexpr auto kKernelQ32A = MakeToneKernel(5, 31, 2, 0,
    {{-10, -6, 1}, {-5, 0, 2}, {2, 5, 2}, {6, 10, 1}});
constexpr auto kKernelQ32B = MakeToneKernel(5, 31, 2, 0,
    {{-14, 0, 1}, {2, 3, 2}, {4, 14, 1}});
// Five-bit remainder, as Kernel64.
constexpr auto kKernelQ64 = MakeToneKernel(6, 31, 2, 0,
    {{-26, -5, 1}, {-4, 0, 2}, {2, 6, 2}, {7, 26, 1}});
constexpr auto kKernelQ16A = MakeToneKernel(4, 15, 8, 0,
    {{-4, -1, 1}, {0, 0, 2}, {2, 3, 1}});
constexpr auto kKernelQ8 = MakeToneKernel(3, 7, 2, 0,
    {{-2, -1, 1}, {0, 0, 2}, {2, 2, 2}});
constexpr auto kKernelQ16B = MakeToneKernel(4, 15, 4, 0,
    {{-4, 0, 1}, {2, 2, 4}, {3, 3, 2}, {4, 4, 1}});
constexpr auto kKernelQ16C = MakeToneKernel(4, 15, 2, 0,
    {{-4, -3, 1}, {-2, -1, 2}, {0, 0, 3}, {2, 3, 2}, {4, 4, 1}});

static_assert(Parts(kKernelQ32A) == 32 && Parts(kKernelQ32B) == 32);
static_assert(Parts(kKernelQ64) == 64 && Parts(kKernelQ8) == 8);
static_assert(Parts(kKernelQ16A) == 16 && Parts(kKernelQ16B) == 16 &&
              Parts(kKernelQ16C) == 16);

struct QuadConfig {
  static constexpr int kBitsPerDot = 2;
  static constexpr bool kLargeByCells = true;
  static constexpr int32_t kDotInk = 131070;
  static constexpr uint32_t kDotCode = 2;

  static void SpreadLarge(int32_t err, int32_t* x, int32_t& carry) {
    SpreadTone<kKernelQ32A>(err, x, carry);
  }
  static void SpreadDot(int32_t err, int32_t s, int32_t* x, int32_t& carry) {
    if (s > 2048) {
      SpreadTone<kKernelQ32A>(err, x, carry);
    } else if (s > 1536) {
      SpreadTone<kKernel64>(err, x, carry);
    } else if (s > 768) {
      SpreadTone<kKernelQ32B>(err, x, carry);
    } else {
      SpreadTone<kKernelQ64>(err, x, carry);
    }
  }
  static void SpreadNone(int32_t err, int32_t s, int32_t* x, int32_t& carry) {
    if (s > 2048) {
      SpreadTone<kKernelQ16A>(err, x, carry);
    } else if (s > 1536) {
      SpreadTone<kKernelQ8>(err, x, carry);
    } else if (s > 768) {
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
