// Device charts printed dot for dot. A measurement chart (a TIFF of ink
// amounts such as printtarg -t or -T writes: CMYK, or RGB and gray standing
// for inverted CMY and for black) must reach the halftoner as the colorant
// amounts it holds, laid by the same engine, screens and dot ratios as any
// other print: only then do its measurements describe the printer that real
// pages go through.
//
// The colour engines take three components per pixel and look their four
// colorants up in the colour table, so a chart is printed through device
// tables written over the entry's own table once its colour resource has
// been read: one whose node (r, g, b) holds C = 255 - r, M = 255 - g,
// Y = 255 - b and no black, and one whose node holds black = 255 - r alone.
// Each page row is halftoned once through each, and the black plane of the
// second joins the cyan, magenta and yellow planes of the first. The
// engines run each plane on its own (its own error line, its own view of
// the matrix), so the planes are those one pass with four components would
// lay. The calibration chain, when the job asks for it, still runs on the
// device tables, so a chart prints through the calibrated printer exactly
// as pictures do. Chart pixels are repeated, never filtered: each becomes a
// whole block of dots.
#ifndef CMHT_TOOLS_PRINT_DEVICE_CHART_H
#define CMHT_TOOLS_PRINT_DEVICE_CHART_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cmht/cmht.h"
#include "print/page.h"
#include "print/row_source.h"

namespace cmht::print {

// The dots one chart pixel becomes, across and down.
struct DotsPerPixel {
  uint32_t x = 1, y = 1;
};

// The entry's resolution over the chart's, each a whole number. Throws
// PrintError naming the chart when it states no resolution or when either
// ratio is not whole (the chart would have to be scaled).
DotsPerPixel ChartDotsPerPixel(const RowSource& chart, const std::string& name,
                               uint32_t x_resolution, uint32_t y_resolution);

// What a chart's channels stand for: "CMYK", "inverted RGB as CMY" or "gray
// as black".
std::string ChartInks(const RowSource& chart);

// The two device tables written over a negotiated colour table.
enum class DeviceTable {
  kCmy,    // node (r, g, b): 255 - r, 255 - g, 255 - b, 0
  kBlack,  // node (r, g, b): 0, 0, 0, 255 - r
};

// Writes table `which` over lut's table at its own grid levels. Throws
// PrintError when the table is not a cube of four colorants (a monochrome
// or four-input table).
void WriteDeviceTable(LutRecord& lut, DeviceTable which);

// Rows of a chart as the device halftoner reads them: four bytes a dot,
// the C, M, Y and K amounts (0 none, 255 full), each chart pixel repeated
// over its block of dots.
class DeviceRows {
 public:
  DeviceRows(RowSource& chart, DotsPerPixel per_pixel);
  uint32_t Width() const { return width_; }
  uint32_t Height() const { return height_; }
  void NextRow(uint8_t* out);

 private:
  RowSource& chart_;
  DotsPerPixel per_pixel_;
  uint32_t width_, height_;
  uint32_t row_ = 0;
  std::vector<uint16_t> raw_;
  std::vector<uint8_t> inks_;  // the current chart row, four bytes a pixel
};

// Halftones rows of DeviceRows through two halftoners negotiated on the
// device tables (cmy on kCmy, black on kBlack).
class DeviceHalftoner final : public RowHalftoner {
 public:
  DeviceHalftoner(std::unique_ptr<RowHalftoner> cmy,
                  std::unique_ptr<RowHalftoner> black);
  int Planes() const override { return 4; }
  int BitsPerDot() const override { return cmy_->BitsPerDot(); }
  void HalftoneRow(const uint8_t* source, uint32_t width, uint32_t row,
                   uint8_t* planes, uint64_t plane_stride) override;
  nlohmann::ordered_json EntryJson() const override {
    return cmy_->EntryJson();
  }
  std::optional<uint32_t> ColourResource() const override {
    return cmy_->ColourResource();
  }

 private:
  std::unique_ptr<RowHalftoner> cmy_, black_;
  std::vector<uint8_t> cmy_source_, black_source_, black_planes_;
};

}  // namespace cmht::print

#endif  // CMHT_TOOLS_PRINT_DEVICE_CHART_H
