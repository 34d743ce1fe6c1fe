// The resource model: one plain struct per resource kind, filled from a
// manifest (author/) or read back from bytes (decode/), and turned into
// bytes by author/resource_bytes.h. Field comments give the range each must
// hold; the manifest reader checks them, the limits are in
// format/format_limits.h.
#ifndef CMHT_TOOLS_MODEL_RESOURCE_MODEL_H
#define CMHT_TOOLS_MODEL_RESOURCE_MODEL_H

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace cmht::tools {

// One line of a colour or calibration directory.
struct DirectoryEntryModel {
  uint32_t resource = 0;      // column 1: colour (or curve) resource number
  uint32_t halftone = 0;      // column 2: first halftone resource; 0 = none
  std::string group;          // column 3: a name of list 1
  std::string classKey;       // column 4: a name of list 2
  uint32_t xResolution = 0;   // column 5
  uint32_t yResolution = 0;   // column 6
  std::string mode;           // column 7: a name of list 3
  uint32_t tableKey = 0;      // column 8
  uint32_t halftoneMode = 0;  // column 9 (read from version 300 on)

  bool operator==(const DirectoryEntryModel&) const = default;
};

// A colour directory (number 0) or a calibration directory (text).
struct DirectoryModel {
  uint32_t version = 200;                    // 200, or 300 and above
  std::string heading = "resources";         // the skipped heading line
  std::vector<DirectoryEntryModel> entries;  // at most 200
  std::vector<std::string> groups;         // list 1, at most 12 names of <= 11
  int32_t classBase = 0;                   // added to list-2 indices
  std::vector<std::string> classes;        // list 2, at most 64 names of <= 49
  std::vector<std::string> modes;          // list 3, at most 12 names of <= 11
  std::optional<std::string> defaultMode;  // closing token; none = "CA"

  bool operator==(const DirectoryModel&) const = default;
};

// The halftone selection block carried by a colour resource.
struct SelectionModel {
  uint16_t type = 1;            // 1 or 3
  uint16_t dotRatios = 0;       // type 1: for both variants
  int16_t colourDotRatios = 0;  // type 3
  int16_t colourCurve = 0;
  int16_t monoDotRatios = 0;
  int16_t monoCurve = 0;

  bool operator==(const SelectionModel&) const = default;
};

struct ColourResourceModel {
  uint8_t tableKind = 0;   // 0 plain, 50, 51, 128 (four inputs)
  uint8_t outputKind = 1;  // 0 levels toward white, 1/3/4 ink amounts
  std::array<uint8_t, 3> primaryReduction{};
  std::array<int8_t, 3> hueShift{};
  int8_t saturationBoost = 0;
  std::array<int8_t, 3> secondaryReduction{};
  int16_t densityLow = 100, densityHigh = 100;
  std::array<int16_t, 3> extraFactors{};
  std::array<int16_t, 4> extraValues{};
  std::vector<uint8_t> grid;       // levels of axes 1 to 3 (2 to 36, 0 .. 255)
  std::vector<uint8_t> blackGrid;  // kind 128: levels of the fourth axis
  uint8_t channelCount = 4;
  std::vector<uint8_t> table;       // points x channelCount, axis 1 slowest
  std::vector<uint8_t> grayValues;  // one per grid level
  std::vector<uint8_t> grayAxisOutputs;           // grid size x channelCount
  std::array<uint8_t, 256> grayComponentCurve{};  // kind 51
  std::optional<SelectionModel> selection;

  bool operator==(const ColourResourceModel&) const = default;
};

struct ResourceListModel {
  uint16_t grid = 0xFFFF;  // word 0: grid resource (colour)
  std::array<uint16_t, 4> matrices{0xFFFF, 0xFFFF, 0xFFFF,
                                   0xFFFF};  // classes 1-4

  bool operator==(const ResourceListModel&) const = default;
};

struct MatrixModel {
  uint32_t width = 0, height = 0;  // 1 to 256
  std::vector<uint16_t> values;    // height rows of width

  bool operator==(const MatrixModel&) const = default;
};

struct GridModel {
  std::array<uint8_t, 32> positions{};

  bool operator==(const GridModel&) const = default;
};

struct DotRatioModel {
  bool headed = true;
  uint32_t version = 2;  // 0, 1 or 2 (headed only)
  std::array<std::array<uint8_t, 3>, 256> triples{};
  bool levelPairs = false;  // version 2 only
  std::array<uint16_t, 256> pairA{}, pairB{};

  bool operator==(const DotRatioModel&) const = default;
};

struct ChannelMapModel {
  struct Record {
    uint8_t key = 0;
    std::vector<uint8_t> channels;
    bool operator==(const Record&) const = default;
  };
  std::vector<Record> records;

  bool operator==(const ChannelMapModel&) const = default;
};

struct ReferenceModel {
  uint8_t mode = 1;             // 1: values only; other: mode byte first
  std::vector<uint8_t> values;  // one per channel, 30 to 70

  bool operator==(const ReferenceModel&) const = default;
};

struct CurveSetModel {
  std::vector<std::array<uint8_t, 256>> rows;  // 21 (mode 1) or 37 (mode 2)

  bool operator==(const CurveSetModel&) const = default;
};

using ResourceModel =
    std::variant<DirectoryModel, ColourResourceModel, ResourceListModel,
                 MatrixModel, GridModel, DotRatioModel, ChannelMapModel,
                 ReferenceModel, CurveSetModel>;

// The index of `name` in `list` as the library finds it (the last equal
// name), or -1.
inline int NameIndex(const std::vector<std::string>& list,
                     const std::string& name) {
  int index = -1;
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i] == name) index = static_cast<int>(i);
  return index;
}

}  // namespace cmht::tools

#endif
