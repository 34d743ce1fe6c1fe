#include "characterise/verification.h"

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iomanip>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <sstream>

#include "measure/printer_model.h"
#include "print/lcms_context.h"
#include "report/figure_drawing.h"

namespace cmht::characterise {
namespace {

namespace fs = std::filesystem;

using print::Profile;
using print::Transform;

std::vector<CgatsTable> Read(const fs::path& file) {
  std::string error;
  auto tables = tools::ReadCgats(file, &error);
  if (!tables) throw VerifyError(error);
  return std::move(*tables);
}

// The fields of a triple ("RGB_R", "RGB_G", "RGB_B"), or -1s.
std::array<int, 3> Fields(const CgatsTable& t, const char* const (&names)[3]) {
  return {t.Field(names[0]), t.Field(names[1]), t.Field(names[2])};
}

using Xyz = std::array<double, 3>;  // 0..1, D50

Xyz XyzOfLab(const Lab& lab) {
  const cmsCIELab l{lab[0], lab[1], lab[2]};
  cmsCIEXYZ x;
  cmsLab2XYZ(cmsD50_XYZ(), &x, &l);
  return {x.X, x.Y, x.Z};
}

double DeltaE2000(const Lab& a, const Lab& b) {
  const cmsCIELab x{a[0], a[1], a[2]}, y{b[0], b[1], b[2]};
  return cmsCIE2000DeltaE(&x, &y, 1, 1, 1);
}

// sRGB (0..1) to Lab D50, colorimetrically.
class SrgbToLab {
 public:
  SrgbToLab() {
    Profile srgb(cmsCreate_sRGBProfile());
    Profile lab(cmsCreateLab4Profile(nullptr));
    t_.reset(cmsCreateTransform(srgb.get(), TYPE_RGB_DBL, lab.get(),
                                TYPE_Lab_DBL, INTENT_ABSOLUTE_COLORIMETRIC,
                                cmsFLAGS_NOCACHE));
  }
  Lab operator()(const std::array<double, 3>& rgb) const {
    cmsCIELab lab;
    cmsDoTransform(t_.get(), rgb.data(), &lab, 1);
    return {lab.L, lab.a, lab.b};
  }

