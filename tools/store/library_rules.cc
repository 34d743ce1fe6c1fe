#include "store/library_rules.h"

namespace cmht::tools {

int BitsPerDot(const PrintParams& p) {
  const bool binary =
      p.colourFlag == 0 && p.halftoneMode != 2 && p.halftoneMode != 18;
  return binary ? 1 : 2;
}

const char* ColourEngineFor(uint32_t mode, uint32_t x, uint32_t y) {
  const uint64_t h = x, v = y;
  if (mode == 18) return h == 180 && v == 180 ? "ColourEngine180" : "no engine";
  if (mode != 2) return "no engine";
  if (h == v) return "ColourEngineSquare";
  return h == 2 * v ? "ColourEngineDouble" : "no engine";
}

ColourPasses PassesRun(const AdjustmentBlock& adjust, const PrintParams& p,
                       const LutRecord& lut, int colour_calls) {
  // A table of four inputs (a fourth axis of more than one point) skips the
  // hue and adjustment passes.
  const bool three_inputs = lut.axisPoints[3] == 1;
  const auto list = static_cast<int32_t>(lut.halftoneResource);
  ColourPasses passes;
  passes.hue_correction = three_inputs && adjust.colourMode == 2;
  passes.adjustment = three_inputs;
  passes.density = list >= 300 && list <= 399 && p.group == 3 && p.subgroup < 2;
  passes.calibration = colour_calls == 6;
  return passes;
}

std::string ColourPasses::Describe() const {
  std::string text;
  if (hue_correction) text += "hue correction, ";
  if (adjustment) text += "adjustment, ";
  if (density) text += "density, ";
  text += "gray ramp";
  if (calibration) text += ", calibration";
  return text;
}

}  // namespace cmht::tools
