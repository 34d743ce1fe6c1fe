// `cmht report STORE`: every entry of a store's colour directory negotiated
// as a driver would (no calibration), a gray ramp and colour ramps
// halftoned through it, and for each entry a figure (SVG and PNG) of the
// tone response and the colour table's ink curves, a preview of the ramps
// as ink on paper and a 1:1 crop of their dots; a figure of every entry's
// gray ramp (overview.svg, .png); an HTML page (index.html) shows them all.
#ifndef CMHT_TOOLS_REPORT_REPORT_H
#define CMHT_TOOLS_REPORT_REPORT_H

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "report/ramps.h"

namespace cmht::report {

class ReportError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ReportOptions {
  std::filesystem::path store;
  std::filesystem::path output = "report";
  std::string font;  // TrueType font for the PNG figures; empty: the build's
};

struct EntryReport {
  size_t number = 0;             // line of the directory, from 1
  uint32_t colour_resource = 0;  // the number the line names
  std::string title;  // "entry 3: colour resource 3001, 720x360 dpi, ..."
  enum Status { kReported, kUnreachable, kFailed } status = kReported;
  std::string problem;  // why the entry is not reported
  std::string stem;     // its files: <stem>.svg, .png, .preview.png, .crop.png
  std::vector<ToneResponse> tones;  // gray first
};

struct Report {
  std::vector<EntryReport> entries;  // in directory order
  std::filesystem::path page;        // the HTML page
  int Failed() const;
};

// Writes the report into options.output (made when missing): every file
// under a temporary name first, the page last. Throws ReportError naming
// the store and the reason when its colour directory cannot be read or
// parsed, or the output cannot be written; an entry that fails is reported
// as failed and the others go on.
Report WriteReport(const ReportOptions& options);

// The command: a line per entry and the page's path on out, errors on err.
// Returns 0 when every reachable entry was reported, 1 otherwise.
int RunReport(const ReportOptions& options, std::ostream& out,
              std::ostream& err);

}  // namespace cmht::report

#endif  // CMHT_TOOLS_REPORT_REPORT_H
