#include <cstdio>
#include <exception>
#include <string>

#include "cli/commands.h"
#include "decode/resource_parse.h"
#include "decode/resource_text.h"
#include "decode/store_map.h"
#include "store/printer_info.h"

namespace cmht::tools {

int ShowCommand(const std::filesystem::path& storePath,
                std::optional<uint32_t> number, std::ostream& out,
                std::ostream& err) {
  std::error_code ec;
  if (!std::filesystem::is_directory(storePath, ec)) {
    err << "cmht: " << storePath.string() << " is not a store directory\n";
    return 1;
  }
  const ResourceStore store(storePath);
  const StoreMap map = MapStore(store);
  int status = 0;
  auto describe = [&](uint32_t n, bool full) {
    std::string error;
    const auto bytes = store.Read(n, &error);
    if (!bytes) {
      err << "cmht: " << error << "\n";
      status = 1;
      return;
    }
    const auto kind = map.kinds.find(n);
    if (kind == map.kinds.end()) {
      out << n << ": " << bytes->size()
          << " bytes, named by no other resource\n";
      return;
    }
    // The whole text is made before any of it is written, so that a
    // malformed resource leaves no half line behind.
    try {
      const std::string head = std::to_string(n) + ": " +
                               KindName(kind->second) + ", " +
                               std::to_string(bytes->size()) + " bytes";
      if (full) {
        out << head + "\n" +
                   DescribeResource(kind->second, *bytes, map.channels);
      } else {
        out << head + ": " +
                   SummariseResource(kind->second, *bytes, map.channels) + "\n";
      }
    } catch (const DecodeError& e) {
      err << "cmht: resource " << n << " (" << KindName(kind->second)
          << ") is malformed: " << e.what() << "\n";
      status = 1;
    }
  };
  if (number) {
    describe(*number, true);
    return status;
  }
  std::vector<std::string> strays;
  for (const uint32_t n : store.Numbers(&strays)) describe(n, false);
  for (const auto& s : strays) out << "not a resource: " << s << "\n";
  std::string why;
  if (const std::optional<PrinterInfo> info =
          ReadPrinterInfo(storePath, &why)) {
    const DropModel& d = info->drops;
    char line[160];
    std::snprintf(line, sizeof line,
                  "drops: ink %.3g/%.3g/%.3g, cover %.3g/%.3g/%.3g "
                  "(small/middle/large)\n",
                  d.ink[0], d.ink[1], d.ink[2], d.cover[0], d.cover[1],
                  d.cover[2]);
    out << line;
    if (const auto& v = info->virtualPrinter) {
      auto lab = [](const VirtualPrinter::Lab& c) {
        char text[48];
        std::snprintf(text, sizeof text, "%.1f %.1f %.1f", c[0], c[1], c[2]);
        return std::string(text);
      };
      out << "virtual printer: paper " << lab(v->paper) << "; solids C "
          << lab(v->solids[0]) << ", M " << lab(v->solids[1]) << ", Y "
          << lab(v->solids[2]) << ", K " << lab(v->solids[3]) << "; "
          << v->overprints.size() << " overprints given";
      std::snprintf(line, sizeof line,
                    "; dot gain %.0f/%.0f/%.0f/%.0f%%, Yule-Nielsen %.2g, "
                    "noise %.2g, seed %llu\n",
                    100 * v->dotGain[0], 100 * v->dotGain[1],
                    100 * v->dotGain[2], 100 * v->dotGain[3], v->yuleNielsen,
                    v->noise, static_cast<unsigned long long>(v->seed));
      out << line;
    }
  } else {
    err << "cmht: " << why << "\n";
    status = 1;
  }
  for (const auto& m : map.missing) {
    err << "cmht: " << m << "\n";
    status = 1;
  }
  return status;
}

}  // namespace cmht::tools
