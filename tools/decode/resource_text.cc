#include "decode/resource_text.h"

#include <algorithm>
#include <sstream>

#include "decode/resource_parse.h"

namespace cmht::tools {
namespace {

template <typename T>
std::string Join(const T& values, const char* sep = " ") {
  std::ostringstream s;
  bool first = true;
  for (const auto& v : values) {
    if (!first) s << sep;
    first = false;
    if constexpr (sizeof(v) == 1)
      s << static_cast<int>(v);
    else
      s << v;
  }
  return s.str();
}

std::string SelectionText(const SelectionModel& s) {
  std::ostringstream o;
  if (s.type == 1) {
    o << "type 1, dot ratios " << s.dotRatios;
  } else {
    o << "type 3, colour: dot ratios "
      << static_cast<uint16_t>(s.colourDotRatios) << " curve " << s.colourCurve
      << "; mono: dot ratios " << static_cast<uint16_t>(s.monoDotRatios)
      << " curve " << s.monoCurve;
  }
  return o.str();
}

std::string DirectoryText(const DirectoryModel& d, bool full) {
  std::ostringstream o;
  o << "version " << d.version << ", " << d.entries.size() << " entries";
  if (!full) return o.str();
  o << ", heading \"" << d.heading << "\"\n";
  o << "groups (list 1): " << Join(d.groups) << "\n";
  o << "classes (list 2, base " << d.classBase << "): " << Join(d.classes)
    << "\n";
  o << "modes (list 3): " << Join(d.modes) << "\n";
  o << "default mode: "
    << (d.defaultMode ? *d.defaultMode : std::string("none (CA)")) << "\n";
  o << "resource halftone group class x y mode tableKey halftoneMode\n";
  for (const auto& e : d.entries) {
    o << e.resource << " " << e.halftone << " " << e.group << "("
      << NameIndex(d.groups, e.group) << ") " << e.classKey << "(";
    const int ci = NameIndex(d.classes, e.classKey);
    o << (ci < 0
              ? 0u
              : static_cast<uint32_t>(ci) + static_cast<uint32_t>(d.classBase))
      << ") " << e.xResolution << " " << e.yResolution << " " << e.mode << "("
      << NameIndex(d.modes, e.mode) << ") " << e.tableKey << " "
      << e.halftoneMode << "\n";
  }
  return o.str();
}

std::string ColourText(const ColourResourceModel& c, bool full) {
  std::ostringstream o;
  const size_t n = c.grid.size();
  o << "table kind " << static_cast<int>(c.tableKind) << ", output kind "
    << static_cast<int>(c.outputKind) << ", " << n << "x" << n << "x" << n;
  if (c.tableKind == 128) o << "x" << c.blackGrid.size();
  o << " grid, " << static_cast<int>(c.channelCount) << " channels";
  if (!full) return o.str();
  o << "\ngrid levels: " << Join(c.grid) << "\n";
  if (c.tableKind == 128)
    o << "fourth-axis levels: " << Join(c.blackGrid) << "\n";
  o << "density: " << c.densityLow << " at 0, " << c.densityHigh << " at 255\n";
  o << "primary reductions: " << Join(c.primaryReduction)
    << "; secondary reductions: " << Join(c.secondaryReduction)
    << "; hue shifts: " << Join(c.hueShift)
    << "; saturation boost: " << static_cast<int>(c.saturationBoost) << "\n";
  o << "extra factors: " << Join(c.extraFactors)
    << "; extra values: " << Join(c.extraValues) << "\n";
  const size_t ch = c.channelCount;
  o << "first point: " << Join(std::span(c.table).subspan(0, ch))
    << "; last point: "
    << Join(std::span(c.table).subspan(c.table.size() - ch, ch)) << "\n";
  o << "gray values: " << Join(c.grayValues) << "\n";
  if (c.tableKind == 50 || c.tableKind == 51)
    o << "gray-axis outputs: " << Join(c.grayAxisOutputs) << "\n";
  if (c.tableKind == 51)
    o << "gray component curve: 0->"
      << static_cast<int>(c.grayComponentCurve[0]) << " 128->"
      << static_cast<int>(c.grayComponentCurve[128]) << " 255->"
      << static_cast<int>(c.grayComponentCurve[255]) << "\n";
  o << "selection block: "
    << (c.selection ? SelectionText(*c.selection) : std::string("none"))
    << "\n";
  return o.str();
}

std::string ListText(const ResourceListModel& l) {
  std::ostringstream o;
  o << "grid " << l.grid << "; matrices by resolution class 1-4:";
  for (const uint16_t m : l.matrices) {
    if (m == 0xFFFF)
      o << " -";
    else
      o << " " << m;
  }
  return o.str();
}

std::string MatrixText(const MatrixModel& m) {
  const auto [lo, hi] = std::minmax_element(m.values.begin(), m.values.end());
  std::vector<uint16_t> sorted = m.values;
  std::sort(sorted.begin(), sorted.end());
  bool permutation = true;
  for (size_t i = 0; i < sorted.size(); ++i) permutation &= sorted[i] == i;
  std::ostringstream o;
  o << m.width << "x" << m.height << " cells, values " << *lo << " to " << *hi
    << (permutation ? " (a permutation of the cells)" : "");
  return o.str();
}

std::string DotRatioText(const DotRatioModel& d, bool full) {
  std::ostringstream o;
  o << (d.headed ? "headed, version " + std::to_string(d.version)
                 : std::string("bare"))
    << (d.levelPairs ? ", with level pairs (kind 2)"
                     : ", no level pairs (kind 1)");
  if (!full) return o.str();
  o << "\nlevel  small middle large  sum";
  if (d.levelPairs) o << "      A      B";
  o << "\n";
  for (int level = 0; level < 256;
       level += (level == 0 ? 16 : (level == 240 ? 15 : 16))) {
    const auto& t = d.triples[level];
    char line[96];
    std::snprintf(line, sizeof line, "%5d  %5d %6d %5d %4d", level, t[0], t[1],
                  t[2], t[0] + t[1] + t[2]);
    o << line;
    if (d.levelPairs) {
      std::snprintf(line, sizeof line, " %6d %6d", d.pairA[level],
                    d.pairB[level]);
      o << line;
    }
    o << "\n";
  }
  return o.str();
}

}  // namespace

std::string DescribeResource(ResourceKind kind, std::span<const uint8_t> b,
                             size_t channels) {
  switch (kind) {
    case ResourceKind::kColourDirectory:
    case ResourceKind::kCalibrationDirectory:
      return DirectoryText(ParseDirectory(b), true);
    case ResourceKind::kColourResource:
      return ColourText(ParseColourResource(b), true);
    case ResourceKind::kResourceList:
      return ListText(ParseResourceList(b)) + "\n";
    case ResourceKind::kGrid:
      return "positions: " + Join(ParseGrid(b).positions) + "\n";
    case ResourceKind::kMatrix:
      return MatrixText(ParseMatrix(b)) + "\n";
    case ResourceKind::kDotRatios:
      return DotRatioText(ParseDotRatios(b), true);
    case ResourceKind::kChannelMap: {
      std::ostringstream o;
      for (const auto& r : ParseChannelMap(b).records)
        o << "key " << static_cast<int>(r.key) << ": channels "
          << Join(r.channels) << "\n";
      return o.str();
    }
    case ResourceKind::kReference: {
      const ReferenceModel r = ParseReference(b, channels);
      return "mode " + std::to_string(r.mode) + ", values " + Join(r.values) +
             "\n";
    }
    case ResourceKind::kCurves: {
      const CurveSetModel c = ParseCurveSet(b);
      std::ostringstream o;
      o << c.rows.size() << " rows; value at 128 per row:";
      for (const auto& row : c.rows) o << " " << static_cast<int>(row[128]);
      return o.str() + "\n";
    }
  }
  return "";
}

std::string SummariseResource(ResourceKind kind, std::span<const uint8_t> b,
                              size_t channels) {
  switch (kind) {
    case ResourceKind::kColourDirectory:
    case ResourceKind::kCalibrationDirectory:
      return DirectoryText(ParseDirectory(b), false);
    case ResourceKind::kColourResource:
      return ColourText(ParseColourResource(b), false);
    case ResourceKind::kDotRatios:
      return DotRatioText(ParseDotRatios(b), false);
    case ResourceKind::kCurves:
      return std::to_string(ParseCurveSet(b).rows.size()) + " rows";
    default: {
      std::string text = DescribeResource(kind, b, channels);
      while (!text.empty() && text.back() == '\n') text.pop_back();
      for (size_t at = text.find('\n'); at != std::string::npos;
           at = text.find('\n', at))
        text.replace(at, 1, "; ");
      return text;
    }
  }
}

}  // namespace cmht::tools
