#include "decode/resource_parse.h"

#include <cstring>
#include <system_error>

#include "format/format_limits.h"
#include "store/resource_store.h"

namespace cmht::tools {
namespace {

// Bounds-checked little- and big-endian reads that name the field.
class Cursor {
 public:
  explicit Cursor(Bytes b) : b_(b) {}
  size_t size() const { return b_.size(); }
  void Need(size_t at, size_t len, const std::string& field) const {
    if (at > b_.size() || len > b_.size() - at)
      throw DecodeError(at, field,
                        "the resource ends at byte " +
                            std::to_string(b_.size()) + " (truncated)");
  }
  uint8_t U8(size_t at, const std::string& field) const {
    Need(at, 1, field);
    return b_[at];
  }
  uint16_t U16LE(size_t at, const std::string& field) const {
    Need(at, 2, field);
    return static_cast<uint16_t>(b_[at] | b_[at + 1] << 8);
  }
  int16_t I16BE(size_t at, const std::string& field) const {
    Need(at, 2, field);
    return static_cast<int16_t>(
        static_cast<uint16_t>(b_[at] << 8 | b_[at + 1]));
  }
  uint32_t U32LE(size_t at, const std::string& field) const {
    Need(at, 4, field);
    return static_cast<uint32_t>(b_[at]) |
           static_cast<uint32_t>(b_[at + 1]) << 8 |
           static_cast<uint32_t>(b_[at + 2]) << 16 |
           static_cast<uint32_t>(b_[at + 3]) << 24;
  }
  void Copy(size_t at, std::span<uint8_t> out, const std::string& field) const {
    Need(at, out.size(), field);
    std::memcpy(out.data(), b_.data() + at, out.size());
  }

 private:
  Bytes b_;
};

// The directory text with the library's token rules.
class TextCursor {
 public:
  explicit TextCursor(Bytes b) : b_(b) {
    end_ = 0;
    while (end_ < b_.size() && b_[end_] != 0 && b_[end_] != 0x1A) ++end_;
  }
  size_t pos() const { return pos_; }
  bool AtEnd() const { return pos_ >= end_; }
  bool FindSlashes() {
    for (size_t i = 0; i + 1 < end_; ++i)
      if (b_[i] == '/' && b_[i + 1] == '/') {
        pos_ = i + 2;
        return true;
      }
    return false;
  }
  int Peek() const { return AtEnd() ? -1 : b_[pos_]; }
  std::string Token() {
    while (!AtEnd() && (b_[pos_] == ' ' || b_[pos_] == '\t')) ++pos_;
    std::string t;
    while (!AtEnd() && !Separator(b_[pos_]))
      t.push_back(static_cast<char>(b_[pos_++]));
    return t;
  }
  void NextLine() {
    while (!AtEnd() && b_[pos_] != '\r' && b_[pos_] != '\n') ++pos_;
    while (!AtEnd() && (b_[pos_] == '\r' || b_[pos_] == '\n')) ++pos_;
  }
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (std::string t = Token(); !t.empty(); t = Token()) names.push_back(t);
    return names;
  }

 private:
  static bool Separator(uint8_t c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
  }
  Bytes b_;
  size_t end_ = 0, pos_ = 0;
};

uint32_t Number(const std::string& token, size_t at, const std::string& field) {
  if (token.empty()) throw DecodeError(at, field, "missing");
  uint64_t v = 0;
  for (const char c : token) {
    if (c < '0' || c > '9')
      throw DecodeError(at, field, "\"" + token + "\" is not a number");
    v = v * 10 + static_cast<uint64_t>(c - '0');
    // Writers give every directory number as a non-negative 32-bit signed
    // decimal; anything larger reads back negative in the library.
    if (v > 0x7FFFFFFFu)
      throw DecodeError(at, field,
                        "\"" + token + "\" is larger than 2147483647");
  }
  return static_cast<uint32_t>(v);
}

// The class list's base is read as the library reads it, since any first
// token not beginning with 'P' is one: every character but '-' counts as a
// digit (its code minus '0', the byte signed), a '-' anywhere negates, and
// the value wraps at 32 bits.
uint32_t LibraryNumber(const std::string& token) {
  uint32_t value = 0;
  bool negative = false;
  for (const char c : token) {
    if (c == '-') {
      negative = true;
      continue;
    }
    const int digit = static_cast<signed char>(c) - '0';
    value = value * 10u + static_cast<uint32_t>(digit);
  }
  return negative ? 0u - value : value;
}

}  // namespace

