// `cmht measure`: a printed chart read as an instrument would read it. The
// planes of the page (the sidecar `cmht print --device` wrote beside them)
// give each patch's laid ink, taken over the patch's centre, away from its
// edges; the store's virtual printer turns that ink into a colour with its
// seeded noise; the result is written as a measurement file (.ti3) with
// the chart's device values and XYZ and L*a*b* under D50, as Argyll's
// chartread writes one, so that printcal and colprof take it as they take a
// real instrument's.
#ifndef CMHT_TOOLS_MEASURE_MEASURE_H
#define CMHT_TOOLS_MEASURE_MEASURE_H

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "measure/chart_layout.h"

namespace cmht::measure {

struct MeasureOptions {
  std::filesystem::path store;   // holds the virtual printer (printer.json)
  std::filesystem::path chart;   // the chart's .ti2
  std::filesystem::path layout;  // its .cht; empty: beside the .ti2
  std::filesystem::path page;    // the printed page's sidecar (.json)
  std::filesystem::path output;  // the .ti3 to write
  std::optional<uint64_t> seed;  // over the printer's own noise seed
  // The page was printed as a picture, through the entry's colour table,
  // at the chart's own size (a chart of colours that verifies a profile):
  // its patches are read where the chart lays them, and the chart's values
  // are kept as the colours asked for rather than held to the planes.
  bool picture = false;
};

// One patch as read.
struct PatchReading {
  std::string id, location;
  std::vector<double> device;   // the chart's values, 0..100
  std::array<double, 4> ink{};  // mean laid ink of each plane over the centre
  std::array<double, 3> xyz{}, lab{};
};

// Reads every patch and writes options.output. Throws MeasureError naming
// the file when an input is missing or unfit, or when the page does not
// hold the chart (another chart's page, a picture unless options.picture).
std::vector<PatchReading> MeasureChart(const MeasureOptions& options);

// The share of a patch's width and height, about its centre, that is read.
inline constexpr double kApertureShare = 0.5;

}  // namespace cmht::measure

#endif  // CMHT_TOOLS_MEASURE_MEASURE_H
