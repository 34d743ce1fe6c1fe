// Shared by the report's tests: a check that a piece of SVG or HTML parses.
#ifndef CMHT_TESTS_REPORT_REPORT_FIXTURES_H
#define CMHT_TESTS_REPORT_REPORT_FIXTURES_H

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <string>

#include "support/scratch_dir.h"

namespace cmht::report::test {

using cmht::test::ReadText;
using cmht::test::ScratchDir;

// "" when text parses, as XML (SVG) or as HTML, without an error; else the
// first error with its line. HTML5 elements that the HTML parser does not
// know are no error.
inline std::string TagProblem(const std::string& text, bool html) {
  xmlResetLastError();
  const int size = static_cast<int>(text.size());
  xmlDocPtr doc = html ? htmlReadMemory(text.data(), size, nullptr, "UTF-8",
                                        HTML_PARSE_NONET | HTML_PARSE_NOERROR |
                                            HTML_PARSE_NOWARNING)
                       : xmlReadMemory(text.data(), size, nullptr, nullptr,
                                       XML_PARSE_NONET | XML_PARSE_NOERROR |
                                           XML_PARSE_NOWARNING);
  std::string problem = doc == nullptr ? "not parsed at all" : "";
  const xmlError* error = xmlGetLastError();
  if (error != nullptr && error->level >= XML_ERR_ERROR &&
      error->code != XML_HTML_UNKNOWN_TAG) {
    problem = "line " + std::to_string(error->line) + ": " +
              (error->message != nullptr ? error->message : "error");
  }
  xmlFreeDoc(doc);
  return problem;
}

}  // namespace cmht::report::test

#endif  // CMHT_TESTS_REPORT_REPORT_FIXTURES_H