DirectoryModel ParseDirectory(Bytes b) {
  DirectoryModel m;
  TextCursor t(b);
  if (!t.FindSlashes())
    throw DecodeError(0, "directory", "no \"//\" before the version");
  const size_t versionAt = t.pos();
  if (t.Peek() >= '3') {
    m.version = Number(t.Token(), versionAt, "version");
  } else {
    m.version = 200;
  }
  t.NextLine();
  const size_t headingAt = t.pos();
  {
    std::string heading;
    for (std::string w = t.Token(); !w.empty(); w = t.Token())
      heading += (heading.empty() ? "" : " ") + w;
    m.heading = heading;
  }
  t.NextLine();
  if (t.AtEnd())
    throw DecodeError(headingAt, "directory", "ends after the heading");
  for (;;) {
    const size_t at = t.pos();
    const std::string first = t.Token();
    if (first.empty() && t.AtEnd())
      throw DecodeError(at, "entries",
                        "the text ends before the \"/\" line that closes them");
    if (!first.empty() && first[0] == '/') break;
    if (m.entries.size() == format::kMaxDirectoryEntries)
      throw DecodeError(
          at, "entries",
          "more than " + std::to_string(format::kMaxDirectoryEntries));
    DirectoryEntryModel e;
    const std::string line = "entry " + std::to_string(m.entries.size() + 1);
    e.resource = Number(first, at, line + " column 1 (resource)");
    e.halftone = Number(t.Token(), at, line + " column 2 (halftone resource)");
    e.group = t.Token();
    e.classKey = t.Token();
    e.xResolution = Number(t.Token(), at, line + " column 5 (x resolution)");
    e.yResolution = Number(t.Token(), at, line + " column 6 (y resolution)");
    e.mode = t.Token();
    e.tableKey = Number(t.Token(), at, line + " column 8 (table key)");
    const std::string nine = t.Token();
    e.halftoneMode = nine.empty() && m.version < 300
                         ? 0
                         : Number(nine, at, line + " column 9 (halftone mode)");
    if (e.group.empty() || e.classKey.empty() || e.mode.empty())
      throw DecodeError(at, line, "fewer than nine columns");
    if (!t.Token().empty())
      throw DecodeError(at, line, "more than nine columns");
    m.entries.push_back(e);
    t.NextLine();
  }
  t.NextLine();
  const size_t listAt = t.pos();
  m.groups = t.Names();
  t.NextLine();
  const size_t classAt = t.pos();
  std::vector<std::string> classes = t.Names();
  t.NextLine();
  if (!classes.empty() && classes[0][0] != 'P') {
    m.classBase = static_cast<int32_t>(LibraryNumber(classes[0]));
    classes.erase(classes.begin());
  }
  m.classes = classes;
  const size_t modeAt = t.pos();
  m.modes = t.Names();
  t.NextLine();
  const std::string closing = t.Token();
  if (!closing.starts_with("CA") && !closing.empty()) m.defaultMode = closing;
  if (m.groups.empty())
    throw DecodeError(listAt, "group list", "empty or missing");
  if (m.classes.empty())
    throw DecodeError(classAt, "class list", "empty or missing");
  if (m.modes.empty())
    throw DecodeError(modeAt, "mode list", "empty or missing");
  auto tooMany = [](size_t limit) {
    return "more than " + std::to_string(limit) + " names";
  };
  if (m.groups.size() > format::kMaxGroupNames)
    throw DecodeError(listAt, "group list", tooMany(format::kMaxGroupNames));
  if (m.modes.size() > format::kMaxModeNames)
    throw DecodeError(modeAt, "mode list", tooMany(format::kMaxModeNames));
  if (m.classes.size() > format::kMaxClassNames)
    throw DecodeError(classAt, "class list", tooMany(format::kMaxClassNames));
  return m;
}

