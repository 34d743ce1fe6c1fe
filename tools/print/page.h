// One printed page: the picture is scaled to the printed size, halftoned row
// by row in bands, and written as one file of packed rows per plane, a JSON
// sidecar, a preview and a 1:1 crop; the page's figures come back.
#ifndef CMHT_TOOLS_PRINT_PAGE_H
#define CMHT_TOOLS_PRINT_PAGE_H

#include <array>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "print/preview.h"
#include "print/row_source.h"

namespace cmht::print {

// Halftones rows of source pixels into packed plane rows. Implemented over
// the library's Halftone call (LibraryHalftoner); the page loop needs no
// more than this.
class RowHalftoner {
 public:
  virtual ~RowHalftoner() = default;
  virtual int Planes() const = 0;      // 4 (CMYK) or 1
  virtual int BitsPerDot() const = 0;  // 2, or 1 for the binary engines
  // source: width pixels in the layout of Resampler (colour 4 bytes, mono
  // 1). planes: Planes() rows of RowBytes(width) bytes, plane_stride apart,
  // to be filled completely. Throws PrintError.
  virtual void HalftoneRow(const uint8_t* source, uint32_t width, uint32_t row,
                           uint8_t* planes, uint64_t plane_stride) = 0;
  // The resource entry used, as a JSON value for the sidecar.
  virtual nlohmann::ordered_json EntryJson() const { return nullptr; }
  // The colour resource the page's table came from, when there is one.
  virtual std::optional<uint32_t> ColourResource() const {
    return std::nullopt;
  }
};

inline uint64_t RowBytes(uint32_t width, int bits) {
  return (uint64_t{width} * bits + 7) / 8;
}

struct PageSetup {
  uint32_t width = 0, height = 0;  // printed size in dots
  bool colour = true;
  uint32_t x_resolution = 0, y_resolution = 0;
  // Where the outputs go: <stem>.plane<N> (N = 0..planes-1, packed rows),
  // <stem>.json, <stem>.preview.png, <stem>.crop.png.
  std::string stem;
  // Added to the sidecar's object in their order: every option used.
  nlohmann::ordered_json sidecar = nlohmann::ordered_json::object();
  uint32_t preview_width = 1200;
  tools::DropModel drops;            // the store's; recorded in the sidecar
  const SoftProof* proof = nullptr;  // the preview's; null: the flat view
  // When set, gives each row the halftoner reads (width pixels of four
  // bytes) in place of the source scaled to the printed size: a device
  // chart's ink amounts, which no filter may touch.
  std::function<void(uint8_t* row)> rows;
  // Reading and scaling, halftoning and writing each on a thread of their
  // own (the halftoning on the calling thread), with a few bands of rows
  // between them; false: all in turn on the calling thread. The output is
  // the same either way.
  bool stage_threads = false;
};

struct PageFigures {
  std::string name;  // what was printed (file, page)
  uint32_t width = 0, height = 0, x_resolution = 0, y_resolution = 0;
  int planes = 0, bits = 0;
  std::vector<DotCounts> counts;  // per plane
  std::vector<double> ink;        // per plane, mean ink laid per dot 0..1
  double seconds = 0;
  // Processor time of the halftone calls alone: the engine's share of the
  // page's time.
  double halftone_seconds = 0;
};

// "name: W x H dots at X x Y dpi; drops small/middle/large and ink: C
// 1/2/3 12.5%, M ...; 1.23 s": dots per plane by drop size, mean ink laid
// per dot (by the drop model: 100% is a large drop in every cell), time. A
// one-bit page says "dots and ink: K 123 4.5%".
std::string FiguresLine(const PageFigures& f);

// The same figures as one line of JSON: name, width, height, xResolution,
// yResolution, bitsPerDot, planes [{ink, small, middle, large (or dots),
// inkLaid 0..1}], seconds, halftoneSeconds.
std::string FiguresJson(const PageFigures& f);

// Called after each row is written with the count of rows done (with stage
// threads, on the writing stage's thread); it may throw to stop the page.
using RowProgress = std::function<void(uint32_t rows_done)>;

// Prints one page; throws PrintError (and leaves no output of the page
// under its final name) on failure. The sidecar is renamed into place last.
PageFigures PrintPage(RowSource& source, const PageSetup& setup,
                      RowHalftoner& halftoner, const RowProgress& progress);

}  // namespace cmht::print

#endif  // CMHT_TOOLS_PRINT_PAGE_H
