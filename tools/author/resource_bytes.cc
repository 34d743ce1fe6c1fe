#include "author/resource_bytes.h"

#include <string>

#include "author/author_error.h"
#include "format/byte_writer.h"

namespace cmht::tools {
namespace {

using format::ByteWriter;

constexpr uint8_t kDotRatioSignature[4] = {0xFB, 0x69, 0xF7, 0xDC};
constexpr uint8_t kSelectionSignature[4] = {0xFB, 0x69, 0xF7, 0xDD};

void CheckName(const std::string& name, size_t limit, const char* what) {
  if (name.empty() || name.size() > limit)
    throw AuthorError(std::string(what) + " \"" + name + "\" must be 1 to " +
                      std::to_string(limit) + " characters");
  for (const char c : name)
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == 0 || c == 0x1A)
      throw AuthorError(std::string(what) + " \"" + name + "\" holds a space or control character");
  if (name[0] == '/') throw AuthorError(std::string(what) + " \"" + name + "\" must not begin with '/'");
}

void NameLine(ByteWriter& w, const std::vector<std::string>& names) {
  for (size_t i = 0; i < names.size(); ++i) {
    if (i) w.Text(" ");
    w.Text(names[i]);
  }
  w.Text("\r\n");
}

}  // namespace

std::vector<uint8_t> DirectoryBytes(const DirectoryModel& m) {
  if (m.version != 200 && (m.version < 300 || m.version > 999))
    throw AuthorError("directory version must be 200 or 300 to 999");
  if (m.entries.size() > 200) throw AuthorError("a directory holds at most 200 entries");
  if (m.groups.empty() || m.groups.size() > 12)
    throw AuthorError("the group list must hold 1 to 12 names");
  if (m.classes.empty() || m.classes.size() > 64)
    throw AuthorError("the class list must hold 1 to 64 names");
  if (m.modes.empty() || m.modes.size() > 12)
    throw AuthorError("the mode list must hold 1 to 12 names");
  for (const auto& n : m.groups) CheckName(n, 11, "group name");
  for (const auto& n : m.classes) CheckName(n, 49, "class name");
  for (const auto& n : m.modes) CheckName(n, 11, "mode name");
  if (m.heading.size() > 255 || m.heading.find_first_of("\r\n") != std::string::npos)
    throw AuthorError("the directory heading must be one line of at most 255 characters");
  ByteWriter w;
  w.Text("cmht resource directory\r\n//");
  w.Text(m.version >= 300 ? std::to_string(m.version) : std::string(" 200"));
  w.Text("\r\n");
  w.Text(m.heading.empty() ? std::string("-") : m.heading);
  w.Text("\r\n");
  for (const DirectoryEntryModel& e : m.entries) {
    CheckName(e.group, 11, "entry group");
    CheckName(e.classKey, 49, "entry class");
    CheckName(e.mode, 11, "entry mode");
    const std::string line =
        std::to_string(e.resource) + " " + std::to_string(e.halftone) + " " +
        e.group + " " + e.classKey + " " + std::to_string(e.xResolution) + " " +
        std::to_string(e.yResolution) + " " + e.mode + " " +
        std::to_string(e.tableKey) + " " + std::to_string(e.halftoneMode) + "\r\n";
    w.Text(line);
  }
  w.Text("/end\r\n");
  NameLine(w, m.groups);
  w.Text(std::to_string(m.classBase) + " ");
  NameLine(w, m.classes);
  NameLine(w, m.modes);
  if (m.defaultMode) {
    CheckName(*m.defaultMode, 11, "default mode");
    if (m.defaultMode->starts_with("CA"))
      throw AuthorError("a default mode name must not begin with \"CA\"");
    w.Text(*m.defaultMode);
  } else {
    w.Text("CA");
  }
  w.Text("\r\n");
  w.U8(0);
  return w.Take();
}