SelectionModel ParseSelection(Bytes b) {
  const Cursor c(b);
  SelectionModel m;
  const uint32_t length = c.U32LE(0, "selection length");
  if (length != b.size())
    throw DecodeError(0, "selection length",
                      std::to_string(length) + " but the block holds " +
                          std::to_string(b.size()));
  m.type = c.U16LE(4, "selection type");
  if (m.type == 1) {
    m.dotRatios = c.U16LE(6, "selection dot-ratio number");
  } else if (m.type == 3) {
    if (c.U8(8, "selection signature") != 0xFB ||
        c.U8(9, "selection signature") != 0x69 ||
        c.U8(10, "selection signature") != 0xF7 ||
        c.U8(11, "selection signature") != 0xDD)
      throw DecodeError(8, "selection signature", "not FB 69 F7 DD");
    m.colourDotRatios =
        static_cast<int16_t>(c.U16LE(16, "colour dot-ratio number"));
    m.colourCurve = static_cast<int16_t>(c.U16LE(18, "colour curve choice"));
    m.monoDotRatios =
        static_cast<int16_t>(c.U16LE(20, "mono dot-ratio number"));
    m.monoCurve = static_cast<int16_t>(c.U16LE(22, "mono curve choice"));
  } else {
    throw DecodeError(4, "selection type",
                      std::to_string(m.type) + " is neither 1 nor 3");
  }
  return m;
}

ColourResourceModel ParseColourResource(Bytes b) {
  const Cursor c(b);
  ColourResourceModel m;
  m.tableKind = c.U8(15, "table kind");
  const uint32_t selOffset = c.U32LE(16, "selection offset");
  const uint32_t selLength = c.U32LE(20, "selection length");
  m.outputKind = c.U8(24, "output kind");
  for (int i = 0; i < 3; ++i) {
    m.primaryReduction[i] = c.U8(32 + i, "primary reduction");
    m.hueShift[i] = static_cast<int8_t>(c.U8(36 + i, "hue shift"));
    m.secondaryReduction[i] =
        static_cast<int8_t>(c.U8(42 + i, "secondary reduction"));
    m.extraFactors[i] = c.I16BE(52 + 2 * i, "extra factor");
  }
  m.saturationBoost = static_cast<int8_t>(c.U8(39, "saturation boost"));
  m.densityLow = c.I16BE(48, "density at level 0");
  m.densityHigh = c.I16BE(50, "density at level 255");
  for (int i = 0; i < 4; ++i)
    m.extraValues[i] = c.I16BE(64 + 2 * i, "extra value");
  const bool four = m.tableKind == 128;
  const size_t p1 = c.U8(72, "axis 1 points"), p2 = c.U8(73, "axis 2 points"),
               p3 = c.U8(74, "axis 3 points");
  const size_t p4 = four ? c.U8(75, "axis 4 points") : 1;
  size_t at = four ? 76 : 75;
  m.channelCount = c.U8(at++, "channel count");
  auto levels = [](size_t points) {
    return points >= format::kMinGridLevels && points <= format::kMaxGridLevels;
  };
  const std::string range = " is not " +
                            std::to_string(format::kMinGridLevels) + " to " +
                            std::to_string(format::kMaxGridLevels);
  if (!levels(p1))
    throw DecodeError(72, "axis 1 points", std::to_string(p1) + range);
  if (p2 != p1 || p3 != p1)
    throw DecodeError(73, "axis points", "the three axes differ");
  if (four && !levels(p4))
    throw DecodeError(75, "axis 4 points", std::to_string(p4) + range);
  if (m.channelCount < 1) throw DecodeError(at - 1, "channel count", "0");
  m.grid.resize(p1);
  c.Copy(at, m.grid, "axis 1 grid");
  for (size_t i = 0; i < p1; ++i)
    if ((i == 0 && m.grid[0] != 0) || (i > 0 && m.grid[i] <= m.grid[i - 1]) ||
        (i == p1 - 1 && m.grid[i] != 255))
      throw DecodeError(at + i, "axis 1 grid",
                        "levels must rise from 0 to 255");
  for (size_t axis = 1; axis < 3; ++axis) {
    std::vector<uint8_t> g(p1);
    const std::string field = "axis " + std::to_string(axis + 1) + " grid";
    c.Copy(at + axis * p1, g, field);
    if (g != m.grid)
      throw DecodeError(at + axis * p1, field, "differs from axis 1");
  }
  at += 3 * p1;
  if (four) {
    m.blackGrid.resize(p4);
    c.Copy(at, m.blackGrid, "axis 4 grid");
    at += p4;
  }
  const size_t tableSize = p1 * p2 * p3 * p4 * m.channelCount;
  c.Need(at, tableSize, "table");  // before allocating what the counts announce
  m.table.resize(tableSize);
  c.Copy(at, m.table, "table");
  at += tableSize;
  m.grayValues.resize(p1);
  c.Copy(at, m.grayValues, "gray values");
  at += p1;
  m.grayAxisOutputs.resize(p1 * m.channelCount);
  c.Copy(at, m.grayAxisOutputs, "gray-axis outputs");
  at += m.grayAxisOutputs.size();
  if (m.tableKind == 51)
    c.Copy(at, m.grayComponentCurve, "gray component curve");
  if (selLength != 0) {
    c.Need(selOffset, selLength, "selection block");
    m.selection = ParseSelection(b.subspan(selOffset, selLength));
  }
  return m;
}

