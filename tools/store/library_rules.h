// Rules of the library that the tools must know to read what it gives:
// how many bits a dot takes, which colour engine runs and which passes built a
// colour table. Each is said once here; tests/tools/library_rules_test.cc holds
// each against the library's own behaviour.
#ifndef CMHT_TOOLS_STORE_LIBRARY_RULES_H
#define CMHT_TOOLS_STORE_LIBRARY_RULES_H

#include <string>

#include "cmht/cmht.h"

namespace cmht::tools {

// Bits per dot of the engine that halftones with these parameters: 1 for
// the monochrome binary engines (halftone modes other than 2 and 18), 2
// for every other engine (drop codes 0 to 3).
int BitsPerDot(const PrintParams& halftone_params);

// The engine that halftones colour (colourFlag set) with these parameters:
// "ColourEngineSquare" (halftone mode 2, square dots), "ColourEngineDouble"
// (mode 2, twice as many columns as rows), "ColourEngine180" (mode 18 at
// 180 x 180 dpi) or "no engine". The monochrome counterpart is
// MonoEngineFor (store/mono_engine.h).
const char* ColourEngineFor(uint32_t halftoneMode, uint32_t xResolution,
                            uint32_t yResolution);

// The passes that built a negotiated colour table. The gray ramp is always
// rebuilt.
struct ColourPasses {
  bool hue_correction = false;  // colour mode 2 on a three-input table
  bool adjustment = false;      // every three-input table
  bool density = false;      // group 3, subgroup 0 or 1, resource list 300-399
  bool calibration = false;  // the calibration chain ran to its end

  // "hue correction, adjustment, density, gray ramp, calibration", the
  // passes that ran in order.
  std::string Describe() const;
};

// colour_calls is the number of set-resource calls the colour negotiation
// took (six when the calibration chain ran).
ColourPasses PassesRun(const AdjustmentBlock& adjust,
                       const PrintParams& colour_params, const LutRecord& lut,
                       int colour_calls);

}  // namespace cmht::tools

#endif  // CMHT_TOOLS_STORE_LIBRARY_RULES_H
