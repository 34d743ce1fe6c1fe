// The caller's adjustments as three channel curves and a saturation amount.
#ifndef CMHT_COLOUR_COMPUTE_ADJUSTMENT_CURVES_H
#define CMHT_COLOUR_COMPUTE_ADJUSTMENT_CURVES_H

#include <cstdint>

namespace cmht {}  // namespace cmht

#endif