ResourceListModel ParseResourceList(Bytes b) {
  const Cursor c(b);
  ResourceListModel m;
  std::vector<uint16_t> words;
  for (size_t i = 0;; ++i) {
    if (i == 15)
      throw DecodeError(0, "resource list",
                        "no 0xFFFF among the first 15 words");
    const uint16_t w =
        c.U16LE(2 * i, "resource list word " + std::to_string(i));
    if (w == 0xFFFF) break;
    words.push_back(w);
  }
  if (words.empty())
    throw DecodeError(0, "resource list word 0", "0xFFFF: the list is empty");
  m.grid = words[0];
  for (size_t k = 0; k < 4 && k + 1 < words.size(); ++k)
    m.matrices[k] = words[k + 1];
  return m;
}

MatrixModel ParseMatrix(Bytes b) {
  const Cursor c(b);
  MatrixModel m;
  m.width = c.U8(0, "matrix width");
  m.height = c.U8(1, "matrix height");
  if (m.width == 0xFF) m.width = 256;
  if (m.height == 0xFF) m.height = 256;
  if (m.width == 0) throw DecodeError(0, "matrix width", "0");
  if (m.height == 0) throw DecodeError(1, "matrix height", "0");
  if ((m.width & (m.width - 1)) != 0)
    throw DecodeError(0, "matrix width",
                      std::to_string(m.width) + " is not a power of two");
  const size_t cells = static_cast<size_t>(m.width) * m.height;
  c.Need(4, 2 * cells, "matrix values");
  m.values.resize(cells);
  for (size_t i = 0; i < cells; ++i)
    m.values[i] = c.U16LE(4 + 2 * i, "matrix value");
  return m;
}

GridModel ParseGrid(Bytes b) {
  const Cursor c(b);
  GridModel m;
  const uint16_t count = c.U16LE(0, "grid node count");
  if (count != 32)
    throw DecodeError(0, "grid node count", std::to_string(count) + ", not 32");
  c.Copy(2, m.positions, "grid positions");
  for (size_t i = 0; i < 32; ++i)
    if ((i == 0 && m.positions[0] != 0) ||
        (i > 0 && m.positions[i] <= m.positions[i - 1]) ||
        (i == 31 && m.positions[31] != 255))
      throw DecodeError(2 + i, "grid positions", "must rise from 0 to 255");
  return m;
}

