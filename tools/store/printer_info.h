// What the tools know of the printer beside its numbered resources, from
// the store's printer.json (written by `cmht resources build`; the library
// never sees it): the drop model, the output profiles the colour tables were
// built from, and how gray input prints.
#ifndef CMHT_TOOLS_STORE_PRINTER_INFO_H
#define CMHT_TOOLS_STORE_PRINTER_INFO_H

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace cmht::tools {

// The file beside the numbered resources, and the names of the profiles
// kept there ("profile-1.icc", ...): nothing else in a store is not a
// resource.
inline constexpr const char* kPrinterInfoFile = "printer.json";
bool IsStoreSideFile(const std::string& name);

// Index 0 = small drop (code 1), 1 = middle (code 2), 2 = large (code 3); a
// one-bit engine's dot counts as a large drop.
struct DropModel {
  std::array<double, 3> ink{0.25, 0.55, 1.0};    // ink volume, large = 1
  std::array<double, 3> cover{0.25, 0.55, 1.0};  // share of a cell covered
};

struct PrinterInfo {
  DropModel drops;
  // Colour resource number -> the store file of the output profile its
  // table was built from (the soft proof renders through it).
  std::map<uint32_t, std::string> profiles;
  // Gray pictures and pages print on black ink alone (else through the
  // colour tables, on every ink).
  bool grayOnBlack = false;
};

// The store's printer info; a store without printer.json gets the
// defaults. nullopt, with *error saying why, when the file is malformed.
std::optional<PrinterInfo> ReadPrinterInfo(const std::filesystem::path& store,
                                           std::string* error);

// The text of printer.json for info.
std::string PrinterInfoJson(const PrinterInfo& info);

}  // namespace cmht::tools

#endif  // CMHT_TOOLS_STORE_PRINTER_INFO_H
