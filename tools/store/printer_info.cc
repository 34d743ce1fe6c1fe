#include "store/printer_info.h"

#include <algorithm>
#include <cmath>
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

namespace {

constexpr const char* kInkNames[4] = {"cyan", "magenta", "yellow", "black"};

bool IsLab(const VirtualPrinter::Lab& c) {
  return c[0] >= 0 && c[0] <= 100 && std::abs(c[1]) <= 200 &&
         std::abs(c[2]) <= 200;
}

// The Lab triple of j, or nullopt.
std::optional<VirtualPrinter::Lab> LabOf(const nlohmann::json& j) {
  if (!j.is_array() || j.size() != 3) return std::nullopt;
  VirtualPrinter::Lab c{};
  for (size_t i = 0; i < 3; ++i) {
    if (!j[i].is_number()) return std::nullopt;
    c[i] = j[i].get<double>();
  }
  return c;
}

// The "virtualPrinter" object of printer.json, or why it is unfit.
std::optional<VirtualPrinter> ReadVirtualPrinter(const nlohmann::json& j,
                                                 std::string* why) {
  auto fail = [&](const std::string& w) -> std::optional<VirtualPrinter> {
    *why = "virtualPrinter: " + w;
    return std::nullopt;
  };
  if (!j.is_object()) return fail("must be an object");
  VirtualPrinter v;
  if (j.contains("paper")) {
    const auto c = LabOf(j["paper"]);
    if (!c) return fail("paper must be L*, a*, b*");
    v.paper = *c;
  }
  if (j.contains("solids")) {
    const nlohmann::json& s = j["solids"];
    if (!s.is_object()) return fail("solids must map inks to L*, a*, b*");
    for (int i = 0; i < 4; ++i) {
      if (!s.contains(kInkNames[i])) continue;
      const auto c = LabOf(s[kInkNames[i]]);
      if (!c)
        return fail(std::string("solids.") + kInkNames[i] +
                    " must be L*, a*, b*");
      v.solids[i] = *c;
    }
  }
  if (j.contains("overprints")) {
    const nlohmann::json& o = j["overprints"];
    if (!o.is_object()) return fail("overprints must map ink sets to Lab");
    for (const auto& [name, value] : o.items()) {
      const int set = InkSetOfName(name);
      const auto c = LabOf(value);
      if (set < 0 || !c)
        return fail("overprints: \"" + name +
                    "\" must be inks such as cyan+magenta, with L*, a*, b*");
      v.overprints[set] = *c;
    }
  }
  if (j.contains("dotGain")) {
    const nlohmann::json& g = j["dotGain"];
    if (!g.is_array() || g.size() != 4)
      return fail("dotGain must be four numbers (C, M, Y, K)");
    for (size_t i = 0; i < 4; ++i) {
      if (!g[i].is_number()) return fail("dotGain must be four numbers");
      v.dotGain[i] = g[i].get<double>();
    }
  }
  auto number = [&](const char* key, double* out) {
    if (!j.contains(key)) return true;
    if (!j[key].is_number()) return false;
    *out = j[key].get<double>();
    return true;
  };
  if (!number("yuleNielsen", &v.yuleNielsen))
    return fail("yuleNielsen must be a number");
  if (!number("noise", &v.noise)) return fail("noise must be a number");
  if (j.contains("seed")) {
    if (!j["seed"].is_number_unsigned())
      return fail("seed must be a whole number");
    v.seed = j["seed"].get<uint64_t>();
  }
  if (const std::string w = CheckVirtualPrinter(v); !w.empty()) return fail(w);
  return v;
}

}  // namespace

std::string InkSetName(int set) {
  std::string name;
  for (int i = 0; i < 4; ++i) {
    if (!(set >> i & 1)) continue;
    if (!name.empty()) name += "+";
    name += kInkNames[i];
  }
  return name;
}

int InkSetOfName(const std::string& name) {
  int set = 0;
  size_t start = 0;
  while (start <= name.size()) {
    const size_t end = std::min(name.find('+', start), name.size());
    const std::string ink = name.substr(start, end - start);
    int found = -1;
    for (int i = 0; i < 4; ++i)
      if (ink == kInkNames[i]) found = i;
    if (found < 0 || (set >> found & 1)) return -1;
    set |= 1 << found;
    start = end + 1;
  }
  return set;
}

std::string CheckVirtualPrinter(const VirtualPrinter& v) {
  if (!IsLab(v.paper)) return "paper must be L* 0..100, a* and b* -200..200";
  for (int i = 0; i < 4; ++i) {
    if (!IsLab(v.solids[i]))
      return std::string("the ") + kInkNames[i] +
             " solid must be L* 0..100, a* and b* -200..200";
  }
  for (const auto& [set, lab] : v.overprints) {
    if (set <= 0 || set > 15 || !IsLab(lab))
      return "overprint " + InkSetName(set) +
             " must be L* 0..100, a* and b* -200..200";
  }
  for (const double g : v.dotGain) {
    if (!(g >= 0 && g <= 0.25)) return "dot gain must lie in 0..0.25";
  }
  if (!(v.yuleNielsen >= 1 && v.yuleNielsen <= 10))
    return "the Yule-Nielsen factor must lie in 1..10";
  if (!(v.noise >= 0 && v.noise <= 10)) return "noise must lie in 0..10";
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
  if (j.contains("virtualPrinter")) {
    std::string why;
    info.virtualPrinter = ReadVirtualPrinter(j["virtualPrinter"], &why);
    if (!info.virtualPrinter) return fail(why);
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
  if (const auto& v = info.virtualPrinter) {
    nlohmann::json solids = nlohmann::json::object();
    for (int i = 0; i < 4; ++i) solids[kInkNames[i]] = v->solids[i];
    nlohmann::json overprints = nlohmann::json::object();
    for (const auto& [set, lab] : v->overprints)
      overprints[InkSetName(set)] = lab;
    j["virtualPrinter"] = {{"paper", v->paper},
                           {"solids", solids},
                           {"overprints", overprints},
                           {"dotGain", v->dotGain},
                           {"yuleNielsen", v->yuleNielsen},
                           {"noise", v->noise},
                           {"seed", v->seed}};
  }
  if (info.calibration)
    j["calibration"] = {{"key", info.calibration->key},
                        {"values", info.calibration->values}};
  return j.dump(2) + "\n";
}

}  // namespace cmht::tools
