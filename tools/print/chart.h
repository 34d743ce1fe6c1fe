// The built-in test chart, generated row by row (never stored): gray ramp
// and steps, colour ramps through each primary and secondary from white to
// full to black, saturated patches, skin tones, fine lines, text in sizes
// from 4 to 14 points, and a smooth photo-like area. Printed whole on one
// sheet, or as pages of their own: the ramps, the patches, the lines and
// text, the photo.
#ifndef CMHT_TOOLS_PRINT_CHART_H
#define CMHT_TOOLS_PRINT_CHART_H

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "print/page_layout.h"
#include "print/row_source.h"

namespace cmht::print {

// Default size: A4 portrait at 300 pixels per inch.
inline constexpr uint32_t kChartWidth = 2480;
inline constexpr uint32_t kChartHeight = 3508;

enum class ChartPage {
  kAll,      // every part on one sheet
  kRamps,    // gray ramp, gray steps, colour ramps
  kPatches,  // saturated and half-strength patches, skin tones
  kLines,    // line pairs, a star of wedges, text
  kPhoto,    // the photo-like scene
};

// "all", "ramps", "patches", "lines", "photo".
const char* ChartPageName(ChartPage page);

// What --chart asks for: the pages in the order given, and the sheet they
// are drawn for when one is named.
struct ChartRequest {
  std::vector<ChartPage> pages;
  std::optional<PageSize> size;
};

// "all" (or empty), or a comma-separated list of pages with at most one
// page size as --page takes it: "ramps,photo", "photo,A5",
// "lines,100x150mm", "Letter". Throws PrintError saying what is accepted.
ChartRequest ParseChartRequest(const std::string& text);

// An RGB chart page of width x height pixels (each at least 64), drawn for
// a sheet width_mm wide (the text's point sizes are sizes on that sheet).
std::unique_ptr<RowSource> MakeChart(uint32_t width = kChartWidth,
                                     uint32_t height = kChartHeight,
                                     ChartPage page = ChartPage::kAll,
                                     double width_mm = 210);

// The chart's flat patches, red, green, blue 0..1: the eleven gray steps,
// the sixteen colour patches (the last full patch is white) and the eight
// skin tones.
std::vector<std::array<double, 3>> ChartPatches();

}  // namespace cmht::print

#endif  // CMHT_TOOLS_PRINT_CHART_H
