// ColourEngineDouble: every code in every plane, spread with its own kernels
// (the large kernel on twice the error). Built apart from the other colour
// engines for its compiler options (CMakeLists.txt).
#include "halftone/engines/band_frame.h"
#include "halftone/engines/colour_step.h"
#include "halftone/engines/engines.h"
#include "halftone/engines/jitter_step.h"
#include "halftone/halftone_instance.h"

namespace cmht {

namespace {

// Local to this file, as is every function of the band loop made for it.
struct Double : DiffuseEveryPlane<DoubleKernels> {};

}  // namespace

uint32_t ColourEngineDouble(HalftoneInstance& ht, const Band& band) noexcept {
  return RunBand<ColourStep<Double>>(ht, band);
}

}  // namespace cmht
