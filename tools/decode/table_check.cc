/*
 * Looks for places where a colour table gets lighter along a ramp that should only darken. Ramps
 * picks the table's points from light to dark, and CheckTableRamps turns each point into a
 * darkness figure and compares it with the darkest so far. The figure comes from the profile
 * through Lightness, or from the sum of the inks when no profile can be used. CheckStoreTables
 * feeds it each table with its profile, leaving out those it cannot read.
 */
#include "decode/table_check.h"

#include <lcms2.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>

#include "decode/resource_parse.h"
#include "store/printer_info.h"

namespace cmht::tools {
namespace {

// A step back of less than this is the profile's own noise, not a fault.
constexpr double kLightnessSlack = 1.0;  // CIE L*
constexpr int kInkSlack = 2;             // of 255, summed over the inks

// Owns the two profiles and the transform between them. Of may be called only after Open has
// returned true.
struct Lightness {
  cmsHPROFILE printer = nullptr, lab = nullptr;
  cmsHTRANSFORM transform = nullptr;
  // Open can stop halfway, so each handle is tested before it is released.
  ~Lightness() {
    if (transform) cmsDeleteTransform(transform);
    if (printer) cmsCloseProfile(printer);
    if (lab) cmsCloseProfile(lab);
  }
  // False for empty or unreadable bytes and for a profile that is not CMYK; the caller then judges
  // by ink. Whatever was opened by then is left to the destructor.
  bool Open(const std::vector<uint8_t>& bytes) {
    if (bytes.empty()) return false;
    printer = cmsOpenProfileFromMem(bytes.data(),
                                    static_cast<cmsUInt32Number>(bytes.size()));
    lab = cmsCreateLab4Profile(nullptr);
    if (!printer || !lab || cmsGetColorSpace(printer) != cmsSigCmykData)
      return false;
    transform = cmsCreateTransform(printer, TYPE_CMYK_8, lab, TYPE_Lab_DBL,
                                   INTENT_RELATIVE_COLORIMETRIC, 0);
    return transform != nullptr;
  }
  // Reads the first four bytes of a table point as C, M, Y and K; further channels do not count.
  double Of(const uint8_t* cmyk) const {
    cmsCIELab v{};
    cmsDoTransform(transform, cmyk, &v, 1);
    return v.L;
  }
};

// The points refer into the table's own bytes, so a ramp must not outlive its table. A null marks
// a point that lies beyond the table's end.
struct Ramp {
  std::string name;
  std::vector<const uint8_t*> points;  // light to dark
};

std::vector<Ramp> Ramps(const ColourResourceModel& t) {
  std::vector<Ramp> ramps;
  const size_t n = t.grid.size(), ch = t.channelCount;
  // A grid of one node has no steps to compare, and both measures need four ink bytes. Such a
  // table gives no ramps and thus no problems.
  if (n < 2 || ch < 4) return ramps;
  if (t.tableKind == 128) {
    // Inputs C, M, Y, K (0 = none), K fastest: each ink alone.
    const size_t nk = t.blackGrid.size();
    static const char* const kInk[4] = {"cyan", "magenta", "yellow", "black"};
    for (int axis = 0; axis < 4; ++axis) {
      Ramp r{std::string(kInk[axis]) + " ink alone", {}};
      const size_t steps = axis == 3 ? nk : n;
      for (size_t i = 0; i < steps; ++i) {
        size_t idx[4] = {0, 0, 0, 0};
        idx[axis] = i;
        // With n = 9 and nk = 5, step 1 of magenta is point (0 * 9 + 1) * 9 * 5 = 45. A point that
        // does not fit whole in the table is left out.
        const size_t point = ((idx[0] * n + idx[1]) * n + idx[2]) * nk + idx[3];
        if ((point + 1) * ch <= t.table.size())
          r.points.push_back(&t.table[point * ch]);
      }
      ramps.push_back(r);
    }
    return ramps;
  }
  auto at = [&](size_t r, size_t g, size_t b) -> const uint8_t* {
    // Blue runs fastest. With n = 17 the white corner (16, 16, 16) is point 4912, the last of
    // 4913.
    const size_t point = (r * n + g) * n + b;
    return (point + 1) * ch <= t.table.size() ? &t.table[point * ch] : nullptr;
  };
  const size_t top = n - 1;
  Ramp gray{"gray axis", {}};
  // Counts from the top node down to 0, white first. Testing before the decrement lets the
  // unsigned index stop after 0.
  for (size_t i = n; i-- > 0;) gray.points.push_back(at(i, i, i));
  ramps.push_back(gray);
  // Each hue as (red, green, blue) at full strength: 1 = top, 0 = bottom.
  static const struct {
    const char* name;
    int r, g, b;
  } kHues[6] = {{"red", 1, 0, 0},  {"yellow", 1, 1, 0}, {"green", 0, 1, 0},
                {"cyan", 0, 1, 1}, {"blue", 0, 0, 1},   {"magenta", 1, 0, 1}};
  for (const auto& h : kHues) {
    Ramp r{std::string("ramp from white to ") + h.name, {}};
    // Inputs at full strength stay at the top while the others fall. For red with n = 3 the nodes
    // are (2, 2, 2), (2, 1, 1) and (2, 0, 0).
    for (size_t i = n; i-- > 0;)
      r.points.push_back(at(h.r ? top : i, h.g ? top : i, h.b ? top : i));
    ramps.push_back(r);
  }
  return ramps;
}

}  // namespace

std::vector<std::string> CheckTableRamps(uint32_t number,
                                         const ColourResourceModel& table,
                                         const std::vector<uint8_t>& profile) {
  std::vector<std::string> problems;
  Lightness lightness;
  // Four-input tables lay the inks they are given: judged by ink.
  const bool byLightness = table.tableKind != 128 && lightness.Open(profile);
  for (const Ramp& r : Ramps(table)) {
    double last = 0;
    for (size_t i = 0; i < r.points.size(); ++i) {
      const uint8_t* p = r.points[i];
      if (!p) break;
      // L* is negated so that both measures grow as the print darkens, and one comparison serves
      // for both.
      const double v =
          byLightness ? -lightness.Of(p) : double(p[0]) + p[1] + p[2] + p[3];
      const double slack = byLightness ? kLightnessSlack : kInkSlack;
      if (i > 0 && v < last - slack) {
        char text[200];
        std::snprintf(text, sizeof text,
                      "colour resource %u: the %s is not monotone: step %zu of "
                      "%zu %s (%.1f after %.1f)",
                      number, r.name.c_str(), i, r.points.size() - 1,
                      byLightness ? "prints lighter than the one before, L*"
                                  : "lays less ink, total",
                      byLightness ? -v : v, byLightness ? -last : last);
        problems.push_back(text);
        break;
      }
      // Keeps the highest value so far, so small steps back add up. With ink totals 80, 79, 78, 77
      // and a slack of 2, the 77 is reported, though no single step exceeds 1.
      last = i == 0 ? v : std::max(last, v);
    }
  }
  return problems;
}

std::vector<std::string> CheckStoreTables(
    const ResourceStore& store, const std::vector<uint32_t>& colourResources) {
  std::vector<std::string> problems;
  std::string error;
  const std::optional<PrinterInfo> info =
      ReadPrinterInfo(store.directory(), &error);
  // Without the printer information no table is judged, and its error is the only result.
  if (!info) return {error};
  for (const uint32_t number : colourResources) {
    const auto bytes = store.Read(number, nullptr);
    if (!bytes) continue;  // reported as missing
    ColourResourceModel table;
    try {
      table = ParseColourResource(*bytes);
    } catch (const std::exception&) {
      continue;  // reported as malformed
    }
    std::vector<uint8_t> profile;
    const auto it = info->profiles.find(number);
    // A table with no profile listed keeps the empty vector and is judged by ink. A listed file
    // that cannot be opened also reads as empty, but that is reported and the table skipped.
    if (it != info->profiles.end()) {
      std::ifstream in(store.directory() / it->second, std::ios::binary);
      profile.assign(std::istreambuf_iterator<char>(in),
                     std::istreambuf_iterator<char>());
      if (profile.empty()) {
        problems.push_back("colour resource " + std::to_string(number) +
                           ": its profile " + it->second +
                           " is missing from the store");
        continue;
      }
    }
    for (std::string& p : CheckTableRamps(number, table, profile))
      problems.push_back(std::move(p));
  }
  return problems;
}

}  // namespace cmht::tools
