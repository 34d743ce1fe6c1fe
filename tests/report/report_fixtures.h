// Shared by the report's tests: a check that a piece of SVG or HTML has
// well-formed tags.
#ifndef CMHT_TESTS_REPORT_REPORT_FIXTURES_H
#define CMHT_TESTS_REPORT_REPORT_FIXTURES_H

#include <string>
#include <vector>

#include "support/scratch_dir.h"

namespace cmht::report::test {

using cmht::test::ReadText;
using cmht::test::ScratchDir;

// "" when every tag of text is closed in order (self-closing tags, <?...?>,
// <!...> and the void elements of HTML count as closed) and no '<' or '&'
// stands bare in text; else what is wrong.
inline std::string TagProblem(const std::string& text, bool html) {
  static const std::vector<std::string> kVoid = {"meta", "img", "br", "link", "hr"};
  std::vector<std::string> open;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&') {
      const size_t semi = text.find(';', i);
      if (semi == std::string::npos || semi - i > 6) return "bare & at " + std::to_string(i);
      continue;
    }
    if (text[i] != '<') continue;
    const size_t end = text.find('>', i);
    if (end == std::string::npos) return "unclosed < at " + std::to_string(i);
    const std::string tag = text.substr(i + 1, end - i - 1);
    i = end;
    if (tag.empty()) return "empty tag";
    if (tag[0] == '?' || tag[0] == '!') continue;
    if (tag.find('<') != std::string::npos) return "< inside a tag: " + tag;
    if (tag[0] == '/') {
      const std::string name = tag.substr(1);
      if (open.empty() || open.back() != name) return "</" + name + "> closes nothing open";
      open.pop_back();
      continue;
    }
    if (tag.back() == '/') continue;
    const std::string name = tag.substr(0, tag.find_first_of(" \n\t"));
    bool is_void = false;
    for (const std::string& v : kVoid) is_void = is_void || (html && v == name);
    if (!is_void) open.push_back(name);
  }
  return open.empty() ? "" : "<" + open.back() + "> never closed";
}

}  // namespace cmht::report::test

#endif  // CMHT_TESTS_REPORT_REPORT_FIXTURES_H
