// Reading resources back into the authoring model, for `resources show`,
// `resources check`, `report`, `quality` and the round-trip tests. Stricter
// than the library: every field must lie inside the bytes and in its range,
// and a failure names the byte offset and the field.
#ifndef CMHT_TOOLS_DECODE_RESOURCE_PARSE_H
#define CMHT_TOOLS_DECODE_RESOURCE_PARSE_H

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>

#include "model/resource_model.h"

namespace cmht::tools {

class DecodeError : public std::runtime_error {
 public:
  DecodeError(size_t offset, const std::string& field, const std::string& why)
      : std::runtime_error("byte " + std::to_string(offset) + ", " + field +
                           ": " + why),
        offset_(offset),
        field_(field) {}
  size_t offset() const { return offset_; }
  const std::string& field() const { return field_; }

 private:
  size_t offset_;
  std::string field_;
};

using Bytes = std::span<const uint8_t>;

DirectoryModel ParseDirectory(Bytes b);

// The colour directory (resource 0) of the store in folder `store`,
// parsed. A folder that is not a directory, and a resource 0 that cannot
// be read or is malformed, give nullopt with *error a line that begins with
// the folder's path and says which.
std::optional<DirectoryModel> ReadStoreDirectory(
    const std::filesystem::path& store, std::string* error);
ColourResourceModel ParseColourResource(Bytes b);
SelectionModel ParseSelection(Bytes b);
ResourceListModel ParseResourceList(Bytes b);
MatrixModel ParseMatrix(Bytes b);
GridModel ParseGrid(Bytes b);
DotRatioModel ParseDotRatios(Bytes b);
ChannelMapModel ParseChannelMap(Bytes b);
ReferenceModel ParseReference(Bytes b, size_t channels);
CurveSetModel ParseCurveSet(Bytes b);

}  // namespace cmht::tools

#endif
