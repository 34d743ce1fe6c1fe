// A laid-out plot as a standalone SVG document.
#ifndef CMHT_TOOLS_REPORT_SVG_WRITER_H
#define CMHT_TOOLS_REPORT_SVG_WRITER_H

#include <string>

#include "report/plot.h"

namespace cmht::report {

// The SVG text of scene: one element per shape, in order; a panel's frame
// has class "frame" and its curves class "curve". Text is escaped.
std::string SceneSvg(const Scene& scene);

// s with &, <, >, " and ' replaced by their XML entities.
std::string XmlEscape(const std::string& s);

}  // namespace cmht::report

#endif  // CMHT_TOOLS_REPORT_SVG_WRITER_H
