// CGATS files as the colour measurement tools write them (.ti1, .ti2, .ti3
// charts and measurements, .cal calibrations): every table of a file with
// its type, keywords, fields and rows, read and written through Little
// CMS's parser.
#ifndef CMHT_TOOLS_CGATS_CGATS_H
#define CMHT_TOOLS_CGATS_CGATS_H

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cmht::tools {

struct CgatsTable {
  std::string type;  // the table's first word: "CTI3", "CAL", ...
  // Keywords in file order, values without their quotes.
  std::vector<std::pair<std::string, std::string>> keywords;
  std::vector<std::string> fields;
  std::vector<std::vector<std::string>> rows;  // one cell per field

  // The keyword's value, or nullopt.
  std::optional<std::string> Keyword(std::string_view name) const;
  // The column of a field, or -1.
  int Field(std::string_view name) const;
  // The cell as a number; nullopt when it is not one.
  std::optional<double> Number(size_t row, int field) const;
};

// Every table of the file, in order. A file that cannot be read or parsed
// gives nullopt and *error says why, naming the file.
std::optional<std::vector<CgatsTable>> ReadCgats(
    const std::filesystem::path& file, std::string* error);

// The tables as text: keywords quoted as the tools write them (numbers
// bare), fields, then the rows.
std::string CgatsText(const std::vector<CgatsTable>& tables);

}  // namespace cmht::tools

#endif  // CMHT_TOOLS_CGATS_CGATS_H