 private:
  Transform t_;
};

std::string Fixed(double v, int places) {
  std::ostringstream o;
  o << std::fixed << std::setprecision(places) << v;
  return o.str();
}

// "LABEL=FILE" or a bare FILE (labelled by its stem).
std::pair<std::string, fs::path> Labelled(const std::string& arg) {
  const size_t eq = arg.find('=');
  if (eq == std::string::npos) return {fs::path(arg).stem().string(), arg};
  return {arg.substr(0, eq), arg.substr(eq + 1)};
}

constexpr report::Rgb kRunColours[] = {
    {200, 60, 40}, {30, 110, 200}, {40, 150, 60}, {140, 80, 170}};
constexpr const char* kInkNames[4] = {"cyan", "magenta", "yellow", "black"};

}  // namespace

std::vector<CgatsTable> VerificationChart(const fs::path& profile, size_t count,
                                          uint32_t seed) {
  Profile printer(cmsOpenProfileFromFile(profile.string().c_str(), "r"));
  if (!printer || cmsGetColorSpace(printer.get()) != cmsSigCmykData ||
      cmsGetDeviceClass(printer.get()) != cmsSigOutputClass)
    throw VerifyError(profile.string() +
                      ": not a readable CMYK output profile");
  Profile lab(cmsCreateLab4Profile(nullptr));
  Transform toInk(cmsCreateTransform(lab.get(), TYPE_Lab_DBL, printer.get(),
                                     TYPE_CMYK_DBL,
                                     INTENT_ABSOLUTE_COLORIMETRIC, 0));
  Transform toLab(cmsCreateTransform(printer.get(), TYPE_CMYK_DBL, lab.get(),
                                     TYPE_Lab_DBL, INTENT_ABSOLUTE_COLORIMETRIC,
                                     0));
  if (!toInk || !toLab)
    throw VerifyError(profile.string() +
                      ": its colorimetric tables cannot be used");
  const SrgbToLab srgb;
  CgatsTable t;
  t.type = "CTI1";
  t.keywords = {{"DESCRIPTOR", "Argyll Calibration Target chart information 1"},
                {"ORIGINATOR", "cmht verify chart"},
                {"APPROX_WHITE_POINT", "96.42 100 82.49"},
                {"COLOR_REP", "RGB"}};
  t.fields = {"SAMPLE_ID", "RGB_R", "RGB_G", "RGB_B",
              "XYZ_X",     "XYZ_Y", "XYZ_Z"};
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> level(0, 255);
  for (size_t tries = 0; t.rows.size() < count && tries < 1000 * count;
       ++tries) {
    const std::array<double, 3> rgb{
        level(random) / 255.0, level(random) / 255.0, level(random) / 255.0};
    const Lab asked = srgb(rgb);
    double ink[4];
    cmsCIELab back;
    const cmsCIELab want{asked[0], asked[1], asked[2]};
    cmsDoTransform(toInk.get(), &want, ink, 1);
    cmsDoTransform(toLab.get(), ink, &back, 1);
    if (DeltaE2000(asked, {back.L, back.a, back.b}) > 1) continue;
    cmsCIEXYZ xyz;
    cmsLab2XYZ(cmsD50_XYZ(), &xyz, &want);
    std::vector<std::string> row{std::to_string(t.rows.size() + 1)};
    for (const double c : rgb) row.push_back(Fixed(100 * c, 4));
    for (const double c : {xyz.X, xyz.Y, xyz.Z})
      row.push_back(Fixed(100 * c, 4));
    t.rows.push_back(std::move(row));
  }
  if (t.rows.size() < count)
    throw VerifyError(profile.string() + ": only " +
                      std::to_string(t.rows.size()) + " of " +
                      std::to_string(count) +
                      " sRGB colours tried fall in the printer's gamut");
  // The corners of the RGB cube (and mid gray among the combinations),
  // with their sRGB XYZ.
  std::vector<CgatsTable> tables{t};
  for (const char* keyword :
       {"DENSITY_EXTREME_VALUES", "DEVICE_COMBINATION_VALUES"}) {
    CgatsTable c;
    c.type = "CTI1";
    c.fields = {"INDEX", "RGB_R", "RGB_G", "RGB_B", "XYZ_X", "XYZ_Y", "XYZ_Z"};
    std::vector<std::array<double, 3>> corners;
    for (int k = 7; k >= 0; --k)
      corners.push_back({k & 4 ? 1.0 : 0, k & 2 ? 1.0 : 0, k & 1 ? 1.0 : 0});
    const bool combinations = keyword[2] == 'V';  // DEVICE_COMBINATION_VALUES
    if (combinations) corners.push_back({0.5, 0.5, 0.5});
    c.keywords = {
        {"DESCRIPTOR", "Argyll Calibration Target chart information 1"},
        {"ORIGINATOR", "cmht verify chart"},
        {keyword, std::to_string(corners.size())}};
    for (const auto& rgb : corners) {
      const Lab l = srgb(rgb);
      const cmsCIELab corner{l[0], l[1], l[2]};
      cmsCIEXYZ xyz;
      cmsLab2XYZ(cmsD50_XYZ(), &xyz, &corner);
      std::vector<std::string> row{std::to_string(c.rows.size())};
      for (const double v : rgb) row.push_back(Fixed(100 * v, 4));
      for (const double v : {xyz.X, xyz.Y, xyz.Z})
        row.push_back(Fixed(100 * v, 4));
      c.rows.push_back(std::move(row));
    }
    tables.push_back(std::move(c));
  }
  return tables;
}

std::vector<PatchError> MeasuredErrors(const fs::path& ti3) {
  const std::vector<CgatsTable> tables = Read(ti3);
  const CgatsTable& t = tables.front();
  const auto rgb = Fields(t, {"RGB_R", "RGB_G", "RGB_B"});
  const auto lab = Fields(t, {"LAB_L", "LAB_A", "LAB_B"});
  const auto xyz = Fields(t, {"XYZ_X", "XYZ_Y", "XYZ_Z"});
  if (rgb[0] < 0 || rgb[1] < 0 || rgb[2] < 0)
    throw VerifyError(ti3.string() +
                      ": not a measured RGB chart (no RGB_R, RGB_G, RGB_B "
                      "fields)");
  if (lab[0] < 0 && xyz[0] < 0)
    throw VerifyError(ti3.string() +
                      ": holds no measurements (no LAB_L or XYZ_X fields)");
  const int id = t.Field("SAMPLE_ID");
  const SrgbToLab srgb;
  std::vector<PatchError> errors;
  for (size_t r = 0; r < t.rows.size(); ++r) {
    auto triple = [&](const std::array<int, 3>& f) {
      std::array<double, 3> v{};
      for (int c = 0; c < 3; ++c) {
        const auto n = t.Number(r, f[c]);
        if (!n)
          throw VerifyError(ti3.string() + ": patch " + std::to_string(r + 1) +
                            ": " + t.fields[f[c]] + " is not a number");
        v[c] = *n;
      }
      return v;
    };
    PatchError e;
    e.id = id >= 0 ? t.rows[r][id] : std::to_string(r + 1);
    if (e.id == "0") continue;  // a chart layout's padding patch
    const auto device = triple(rgb);
    e.asked = srgb({device[0] / 100, device[1] / 100, device[2] / 100});
    e.measured = lab[0] >= 0 ? triple(lab) : measure::XyzToLab(triple(xyz));
    e.deltaE = DeltaE2000(e.asked, e.measured);
    errors.push_back(e);
  }
  if (errors.empty()) throw VerifyError(ti3.string() + ": holds no patches");
  return errors;
}

ErrorSummary Summarise(const std::vector<PatchError>& errors) {
  ErrorSummary s;
  std::vector<double> v;
  for (const PatchError& e : errors) v.push_back(e.deltaE);
  std::sort(v.begin(), v.end());
  s.patches = v.size();
  if (v.empty()) return s;
  for (const double x : v) s.mean += x / static_cast<double>(v.size());
  // The nearest-rank 95th percentile.
  const size_t rank =
      static_cast<size_t>(std::ceil(0.95 * static_cast<double>(v.size())));
  s.p95 = v[std::max<size_t>(rank, 1) - 1];
  s.max = v.back();
  return s;
}

InkRamps MeasuredRamps(const fs::path& ti3) {
  const std::vector<CgatsTable> tables = Read(ti3);
  const CgatsTable& t = tables.front();
  const char* const device[4] = {"CMYK_C", "CMYK_M", "CMYK_Y", "CMYK_K"};
  int d[4];
  for (int i = 0; i < 4; ++i) {
    d[i] = t.Field(device[i]);
    if (d[i] < 0)
      throw VerifyError(ti3.string() + ": not a CMYK wedge (no " + device[i] +
                        " field)");
  }
  const auto lab = Fields(t, {"LAB_L", "LAB_A", "LAB_B"});
  const auto xyz = Fields(t, {"XYZ_X", "XYZ_Y", "XYZ_Z"});
  if (lab[0] < 0 && xyz[0] < 0)
    throw VerifyError(ti3.string() + ": holds no measurements");
  // Each ink's patches by device value (0 = the paper, averaged), in XYZ.
  std::array<std::map<double, Xyz>, 4> steps;
  Xyz paper{};
  int papers = 0;
  for (size_t r = 0; r < t.rows.size(); ++r) {
    double v[4];
    int inked = 0, ink = 0;
    bool ok = true;
    for (int i = 0; i < 4; ++i) {
      const auto n = t.Number(r, d[i]);
      ok = ok && n;
      v[i] = n.value_or(0);
      if (v[i] > 0) ++inked, ink = i;
    }
    std::array<double, 3> m{};
    for (int c = 0; c < 3; ++c) {
      const auto n = t.Number(r, xyz[0] >= 0 ? xyz[c] : lab[c]);
      ok = ok && n;
      m[c] = n.value_or(0);
    }
    if (!ok || inked > 1) continue;
    const Xyz x =
        xyz[0] >= 0 ? Xyz{m[0] / 100, m[1] / 100, m[2] / 100} : XyzOfLab(m);
    if (inked == 0) {
      for (int c = 0; c < 3; ++c) paper[c] += x[c];
      ++papers;
    } else {
      steps[ink][v[ink]] = x;
    }
  }
  if (papers == 0)
    throw VerifyError(ti3.string() + ": no paper patch (all device values 0)");
  for (double& c : paper) c /= papers;
  if (!(paper[1] > 0))
    throw VerifyError(ti3.string() + ": the paper patches read black");
  // The ramps are read as printcal reads them, against the paper: Lab whose
  // white has the paper's chromaticity (its lightness stays on the D50
  // scale), so that the paper itself lies at a* = b* = 0. The targets in
  // the .cal are in these units, and a tinted paper would otherwise
  // lengthen or shorten an ink's ramp against them.
  const cmsCIEXYZ white{paper[0] / paper[1], 1.0, paper[2] / paper[1]};
  const auto relative = [&white](const Xyz& x) {
    const cmsCIEXYZ c{x[0], x[1], x[2]};
    cmsCIELab l;
    cmsXYZ2Lab(&white, &l, &c);
    return Lab{l.L, l.a, l.b};
  };
  InkRamps ramps;
  for (int i = 0; i < 4; ++i) {
    if (steps[i].empty())
      throw VerifyError(ti3.string() + ": no wedge of " + kInkNames[i] +
                        " alone");
    std::vector<Lab> at{relative(paper)};
    ramps[i].push_back({0, 0});
    for (const auto& [v, x] : steps[i]) {
      at.push_back(relative(x));
      ramps[i].push_back({v, 0});
    }
    // Each step counts along the ramp's own direction there (from the
    // patch before to the patch after; the last step's own at the end),
    // so that an ink whose colour turns is followed round, and the
    // instrument's noise across the ramp adds no length to it.
    double along = 0;
    for (size_t k = 1; k < at.size(); ++k) {
      const Lab& from = at[k - 1];
      const Lab& to = at[std::min(k + 1, at.size() - 1)];
      Lab u{to[0] - from[0], to[1] - from[1], to[2] - from[2]};
      const double n = std::hypot(u[0], u[1], u[2]);
      double step = 0;
      if (n > 0)
        for (int c = 0; c < 3; ++c)
          step += (at[k][c] - at[k - 1][c]) * u[c] / n;
      along += step;
      ramps[i][k].second = along;
    }
  }
  return ramps;
}

InkRamps CalibrationTargets(const fs::path& cal) {
  const std::vector<CgatsTable> tables = Read(cal);
  const char* const fields[5] = {"CMYK_I_DE", "CMYK_C_DE", "CMYK_M_DE",
                                 "CMYK_Y_DE", "CMYK_K_DE"};
  for (const CgatsTable& t : tables) {
    int f[5];
    bool all = true;
    for (int i = 0; i < 5; ++i) all = all && (f[i] = t.Field(fields[i])) >= 0;
    if (!all) continue;
    InkRamps ramps;
    for (size_t r = 0; r < t.rows.size(); ++r) {
      const auto x = t.Number(r, f[0]);
      for (int i = 0; i < 4; ++i) {
        const auto y = t.Number(r, f[i + 1]);
        if (x && y) ramps[i].push_back({100 * *x, *y});
      }
    }
    return ramps;
  }
  throw VerifyError(cal.string() +
                    ": no expected response (CMYK_I_DE ...): give the .cal "
                    "printcal wrote");
}

report::Figure ErrorFigure(
    const std::vector<std::pair<std::string, std::vector<PatchError>>>& runs) {
  report::Figure f;
  f.title = "CIEDE2000 of the verification chart, measured against asked";
  f.columns = 2;
  report::Panel sorted;
  sorted.title = "every patch, sorted";
  sorted.x_label = "patches (%)";
  sorted.y_label = "CIEDE2000";
  sorted.x_max = 100;
  report::Panel lightness;
  lightness.title = "by the lightness asked";
  lightness.x_label = "L* asked";
  lightness.y_label = "CIEDE2000";
  lightness.x_max = 100;
  double top = 3;
  for (size_t k = 0; k < runs.size(); ++k) {
    const auto& [name, errors] = runs[k];
    const report::Rgb colour = kRunColours[k % 4];
    std::vector<double> v;
    for (const PatchError& e : errors) v.push_back(e.deltaE);
    std::sort(v.begin(), v.end());
    report::Series s{name, colour, false, {}};
    for (size_t i = 0; i < v.size(); ++i)
      s.points.push_back(
          {100.0 * static_cast<double>(i + 1) / static_cast<double>(v.size()),
           v[i]});
    sorted.series.push_back(s);
    top = std::max(top, v.back());
    // Mean error in bands of 10 L*.
    std::array<std::pair<double, int>, 10> band{};
    for (const PatchError& e : errors) {
      const int b = std::clamp(static_cast<int>(e.asked[0] / 10), 0, 9);
      band[b].first += e.deltaE;
      ++band[b].second;
    }
    report::Series l{name + " (mean)", colour, false, {}};
    for (int b = 0; b < 10; ++b)
      if (band[b].second)
        l.points.push_back({10.0 * b + 5, band[b].first / band[b].second});
    lightness.series.push_back(l);
    const ErrorSummary sum = Summarise(errors);
    sorted.note += (sorted.note.empty() ? "" : "; ") + name + ": mean " +
                   Fixed(sum.mean, 2) + ", 95% " + Fixed(sum.p95, 2);
  }
  sorted.y_max = lightness.y_max = std::ceil(top);
  report::Series limit{"3.0", {120, 120, 120}, true, {{0, 3}, {100, 3}}};
  sorted.series.push_back(limit);
  f.panels = {sorted, lightness};
  return f;
}

report::Figure RampFigure(
    const std::vector<std::pair<std::string, InkRamps>>& ramps,
    const InkRamps* target) {
  report::Figure f;
  f.title = "each ink alone: delta E from the paper along its wedge";
  f.columns = 4;
  for (int i = 0; i < 4; ++i) {
    report::Panel p;
    p.title = kInkNames[i];
    p.x_label = "device value (%)";
    p.y_label = "delta E";
    p.x_max = 100;
    double top = 1;
    for (size_t k = 0; k < ramps.size(); ++k) {
      report::Series s{ramps[k].first, kRunColours[k % 4], false,
                       ramps[k].second[i]};
      for (const auto& pt : s.points) top = std::max(top, pt.second);
      p.series.push_back(s);
    }
    // The target last, its dashes over a ramp that lies on it.
    if (target) {
      report::Series s{"target", {60, 60, 60}, true, (*target)[i]};
      for (const auto& pt : s.points) top = std::max(top, pt.second);
      p.series.push_back(s);
    }
    p.y_max = std::ceil(top / 20) * 20;
    f.panels.push_back(p);
  }
  return f;
}

namespace {

// The largest gap between a ramp and the target at the ramp's steps, in
// percent of the target's full range.
double WorstGap(const std::vector<std::pair<double, double>>& ramp,
                const std::vector<std::pair<double, double>>& target) {
  if (target.size() < 2) return 0;
  const double full = target.back().second;
  double worst = 0;
  for (const auto& [x, y] : ramp) {
    auto hi = std::lower_bound(target.begin(), target.end(), x,
                               [](const std::pair<double, double>& p,
                                  double v) { return p.first < v; });
    if (hi == target.end()) hi = target.end() - 1;
    if (hi == target.begin()) hi = target.begin() + 1;
    const auto lo = hi - 1;
    const double f = (x - lo->first) / (hi->first - lo->first);
    const double aim = lo->second + f * (hi->second - lo->second);
    worst = std::max(worst, std::abs(y - aim));
  }
  return full > 0 ? 100 * worst / full : 0;
}

}  // namespace

int RunVerify(const VerifyOptions& o, std::ostream& out, std::ostream& err) {
  try {
    if (o.measured.empty() && o.wedges.empty())
      throw VerifyError("nothing to verify: give --measured or --wedges");
    std::error_code ec;
    fs::create_directories(o.output, ec);
    if (ec)
      throw VerifyError("cannot create " + o.output.string() + ": " +
                        ec.message());
    nlohmann::ordered_json j;
    std::vector<std::pair<std::string, std::vector<PatchError>>> runs;
    for (const std::string& m : o.measured) {
      auto [label, file] = Labelled(m);
      runs.emplace_back(label, MeasuredErrors(file));
    }
    if (!runs.empty()) {
      out << "CIEDE2000 of the verification chart, measured against asked\n"
          << std::left << std::setw(14) << "" << std::right << std::setw(8)
          << "patches" << std::setw(8) << "mean" << std::setw(8) << "95%"
          << std::setw(8) << "max"
          << "\n";
      for (const auto& [label, errors] : runs) {
        const ErrorSummary s = Summarise(errors);
        out << std::left << std::setw(14) << label << std::right << std::setw(8)
            << s.patches << std::setw(8) << Fixed(s.mean, 2) << std::setw(8)
            << Fixed(s.p95, 2) << std::setw(8) << Fixed(s.max, 2) << "\n";
        j["deltaE2000"][label] = {{"patches", s.patches},
                                  {"mean", s.mean},
                                  {"p95", s.p95},
                                  {"max", s.max}};
      }
      report::WriteFigure(ErrorFigure(runs), (o.output / "errors").string(),
                          o.font);
    }
    if (!o.wedges.empty()) {
      std::vector<std::pair<std::string, InkRamps>> ramps;
      for (const std::string& w : o.wedges) {
        auto [label, file] = Labelled(w);
        ramps.emplace_back(label, MeasuredRamps(file));
      }
      std::optional<InkRamps> target;
      if (!o.calibration.empty()) target = CalibrationTargets(o.calibration);
      if (target) {
        out << "ink ramps: the largest gap to the calibration's target, in % "
               "of the ink's range\n";
        for (const auto& [label, r] : ramps) {
          out << std::left << std::setw(14) << label << std::right;
          for (int i = 0; i < 4; ++i) {
            const double gap = WorstGap(r[i], (*target)[i]);
            out << "  " << kInkNames[i] << " " << Fixed(gap, 2) << "%";
            j["rampGap"][label][kInkNames[i]] = gap;
          }
          out << "\n";
        }
      }
      report::WriteFigure(RampFigure(ramps, target ? &*target : nullptr),
                          (o.output / "inks").string(), o.font);
    }
    std::ofstream(o.output / "verify.json") << j.dump(2) << "\n";
    return 0;
  } catch (const std::exception& e) {
    err << "cmht verify: " << e.what() << "\n";
    return 1;
  }
}

}  // namespace cmht::characterise
