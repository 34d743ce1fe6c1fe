// The report's HTML page: the overview figure (overview.svg) when any entry
// was reported, then per entry its figure beside the preview and crop of
// its ramps, or the reason it was not reported.
#ifndef CMHT_TOOLS_REPORT_HTML_PAGE_H
#define CMHT_TOOLS_REPORT_HTML_PAGE_H

#include <string>

#include "report/report.h"

namespace cmht::report {

// The page for entries of the store at store_name; files are linked by
// their names relative to the page.
std::string ReportHtml(const std::string& store_name,
                       const std::vector<EntryReport>& entries);

}  // namespace cmht::report

#endif  // CMHT_TOOLS_REPORT_HTML_PAGE_H
