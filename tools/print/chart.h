// The built-in test chart, generated row by row (never stored): gray ramp
// and steps, colour ramps through each primary and secondary from white to
// full to black, saturated patches, skin tones, fine lines and text-like
// detail, and a smooth photo-like area.
#ifndef CMHT_TOOLS_PRINT_CHART_H
#define CMHT_TOOLS_PRINT_CHART_H

#include <array>
#include <memory>
#include <vector>

#include "print/row_source.h"

namespace cmht::print {

// Default size: A4 portrait at 300 pixels per inch.
inline constexpr uint32_t kChartWidth = 2480;
inline constexpr uint32_t kChartHeight = 3508;

// An RGB chart of width x height pixels (each at least 64).
std::unique_ptr<RowSource> MakeChart(uint32_t width = kChartWidth,
                                     uint32_t height = kChartHeight);

// The chart's flat patches, red, green, blue 0..1: the eleven gray steps,
// the sixteen colour patches (the last full patch is white) and the eight
// skin tones.
std::vector<std::array<double, 3>> ChartPatches();

}  // namespace cmht::print

#endif  // CMHT_TOOLS_PRINT_CHART_H
