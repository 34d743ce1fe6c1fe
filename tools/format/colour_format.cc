#include "format/colour_format.h"

#include <string>

namespace cmht::format {

std::string WriteColourDirectory(const ColourDirectory& d) {
  const std::string& nl = d.lineEnd;
  // A line end right after another one would vanish with it, and every
  // line after it would be read one place early: an empty heading or name
  // list is written as one space.
  auto line = [](const std::string& text) {
    return text.empty() ? std::string(" ") : text;
  };
  std::string text = d.preamble + "//";
  text += d.version == 200 ? std::string(" ") : std::to_string(d.version);
  text += nl + line(d.heading) + nl;
  for (const ColourDirectoryEntry& e : d.entries) {
    text += std::to_string(e.colourResource) + " " +
            std::to_string(e.halftoneResource) + " " + e.group + " " +
            e.classKey + " " + std::to_string(e.xResolution) + " " +
            std::to_string(e.yResolution) + " " + e.mode + " " +
            std::to_string(e.tableKey) + "\t" + std::to_string(e.halftoneMode) +
            nl;
  }
  text += "//" + nl;
  auto nameLine = [&](const std::vector<std::string>& list, std::string names) {
    for (const std::string& n : list) names += (names.empty() ? "" : " ") + n;
    text += line(names) + nl;
  };
  nameLine(d.groups, "");
  nameLine(d.classes, d.writeClassBase ? std::to_string(d.classBase) : "");
  nameLine(d.modes, "");
  text += d.closing + nl;
  return text;
}

size_t ColourTableOffset(const ColourResource& r) {
  const size_t p1 = r.axisGrid[0].size();
  if (r.tableKind == 128) return 77 + 3 * p1 + r.axisGrid[3].size();
  return 76 + 3 * p1;
}

std::vector<uint8_t> WriteColourResource(const ColourResource& r) {
  ByteWriter w;
  w.PadTo(kColourTableKind);
  w.U8(r.tableKind);
  w.U32LE(0);  // selection offset, filled in below
  w.U32LE(static_cast<uint32_t>(r.selection.size()));
  w.U8(r.outputKind);
  w.PadTo(kColourPrimaryReduction);
  for (uint8_t v : r.primaryReduction) w.U8(v);
  w.U8(0);
  for (int8_t v : r.hueShift) w.U8(static_cast<uint8_t>(v));
  w.U8(static_cast<uint8_t>(r.saturationBoost));
  w.PadTo(kColourSecondaryReduction);
  for (int8_t v : r.secondaryReduction) w.U8(static_cast<uint8_t>(v));
  w.PadTo(kColourDensityLow);
  w.U16BE(static_cast<uint16_t>(r.densityLow));
  w.U16BE(static_cast<uint16_t>(r.densityHigh));
  for (int16_t v : r.extraFactors) w.U16BE(static_cast<uint16_t>(v));
  w.PadTo(kColourExtraValues);
  for (int16_t v : r.extraValues) w.U16BE(static_cast<uint16_t>(v));
  const int axes = r.tableKind == 128 ? 4 : 3;
  for (int a = 0; a < axes; ++a)
    w.U8(static_cast<uint8_t>(r.axisGrid[a].size()));
  w.U8(r.channelCount);
  for (int a = 0; a < axes; ++a) w.Bytes(r.axisGrid[a]);
  w.Bytes(r.table);
  w.Bytes(r.grayValues);
  w.Bytes(r.grayAxisOutputs);
  w.Bytes(r.grayComponentCurve);
  if (!r.selection.empty()) {
    w.PutU32LE(kColourSelectionOffset, static_cast<uint32_t>(w.size()));
    w.Bytes(r.selection);
  }
  return w.Take();
}

std::vector<uint8_t> UniformGrid(int points) {
  std::vector<uint8_t> grid;
  for (int i = 0; i < points; ++i) {
    const int level = i * 256 / (points - 1);
    grid.push_back(static_cast<uint8_t>(level > 255 ? 255 : level));
  }
  return grid;
}

}  // namespace cmht::format
