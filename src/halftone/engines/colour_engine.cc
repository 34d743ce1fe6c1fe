// The colour engine at equal resolutions: every plane runs the jitter step
// with the square kernels and all three codes.
#include "halftone/engines/band_frame.h"
#include "halftone/engines/colour_step.h"
#include "halftone/engines/engines.h"
#include "halftone/engines/jitter_step.h"
#include "halftone/halftone_instance.h"

namespace cmht {

namespace {

// Local to this file, as is every function of the band loop made for it.
struct Square : DiffuseEveryPlane<SquareKernels> {};

}  // namespace

uint32_t ColourEngineSquare(HalftoneInstance& ht, const Band& band) noexcept {
  return RunBand<ColourStep<Square>>(ht, band);
}

}  // namespace cmht
