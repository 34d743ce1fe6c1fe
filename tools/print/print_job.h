// A print job: pictures, CUPS raster streams and the test chart, each page
// negotiated, halftoned and written on its own, several pages at once.
#ifndef CMHT_TOOLS_PRINT_PRINT_JOB_H
#define CMHT_TOOLS_PRINT_PRINT_JOB_H

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cmht/cmht.h"
#include "print/chart.h"
#include "print/page.h"
#include "print/page_layout.h"

namespace cmht::print {

struct PrintOptions {
  std::vector<std::string> inputs;  // files; "-" is a CUPS raster on stdin
  bool chart = false;               // print the built-in test chart too
  // Its pages, one page of output each, and the sheet they are drawn for
  // (unset: the page of --page, else A4, filled as a picture that states
  // no size; set: printed at that size).
  std::vector<ChartPage> chart_pages = {ChartPage::kAll};
  std::optional<PageSize> chart_size;
  std::string output_dir = ".";
  std::string store;  // resource store directory

  // Print parameters and the driver's adjustments.
  bool colour = true;
  uint32_t x_resolution = 1440, y_resolution = 720;
  uint32_t halftone_mode = 2;
  int32_t pixel_repeat = 0;
  uint32_t table_key = 0;  // media key (directory column 8)
  uint32_t class_key = 0;  // class key (directory column 4)
  uint32_t group = 1;      // colour matching's group; halftoning uses 1
  int32_t subgroup = 0;
  uint32_t colour_mode = 0, correction_mode = 0, gray_mode = 0;
  int32_t brightness = 0, contrast = 0, saturation = 0;
  int32_t red_offset = 0, green_offset = 0, blue_offset = 0;
  int32_t gamma = 0;             // 100..300; 0 gives no gamma option
  std::string curve_file;        // 768 bytes: red, green, blue curves
  std::string calibration_file;  // a calibration record

  // Input colour: a profile that overrides what pictures state, and the
  // rendering intent of the conversion into the tables' input space.
  std::string input_profile;
  std::string intent = "perceptual";
  // The preview: a soft proof through the store's output profile in
  // proof_intent, or (proof false) the flat ink view.
  bool proof = true;
  std::string proof_intent = "relative";
  // The inputs are device charts (print/device_chart.h): TIFFs of ink
  // amounts printed dot for dot through device tables, with no input
  // colour, no scaling and none of the adjustments.
  bool device = false;

  // Printed size (print/page_layout.h): a picture prints at its own size
  // when it states a resolution, fitted to the printable area of the page
  // (the page less its margins) as fit says; width_mm or width_dots, when
  // set, give its width outright. on_page: the planes cover the printable
  // area with the picture centred, rather than the picture alone. A CUPS
  // page keeps the physical size its header gives unless width_dots is set.
  PageSize page;
  double margin_mm = 0;
  Fit fit = Fit::kAuto;
  bool on_page = false;
  double width_mm = 0;
  uint32_t width_dots = 0;

  uint32_t band_dots = 0;  // dots per Halftone call; 0: the whole row
  int jobs = 0;  // pages at once; 0: the cores present; 1 also runs each
                 // page's stages on one thread (PageSetup::stage_threads)
  bool progress = false;      // progress bar on stderr
  bool figures_json = false;  // figures of each page, and the summary, as
                              // lines of JSON
  uint32_t preview_width = 1200;
};

// Makes the halftoner of one page of width dots: negotiates its own
// instances. Throws PrintError.
using HalftonerFactory = std::function<std::unique_ptr<RowHalftoner>(
    const PrintOptions& options, uint32_t width)>;

// The factory over the library and the options' resource store.
HalftonerFactory LibraryFactory();

// The factory of device charts: the entry negotiated twice, on each device
// table (print/device_chart.h).
HalftonerFactory DeviceFactory();

// The parameter blocks of a page: (colour matching, halftoning).
PrintParams ColourParams(const PrintOptions& o, uint32_t width);
PrintParams HalftoneParams(const PrintOptions& o, uint32_t width);

// The layout request of a picture printed with these options.
LayoutRequest PictureLayout(const PrintOptions& o);

// Checks the options (ranges, files) before any page starts; throws
// PrintError naming the option.
void CheckOptions(const PrintOptions& o);

// The size in dots a page from src prints at, named name in messages.
// physical: keep the size the page states at its resolution (a CUPS page)
// unless o.width_dots is set (then that width, keeping the aspect); a
// picture is laid out by PictureLayout. Throws PrintError when a side is beyond
// kMaxSide, before anything of the page is read.
struct PrintedSize {
  uint32_t width = 0, height = 0;
};
PrintedSize PagePrintedSize(const RowSource& src, bool physical,
                            const std::string& name, const PrintOptions& o);

// Prints one page from src to <stem>.*, named name in messages. physical:
// keep the size the page states at its resolution (a CUPS page) unless
// o.width_dots is set. progress, when set, is called with (rows added to
// the total, rows done).
PageFigures PrintSource(
    RowSource& src, bool physical, const std::string& name,
    const std::string& stem, const PrintOptions& o,
    const HalftonerFactory& factory,
    const std::function<void(uint64_t, uint64_t)>& progress = {});

// Runs the job: one figures line per page on out, in input order, then a
// summary line (pages, time, peak memory); errors on err, each naming its
// input. Returns 0 when every page printed, 1 otherwise.
int RunPrint(const PrintOptions& options, const HalftonerFactory& factory,
             std::ostream& out, std::ostream& err);

}  // namespace cmht::print

#endif  // CMHT_TOOLS_PRINT_PRINT_JOB_H