DotRatioModel ParseDotRatios(Bytes b) {
  const Cursor c(b);
  DotRatioModel m;
  size_t at = 0;
  if (c.U8(0, "dot-ratio header") == 0 && c.U8(1, "dot-ratio header") == 0 &&
      c.U8(2, "dot-ratio header") == 0) {
    m.headed = false;
    m.version = 0;
  } else {
    static constexpr uint8_t kSig[4] = {0xFB, 0x69, 0xF7, 0xDC};
    for (size_t i = 0; i < 4; ++i)
      if (c.U8(4 + i, "dot-ratio signature") != kSig[i])
        throw DecodeError(4, "dot-ratio signature", "not FB 69 F7 DC");
    m.version = c.U32LE(8, "dot-ratio version");
    if (m.version > 2)
      throw DecodeError(8, "dot-ratio version",
                        std::to_string(m.version) + " is not 0, 1 or 2");
    if (m.version != 1) {
      if (c.U8(16, "components per level") != 3)
        throw DecodeError(16, "components per level", "not 3");
      if (c.U16LE(18, "level count") != 256)
        throw DecodeError(18, "level count", "not 256");
    }
    if (m.version == 0 && c.U8(17, "pair flag") != 0)
      throw DecodeError(17, "pair flag", "must be 0 in version 0");
    m.levelPairs = m.version == 2 && c.U8(17, "pair flag") == 2;
    if (m.levelPairs && c.U8(21, "pair flag (byte 21)") != 2)
      throw DecodeError(21, "pair flag (byte 21)",
                        "byte 17 announces level pairs but byte 21 is not 2");
    at = 32;
  }
  c.Need(at, 768, "dot-ratio triples");
  for (size_t i = 0; i < 256; ++i) {
    int sum = 0;
    for (size_t k = 0; k < 3; ++k)
      sum += m.triples[i][k] = c.U8(at + 3 * i + k, "triple");
    if (sum > 255)
      throw DecodeError(at + 3 * i, "triple of level " + std::to_string(i),
                        "shares sum to " + std::to_string(sum) + ", above 255");
  }
  if (m.levelPairs) {
    c.Need(800, 1024, "level pairs");
    for (size_t i = 0; i < 256; ++i) {
      m.pairA[i] = c.U16LE(800 + 4 * i, "level pair A");
      m.pairB[i] = c.U16LE(802 + 4 * i, "level pair B");
      if (m.pairA[i] + m.pairB[i] > 65535)
        throw DecodeError(800 + 4 * i,
                          "level pair of level " + std::to_string(i),
                          "A + B above 65535");
    }
  }
  return m;
}

ChannelMapModel ParseChannelMap(Bytes b) {
  const Cursor c(b);
  ChannelMapModel m;
  size_t at = 0;
  while (c.U8(at, "channel map record") != 0xFF) {
    ChannelMapModel::Record r;
    const size_t start = at;
    r.key = c.U8(at++, "channel map key");
    for (uint8_t v = c.U8(at, "channel map record"); v != 0xFE;
         v = c.U8(at, "channel map record")) {
      r.channels.push_back(v);
      ++at;
      if (at - start > 24)
        throw DecodeError(start, "channel map record", "longer than 24 bytes");
    }
    ++at;
    m.records.push_back(r);
  }
  return m;
}

ReferenceModel ParseReference(Bytes b, size_t channels) {
  const Cursor c(b);
  ReferenceModel m;
  const uint8_t first = c.U8(0, "reference");
  size_t at = 0;
  if (first >= 30 && first <= 70) {
    m.mode = 1;
  } else {
    m.mode = first;
    at = 1;
  }
  m.values.resize(channels);
  c.Copy(at, m.values, "reference values");
  return m;
}

CurveSetModel ParseCurveSet(Bytes b) {
  if (b.size() % 256 != 0 || b.empty())
    throw DecodeError(b.size() - b.size() % 256, "curve rows",
                      "the size is not a whole number of 256-byte rows");
  CurveSetModel m;
  m.rows.resize(b.size() / 256);
  for (size_t r = 0; r < m.rows.size(); ++r)
    std::memcpy(m.rows[r].data(), b.data() + 256 * r, 256);
  return m;
}

std::optional<DirectoryModel> ReadStoreDirectory(
    const std::filesystem::path& store, std::string* error) {
  const std::string name = store.string();
  std::error_code ec;
  if (!std::filesystem::is_directory(store, ec)) {
    *error = name + ": not a store directory" + (ec ? ": " + ec.message() : "");
    return std::nullopt;
  }
  std::string why;
  const auto bytes = ResourceStore(store).Read(0, &why);
  if (!bytes) {
    *error = name + ": cannot read the colour directory: " + why;
    return std::nullopt;
  }
  try {
    return ParseDirectory(*bytes);
  } catch (const DecodeError& e) {
    *error =
        name + ": the colour directory (resource 0) is malformed: " + e.what();
    return std::nullopt;
  }
}

}  // namespace cmht::tools
