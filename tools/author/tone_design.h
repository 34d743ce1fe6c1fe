// Dot ratios and level pairs that fit the monochrome engine an entry
// reaches: each engine counts the ink of its dots its own way, and the
// tables must say in that engine's terms how much ink each level lays.
#ifndef CMHT_TOOLS_AUTHOR_TONE_DESIGN_H
#define CMHT_TOOLS_AUTHOR_TONE_DESIGN_H

#include <cstdint>
#include <string>
#include <vector>

#include "author/dot_ratio_design.h"
#include "store/mono_engine.h"
#include "store/printer_info.h"

namespace cmht::tools {

struct MonoDesign {
  MonoEngine engine = MonoEngine::kNone;
  uint32_t xResolution = 0;
  DropModel drops;
  std::vector<uint16_t> matrix;  // the threshold matrix the engine reads
  // The jitter engines' path through the drop sizes (peaks of small and
  // middle drops); the other engines' paths follow from their accounting.
  double smallPeak = 1.0, middlePeak = 1.0;
  double rounding = 1.0 / 3;  // as DropDescription::rounding
};

// Empty when the design can be made, else what is wrong.
std::string CheckMonoDesign(const MonoDesign& d);

// Most ink per dot the engine can lay, 0..1 of a large drop in every cell.
double MaxInk(const MonoDesign& d);

// Per ink level k the engine lays k / 255 of a large drop's ink per cell,
// up to MaxInk, weighing drops by the drop model; the level pairs carry the
// engine's own count (a dot of any size removes one dot's worth of error,
// ToneEngineQuad two) and the large-drop cells are chosen from the matrix
// itself, so that the screen places exactly the share meant. No level puts
// more large drops on the screen than its ink pays for.
DotRatioTable DesignMonoDotRatios(const MonoDesign& d);

}  // namespace cmht::tools

#endif  // CMHT_TOOLS_AUTHOR_TONE_DESIGN_H
