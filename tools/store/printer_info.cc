#include "store/printer_info.h"

#include <fstream>
#include <nlohmann/json.hpp>

namespace cmht::tools {
namespace {

using json = nlohmann::json;

bool IsProfileName(const std::string& name) {
  if (!name.starts_with("profile-") || !name.ends_with(".icc")) return false;
  const std::string digits = name.substr(8, name.size() - 12);
  return !digits.empty() && digits.size() < 6 &&
         digits.find_first_not_of("0123456789") == std::string::npos;
}

bool ReadDrops(const json& j, const char* key, std::array<double, 3>* out) {
  if (!j.contains(key)) return true;
  const json& a = j[key];
  if (!a.is_array() || a.size() != 3) return false;
  for (int i = 0; i < 3; ++i) {
    if (!a[i].is_number()) return false;
    const double v = a[i].get<double>();
    if (!(v > 0 && v <= 4)) return false;
    (*out)[i] = v;
  }
  return true;
}

}  // namespace

bool IsStoreSideFile(const std::string& name) {
  return name == kPrinterInfoFile || IsProfileName(name);
}

std::optional<PrinterInfo> ReadPrinterInfo(const std::filesystem::path& store,
                                           std::string* error) {
  PrinterInfo info;
  const std::filesystem::path path = store / kPrinterInfoFile;
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return info;
  auto fail = [&](const std::string& what) -> std::optional<PrinterInfo> {
    if (error) *error = path.string() + ": " + what;
    return std::nullopt;
  };
  std::ifstream in(path);
  const json j = json::parse(in, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return fail("not a JSON object");
  if (j.contains("drops")) {
    const json& d = j["drops"];
    if (!d.is_object() || !ReadDrops(d, "ink", &info.drops.ink)) {
      return fail("drops.ink must be three numbers in 0..4");
    }
    info.drops.cover = info.drops.ink;
    if (!ReadDrops(d, "cover", &info.drops.cover)) {
      return fail("drops.cover must be three numbers in 0..4");
    }
  }
  if (j.contains("profiles")) {
    const json& p = j["profiles"];
    if (!p.is_object()) return fail("profiles must map tables to files");
    for (const auto& [key, value] : p.items()) {
      if (!value.is_string() || !IsProfileName(value.get<std::string>()) ||
          key.empty() || key.size() > 10 ||
          key.find_first_not_of("0123456789") != std::string::npos) {
        return fail("profiles: \"" + key + "\" must name a profile-N.icc");
      }
      info.profiles[static_cast<uint32_t>(std::stoull(key))] =
          value.get<std::string>();
    }
  }
  if (j.contains("grayInput")) {
    const json& g = j["grayInput"];
    if (!g.is_string() || (g != "black" && g != "colour")) {
      return fail("grayInput must be \"black\" or \"colour\"");
    }
    info.grayOnBlack = g == "black";
  }
  return info;
}

std::string PrinterInfoJson(const PrinterInfo& info) {
  json j;
  j["drops"] = {{"ink", info.drops.ink}, {"cover", info.drops.cover}};
  json profiles = json::object();
  for (const auto& [number, file] : info.profiles) {
    profiles[std::to_string(number)] = file;
  }
  j["profiles"] = profiles;
  j["grayInput"] = info.grayOnBlack ? "black" : "colour";
  return j.dump(2) + "\n";
}

}  // namespace cmht::tools
