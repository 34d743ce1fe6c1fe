// The ramps the report prints through an entry: how printed coverage
// follows the input level (constant patches, one per step), and a page of
// ramps from white to full as a preview a person can look at.
#ifndef CMHT_TOOLS_REPORT_RAMPS_H
#define CMHT_TOOLS_REPORT_RAMPS_H

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "cmht/cmht.h"
#include "print/soft_proof.h"
#include "report/plot.h"
#include "store/printer_info.h"

namespace cmht::report {

// A ramp from white (step 0) to full (step 255): the components in
// `lowered` (bit 0 red, 1 green, 2 blue) fall to 255 - step, the others stay
// at 255. A monochrome entry has the gray ramp alone, its one byte falling.
struct Ramp {
  std::string name;
  Rgb colour;  // the colour the ramp ends in, for plots
  uint8_t lowered = 7;
};

// Gray alone, or gray then cyan, magenta, yellow, red, green and blue.
std::vector<Ramp> RampsFor(bool colour);

// The dots of one patch of constant input.
struct TonePoint {
  int step = 0;
  // Per plane: the mean ink laid per dot cell, the drops weighed by the
  // printer's drop model (1: a large drop in every cell).
  std::vector<double> coverage;
  // Index 1 small, 2 middle, 3 large (1-bit: 1 = dot): the share of dot
  // cells of all planes that hold that drop, 0..1.
  std::array<double, 4> drops{};
};

struct ToneResponse {
  Ramp ramp;
  std::vector<TonePoint> points;  // steps 0, 5, ..., 255
};

// The mean coverage over the planes at a point.
double MeanCoverage(const TonePoint& point);

// Where the mean coverage along a ramp falls furthest below the highest it
// reached before: from that high to the low at step. fall is 0 for a ramp
// whose coverage never falls.
struct CoverageFall {
  double high = 0, low = 0;
  int step = 0;
  double fall() const { return high - low; }
};
CoverageFall LargestFall(const ToneResponse& tone);

// What the halftoner of one entry needs to know about it.
struct Engine {
  HalftoneInstance* instance = nullptr;  // negotiated to the end
  bool colour = false;                   // four planes of CMYK, else one K
  int bits = 2;                          // bits per dot, 1 or 2
  uint32_t x_resolution = 0, y_resolution = 0;
  uint32_t line_width = 0;  // the instance's lineWidth
  tools::DropModel drops;   // the store's (printer.json)
  // The soft proof the ramp previews render through; null: the flat view.
  const print::SoftProof* proof = nullptr;
};

// Dots a measured patch is wide and the rows it runs; the first rows, while
// the error lines fill, are not counted.
inline constexpr uint32_t kPatchWidth = 256, kPatchRows = 48, kPatchSkip = 8;

// Halftones one patch per step of the ramp and counts its dots. Throws
// std::runtime_error naming the result code when a band fails.
ToneResponse MeasureRamp(const Engine& engine, const Ramp& ramp);

// The width in dots of the preview page at x_resolution for an engine of
// bits per dot: two inches, and at least 400 bytes of dots.
uint32_t PreviewPageWidth(uint32_t x_resolution, int bits);

// Prints the ramps one under the other, white at the left, as a page of
// PreviewPageWidth dots, and writes its preview (at most 400 pixels across)
// and a 1:1 crop of its middle (160 dots square) through the print
// pipeline's renderer. Throws what the halftoner or the writer throws.
void WriteRampPreview(const Engine& engine, const std::vector<Ramp>& ramps,
                      const std::string& preview_path,
                      const std::string& crop_path);

}  // namespace cmht::report

#endif  // CMHT_TOOLS_REPORT_RAMPS_H
