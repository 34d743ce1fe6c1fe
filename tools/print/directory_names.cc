#include "print/directory_names.h"

#include <fstream>
#include <iterator>

#include "print/print_job.h"
#include "print/row_source.h"

namespace cmht::print {
namespace {

bool EndsText(char c) { return c == '\0' || c == '\x1A'; }
bool EndsLine(char c) { return c == '\r' || c == '\n' || EndsText(c); }

// The tokens of each line (blank lines dropped), up to the end of the text.
std::vector<std::vector<std::string>> Lines(std::string_view text) {
  std::vector<std::vector<std::string>> lines(1);
  size_t i = 0;
  while (i < text.size() && !EndsText(text[i])) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      if (!lines.back().empty()) lines.emplace_back();
      ++i;
    } else if (c == ' ' || c == '\t') {
      ++i;
    } else {
      size_t j = i;
      while (j < text.size() && !EndsLine(text[j]) && text[j] != ' ' &&
             text[j] != '\t') {
        ++j;
      }
      lines.back().emplace_back(text.substr(i, j - i));
      i = j;
    }
  }
  if (lines.back().empty()) lines.pop_back();
  return lines;
}

// A number token read as the library reads it: every character but '-'
// counts as a digit (its code minus '0', the byte signed), a '-' anywhere
// negates, and the value wraps at 32 bits.
uint32_t TokenValue(std::string_view token) {
  uint32_t value = 0;
  bool negative = false;
  for (const char c : token) {
    if (c == '-') {
      negative = true;
      continue;
    }
    const int digit = static_cast<signed char>(c) - '0';
    value = value * 10u + static_cast<uint32_t>(digit);
  }
  return negative ? 0u - value : value;
}

}  // namespace

DirectoryNames ReadDirectoryNames(std::string_view text) {
  DirectoryNames names;
  const size_t slashes = text.find("//");
  if (slashes == std::string_view::npos) return names;
  // The rest of the "//" line is the version; the next line the heading.
  const std::vector<std::vector<std::string>> lines =
      Lines(text.substr(slashes + 2));
  size_t l = 0;
  // The version line may be blank after "//" (then the first non-empty line
  // is the heading): find where the "//" line ends.
  const size_t eol = text.find_first_of("\r\n", slashes);
  const bool version_tokens =
      eol != std::string_view::npos &&
      text.substr(slashes + 2, eol - slashes - 2).find_first_not_of(" \t") !=
          std::string_view::npos;
  l = version_tokens ? 2 : 1;
  while (l < lines.size() && lines[l][0][0] != '/') ++l;  // entries
  ++l;
  if (l < lines.size()) names.groups = lines[l++];
  if (l < lines.size()) {
    std::vector<std::string> list = lines[l++];
    if (!list.empty() && list[0][0] != 'P') {
      names.class_base = TokenValue(list[0]);
      list.erase(list.begin());
    }
    names.classes = list;
  }
  if (l < lines.size()) names.modes = lines[l++];
  return names;
}

uint32_t ResolveKey(const std::string& option, const std::string& value,
                    const std::vector<std::string>& names, uint32_t base) {
  if (!value.empty() &&
      value.find_first_not_of("0123456789") == std::string::npos &&
      value.size() < 10) {
    return static_cast<uint32_t>(std::stoul(value));
  }
  size_t found = names.size();
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i] == value) found = i;
  }
  if (found == names.size()) {
    std::string offered;
    for (const std::string& n : names) offered += " " + n;
    throw PrintError("--" + option + " " + value +
                     ": the colour directory names" +
                     (offered.empty() ? std::string(" none") : offered));
  }
  return base + static_cast<uint32_t>(found);
}

void ResolveSelectionKeys(PrintOptions& o, const std::string& group,
                          const std::string& class_name) {
  auto numeric = [](const std::string& v) {
    return !v.empty() && v.size() < 10 &&
           v.find_first_not_of("0123456789") == std::string::npos;
  };
  if ((group.empty() || numeric(group)) && numeric(class_name)) {
    if (!group.empty()) o.group = ResolveKey("group", group, {}, 0);
    o.class_key = ResolveKey("class", class_name, {}, 0);
    return;
  }
  const std::string path = o.store + "/0";
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    // Without a directory only the default class is unknown; the page's
    // negotiation then reports the missing resource itself.
    if ((group.empty() || numeric(group)) && class_name.empty()) {
      if (!group.empty()) o.group = ResolveKey("group", group, {}, 0);
      return;
    }
    throw PrintError(o.store + ": no colour directory (resource 0) to look "
                     "up --group and --class names in");
  }
  const std::string text{std::istreambuf_iterator<char>(in),
                         std::istreambuf_iterator<char>()};
  const DirectoryNames names = ReadDirectoryNames(text);
  if (!group.empty()) o.group = ResolveKey("group", group, names.groups, 0);
  if (!class_name.empty()) {
    o.class_key = ResolveKey("class", class_name, names.classes,
                             names.class_base);
  } else {
    o.class_key = names.class_base;
  }
}

}  // namespace cmht::print