std::vector<uint8_t> SelectionBytes(const SelectionModel& m) {
  ByteWriter w;
  if (m.type == 1) {
    w.U32LE(8);
    w.U16LE(1);
    w.U16LE(m.dotRatios);
  } else if (m.type == 3) {
    w.U32LE(24);
    w.U16LE(3);
    w.U16LE(0);
    w.Bytes(kSelectionSignature);
    w.Zeros(4);
    w.U16LE(static_cast<uint16_t>(m.colourDotRatios));
    w.U16LE(static_cast<uint16_t>(m.colourCurve));
    w.U16LE(static_cast<uint16_t>(m.monoDotRatios));
    w.U16LE(static_cast<uint16_t>(m.monoCurve));
  } else {
    throw AuthorError("selection block type must be 1 or 3");
  }
  return w.Take();
}

std::vector<uint8_t> ColourResourceBytes(const ColourResourceModel& m) {
  const bool four = m.tableKind == 128;
  const size_t n = m.grid.size();
  const size_t n4 = four ? m.blackGrid.size() : 1;
  if (n < 2 || n > 36 || n4 < 1 || n4 > 36)
    throw AuthorError("colour table grids must have 2 to 36 levels");
  const size_t points = n * n * n * n4;
  if (m.table.size() != points * m.channelCount)
    throw AuthorError("colour table size does not match its grid");
  ByteWriter w;
  w.Zeros(15);
  w.U8(m.tableKind);
  w.U32LE(0);  // selection offset, set below
  w.U32LE(0);  // selection length
  w.U8(m.outputKind);
  w.PadTo(32);
  w.Bytes(m.primaryReduction);
  w.U8(0);
  for (const int8_t v : m.hueShift) w.U8(static_cast<uint8_t>(v));
  w.U8(static_cast<uint8_t>(m.saturationBoost));
  w.Zeros(2);
  for (const int8_t v : m.secondaryReduction) w.U8(static_cast<uint8_t>(v));
  w.Zeros(3);
  w.U16BE(static_cast<uint16_t>(m.densityLow));
  w.U16BE(static_cast<uint16_t>(m.densityHigh));
  for (const int16_t v : m.extraFactors) w.U16BE(static_cast<uint16_t>(v));
  w.PadTo(64);
  for (const int16_t v : m.extraValues) w.U16BE(static_cast<uint16_t>(v));
  for (int axis = 0; axis < 3; ++axis) w.U8(static_cast<uint8_t>(n));
  if (four) w.U8(static_cast<uint8_t>(n4));
  w.U8(m.channelCount);
  for (int axis = 0; axis < 3; ++axis) w.Bytes(m.grid);
  if (four) w.Bytes(m.blackGrid);
  w.Bytes(m.table);
  std::vector<uint8_t> gray = m.grayValues;
  gray.resize(n, 0);
  w.Bytes(gray);
  std::vector<uint8_t> outputs = m.grayAxisOutputs;
  outputs.resize(n * m.channelCount, 0);
  w.Bytes(outputs);
  if (m.tableKind == 51) w.Bytes(m.grayComponentCurve);
  if (m.selection) {
    const std::vector<uint8_t> block = SelectionBytes(*m.selection);
    w.PutU32LE(16, static_cast<uint32_t>(w.size()));
    w.PutU32LE(20, static_cast<uint32_t>(block.size()));
    w.Bytes(block);
  }
  return w.Take();
}

std::vector<uint8_t> ResourceListBytes(const ResourceListModel& m) {
  ByteWriter w;
  w.U16LE(m.grid == 0xFFFF ? 0 : m.grid);
  for (const uint16_t v : m.matrices) {
    if (v == 0xFFFF) break;
    w.U16LE(v);
  }
  w.U16LE(0xFFFF);
  return w.Take();
}

std::vector<uint8_t> MatrixBytes(const MatrixModel& m) {
  if (m.width < 1 || m.width > 256 || m.height < 1 || m.height > 256 ||
      m.values.size() != static_cast<size_t>(m.width) * m.height)
    throw AuthorError("threshold matrix size must be 1 to 256 each way");
  ByteWriter w;
  w.U8(static_cast<uint8_t>(m.width == 256 ? 0xFF : m.width));
  w.U8(static_cast<uint8_t>(m.height == 256 ? 0xFF : m.height));
  w.Zeros(2);
  for (const uint16_t v : m.values) w.U16LE(v);
  return w.Take();
}

