// The colour engine at equal resolutions: every plane runs the jitter step
// with the square kernels and all three codes.
#include "halftone/engines/band_frame.h"
#include "halftone/engines/colour_step.h"
#include "halftone/engines/engines.h"
#include "halftone/engines/jitter_step.h"
#include "halftone/halftone_instance.h"

namespace cmht {

namespace {

struct Square {
  template <int kPlane>
  CMHT_PER_DOT static uint32_t Plane(const LevelTables& tables, uint32_t k,
                                     uint32_t t, int32_t limitShift, bool even,
                                     int32_t* x, int32_t& carry) {
    return DiffusePlane<SquareKernels, true>(tables, k, t, limitShift, even, x,
                                             carry);
  }
};

}  // namespace

uint32_t ColourEngineSquare(HalftoneInstance& ht, const Band& band) noexcept {
  return RunBand<ColourStep<Square>>(ht, band);
}

}  // namespace cmht
