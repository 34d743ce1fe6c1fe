// A printed chart's patches: the device values and names of each (the .ti2
// that printtarg writes, read with Little CMS's CGATS reader) and where each
// lies on the page (the .cht beside it, written by printtarg -s or -S).
#ifndef CMHT_TOOLS_MEASURE_CHART_LAYOUT_H
#define CMHT_TOOLS_MEASURE_CHART_LAYOUT_H

#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace cmht::measure {

// Every failure of measuring: the message names the file and says what is
// wrong; the tool prints it as is.
class MeasureError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Patch {
  std::string id;                     // SAMPLE_ID
  std::string location;               // SAMPLE_LOC, the name the .cht uses
  std::vector<double> device;         // per device channel, 0..100
  double x = 0, y = 0, w = 0, h = 0;  // on the page, mm from its top left
};

// A table that follows the patches in a CGATS file (the calibration a
// chart was made with, printtarg -I or -K), carried on as it is.
struct CgatsTable {
  std::string sheetType;
  std::vector<std::pair<std::string, std::string>> keywords;
  std::vector<std::string> fields;
  std::vector<std::vector<std::string>> rows;
};

struct ChartLayout {
  std::string colourRep;                   // "CMYK", "RGB", "K", ...
  std::vector<std::string> deviceFields;   // "CMYK_C", ...
  std::vector<Patch> patches;              // in SAMPLE_ID order
  double paperWidth = 0, paperHeight = 0;  // mm (PAPER_SIZE)
  // The .ti2's keywords that a measurement file carries on.
  std::map<std::string, std::string> keywords;
  // The tables after the patches', which a measurement file repeats.
  std::vector<CgatsTable> extraTables;
};

// Reads ti2 and the .cht of the same name beside it (or cht when given).
// Throws MeasureError naming the file when either is missing, is not what
// printtarg writes, or when a patch has no box.
ChartLayout ReadChartLayout(const std::filesystem::path& ti2,
                            const std::filesystem::path& cht = {});

}  // namespace cmht::measure

#endif  // CMHT_TOOLS_MEASURE_CHART_LAYOUT_H
