#include "store/printer_info.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace cmht::tools {
namespace {

std::array<double, 4> OfCode(const std::array<double, 3>& per_drop, int bits) {
  if (bits == 1) return {0, per_drop[2], 0, 0};
  return {0, per_drop[0], per_drop[1], per_drop[2]};
}

bool IsProfileName(const std::string& name) {
  if (!name.starts_with("profile-") || !name.ends_with(".icc")) return false;
  const std::string digits = name.substr(8, name.size() - 12);
  return !digits.empty() && digits.size() < 6 &&
         digits.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

bool IsStoreSideFile(const std::string& name) {
  return name == kPrinterInfoFile || IsProfileName(name);
}

std::array<double, 4> DropModel::InkOfCode(int bits) const {
  return OfCode(ink, bits);
}
std::array<double, 4> DropModel::CoverOfCode(int bits) const {
  return OfCode(cover, bits);
}

std::string CheckDropModel(const DropModel& d) {
  const auto& v = d.ink;
  if (!(v[0] > 0 && v[0] < v[1] && v[1] < v[2]))
    return "drop ink must be positive and rise from small to large";
  if (v[2] != 1)
    return "drop ink is relative to the large drop, whose ink is 1";
  for (const double c : d.cover) {
    if (!(c > 0 && c <= 1)) return "drop cover must lie in (0, 1]";
  }
  if (!(d.cover[0] <= d.cover[1] && d.cover[1] <= d.cover[2]))
    return "drop cover must not fall from small to large";
  return "";
}

std::optional<PrinterInfo> ReadPrinterInfo(const std::filesystem::path& store,
                                           std::string* error) {
  const std::filesystem::path file = store / kPrinterInfoFile;
  auto fail = [&](const std::string& why) -> std::optional<PrinterInfo> {
    if (error) *error = file.string() + ": " + why;
    return std::nullopt;
  };
  PrinterInfo info;
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) return info;
  std::ifstream in(file, std::ios::binary);
  if (!in) return fail("cannot be read");
  const nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return fail("is not a JSON object");
  if (j.contains("drops")) {
    const nlohmann::json& d = j["drops"];
    if (!d.is_object()) return fail("drops must be an object");
    auto triple = [&](const char* key, std::array<double, 3>* out) {
      if (!d.contains(key)) return true;
      const nlohmann::json& a = d[key];
      if (!a.is_array() || a.size() != 3) return false;
      for (size_t i = 0; i < 3; ++i) {
        if (!a[i].is_number()) return false;
        (*out)[i] = a[i].get<double>();
      }
      return true;
    };
    if (!triple("ink", &info.drops.ink))
      return fail("drops.ink must be three numbers");
    info.drops.cover = info.drops.ink;
    if (!triple("cover", &info.drops.cover))
      return fail("drops.cover must be three numbers");
  }
  if (const std::string why = CheckDropModel(info.drops); !why.empty())
    return fail(why);
  if (j.contains("profiles")) {
    const nlohmann::json& p = j["profiles"];
    if (!p.is_object())
      return fail("profiles must map colour tables to profile files");
    for (const auto& [key, value] : p.items()) {
      if (!value.is_string() || !IsProfileName(value.get<std::string>()) ||
          key.empty() || key.size() > 9 ||
          key.find_first_not_of("0123456789") != std::string::npos)
        return fail("profiles: \"" + key + "\" must name a profile-N.icc");
      info.profiles[static_cast<uint32_t>(std::stoul(key))] =
          value.get<std::string>();
    }
  }
  if (j.contains("grayInput")) {
    const nlohmann::json& g = j["grayInput"];
    if (!g.is_string() || (g != "black" && g != "colour"))
      return fail("grayInput must be \"black\" or \"colour\"");
    info.grayOnBlack = g == "black";
  }
  if (j.contains("calibration")) {
    const nlohmann::json& c = j["calibration"];
    const char* shape =
        "calibration must be {\"key\": 0..253, \"values\": [30..70, ...]}";
    if (!c.is_object() || !c.contains("key") || !c["key"].is_number_integer() ||
        c["key"].get<int64_t>() < 0 || c["key"].get<int64_t>() > 253 ||
        !c.contains("values") || !c["values"].is_array() ||
        c["values"].empty() || c["values"].size() > 20)
      return fail(shape);
    CalibrationRecordInfo record;
    record.key = static_cast<uint8_t>(c["key"].get<int64_t>());
    for (const nlohmann::json& v : c["values"]) {
      if (!v.is_number_integer() || v.get<int64_t>() < 30 ||
          v.get<int64_t>() > 70)
        return fail(shape);
      record.values.push_back(static_cast<uint8_t>(v.get<int64_t>()));
    }
    info.calibration = record;
  }
  return info;
}

std::string PrinterInfoJson(const PrinterInfo& info) {
  nlohmann::json j = {
      {"drops", {{"ink", info.drops.ink}, {"cover", info.drops.cover}}}};
  nlohmann::json profiles = nlohmann::json::object();
  for (const auto& [number, file] : info.profiles)
    profiles[std::to_string(number)] = file;
  j["profiles"] = profiles;
  j["grayInput"] = info.grayOnBlack ? "black" : "colour";
  if (info.calibration)
    j["calibration"] = {{"key", info.calibration->key},
                        {"values", info.calibration->values}};
  return j.dump(2) + "\n";
}

}  // namespace cmht::tools
