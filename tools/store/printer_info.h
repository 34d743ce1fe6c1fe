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

// The physics of a virtual printer that `cmht measure` reads printed
// charts through (tools/measure): the colours of the paper, of each ink's
// solid and of the overprints, as Lab under D50, a Yule-Nielsen factor over
// the area each ink covers, the dot gain of each ink and seeded measurement
// noise. Inks in the order cyan, magenta, yellow, black.
struct VirtualPrinter {
  using Lab = std::array<double, 3>;
  Lab paper = {95, 0, -2};
  std::array<Lab, 4> solids = {
      {{55, -37, -50}, {48, 74, -3}, {89, -5, 93}, {16, 0, 0}}};
  // Overprints by ink set, bit 0 cyan .. bit 3 black (3 is cyan and
  // magenta); a set not given is the product of its solids' reflectances.
  std::map<int, Lab> overprints;
  // Extra coverage at half coverage: a share a becomes a + 4 g a (1 - a).
  std::array<double, 4> dotGain = {0.15, 0.15, 0.15, 0.15};
  double yuleNielsen = 2.0;
  // Standard deviation of the noise added to each of L*, a* and b*.
  double noise = 0;
  uint64_t seed = 1;
  bool operator==(const VirtualPrinter&) const = default;
};

// An empty string when the model can be used, else what is wrong with it.
std::string CheckVirtualPrinter(const VirtualPrinter& v);

// "cyan+magenta" for the ink set bits 3; the names the manifest and
// printer.json use.
std::string InkSetName(int set);
// The ink set of a name such as "cyan+magenta+black", or -1.
int InkSetOfName(const std::string& name);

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
  // The virtual printer, when the manifest describes one.
  std::optional<VirtualPrinter> virtualPrinter;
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