std::vector<uint8_t> GridBytes(const GridModel& m) {
  ByteWriter w;
  w.U16LE(32);
  w.Bytes(m.positions);
  return w.Take();
}

std::vector<uint8_t> DotRatioBytes(const DotRatioModel& m) {
  ByteWriter w;
  if (m.headed) {
    if (m.version > 2) throw AuthorError("dot-ratio version must be 0, 1 or 2");
    if (m.levelPairs && m.version != 2)
      throw AuthorError("level pairs need dot-ratio version 2");
    w.Text("cmht");
    w.Bytes(kDotRatioSignature);
    w.U32LE(m.version);
    w.Zeros(4);
    w.U8(3);
    w.U8(m.levelPairs ? 2 : 0);
    w.U16LE(256);
    w.U8(0);
    w.U8(m.levelPairs ? 2 : 0);
    w.Zeros(10);
  } else if (m.levelPairs) {
    throw AuthorError("a bare dot-ratio table cannot carry level pairs");
  }
  if (m.triples[0][0] == 0 && m.triples[0][1] == 0 && m.triples[0][2] == 0) {
    // fine for both forms
  } else if (!m.headed) {
    throw AuthorError("a bare dot-ratio table must start with an empty level 0");
  }
  for (const auto& t : m.triples) w.Bytes(t);
  if (m.levelPairs)
    for (size_t i = 0; i < 256; ++i) {
      w.U16LE(m.pairA[i]);
      w.U16LE(m.pairB[i]);
    }
  return w.Take();
}

std::vector<uint8_t> ChannelMapBytes(const ChannelMapModel& m) {
  ByteWriter w;
  for (const auto& r : m.records) {
    if (r.key == 0xFE || r.key == 0xFF || r.channels.size() > 23)
      throw AuthorError("channel map record: key must not be 254 or 255, at most 23 channels");
    w.U8(r.key);
    w.Bytes(r.channels);
    w.U8(0xFE);
  }
  w.U8(0xFF);
  return w.Take();
}

std::vector<uint8_t> ReferenceBytes(const ReferenceModel& m) {
  ByteWriter w;
  if (m.mode != 1) {
    if (m.mode >= 30 && m.mode <= 70)
      throw AuthorError("reference mode must lie outside 30 to 70");
    w.U8(m.mode);
  }
  w.Bytes(m.values);
  return w.Take();
}

std::vector<uint8_t> CurveSetBytes(const CurveSetModel& m) {
  ByteWriter w;
  for (const auto& row : m.rows) w.Bytes(row);
  return w.Take();
}

std::vector<uint8_t> ResourceBytes(const ResourceModel& model) {
  struct Visitor {
    std::vector<uint8_t> operator()(const DirectoryModel& m) { return DirectoryBytes(m); }
    std::vector<uint8_t> operator()(const ColourResourceModel& m) { return ColourResourceBytes(m); }
    std::vector<uint8_t> operator()(const ResourceListModel& m) { return ResourceListBytes(m); }
    std::vector<uint8_t> operator()(const MatrixModel& m) { return MatrixBytes(m); }
    std::vector<uint8_t> operator()(const GridModel& m) { return GridBytes(m); }
    std::vector<uint8_t> operator()(const DotRatioModel& m) { return DotRatioBytes(m); }
    std::vector<uint8_t> operator()(const ChannelMapModel& m) { return ChannelMapBytes(m); }
    std::vector<uint8_t> operator()(const ReferenceModel& m) { return ReferenceBytes(m); }
    std::vector<uint8_t> operator()(const CurveSetModel& m) { return CurveSetBytes(m); }
  };
  return std::visit(Visitor{}, model);
}

}  // namespace cmht::tools
