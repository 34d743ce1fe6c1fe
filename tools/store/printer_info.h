// What the tools know of the printer beside its resources: the drop model,
// the output profiles the colour tables were built from and how gray input
// prints. The build writes it to printer.json in the store, beside a copy
// of each profile; the library never sees it. The preview, the figures
// line, the report and the tone design all weigh drops through it; the
// soft proof renders through the profiles.
#ifndef CMHT_TOOLS_STORE_PRINTER_INFO_H
#define CMHT_TOOLS_STORE_PRINTER_INFO_H

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace cmht::tools {

// Index 0 small (code 1), 1 middle (code 2), 2 large (code 3); a 1-bit
// engine's dot is a large drop.
struct DropModel {
  // Ink of each drop relative to the large drop (large = 1).
  std::array<double, 3> ink = {0.25, 0.55, 1.0};
  // Share of a dot cell each drop covers as seen on paper.
  std::array<double, 3> cover = {0.25, 0.55, 1.0};

  // Per dot code 0..3 (or, for 1-bit planes, 0..1): the ink laid.
  std::array<double, 4> InkOfCode(int bits) const;
  std::array<double, 4> CoverOfCode(int bits) const;
  bool operator==(const DropModel&) const = default;
};

// The calibration record the tools hand the library for a store whose
// curves linearise the inks: the channel map's key and one value per ink.
struct CalibrationRecordInfo {
  uint8_t key = 0;
  std::vector<uint8_t> values;
  bool operator==(const CalibrationRecordInfo&) const = default;
};

struct PrinterInfo {
  DropModel drops;
  // Colour resource number -> the store file ("profile-1.icc", ...) of the
  // output profile its table was built from.
  std::map<uint32_t, std::string> profiles;
  // Gray pictures and pages print on black ink alone (else through the
  // colour tables, on every ink).
  bool grayOnBlack = false;
  // Set when the store's calibration chain linearises the inks; the
  // entries whose colour resources have a calibration directory are then
  // printed through it.
  std::optional<CalibrationRecordInfo> calibration;
  bool operator==(const PrinterInfo&) const = default;
};

// The file in a store that holds the printer information.
inline constexpr const char* kPrinterInfoFile = "printer.json";

// printer.json and the kept profiles: the files of a store that are not
// resources.
bool IsStoreSideFile(const std::string& name);

// An empty string when the model can be used, else what is wrong with it.
std::string CheckDropModel(const DropModel& d);

// The printer information of a store. A store without printer.json has the
// defaults. A file that cannot be read or parsed, or whose model fails
// CheckDropModel, gives nullopt and *error (when given) says why.
std::optional<PrinterInfo> ReadPrinterInfo(const std::filesystem::path& store,
                                           std::string* error);

// printer.json's text for info.
std::string PrinterInfoJson(const PrinterInfo& info);

}  // namespace cmht::tools

#endif  // CMHT_TOOLS_STORE_PRINTER_INFO_H
