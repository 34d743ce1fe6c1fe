// The bytes of each resource of the authoring model: each function checks
// that the format can hold the model as it stands and hands its fields to
// the shared format writers (tools/format), the same writers the
// library's tests use.
#ifndef CMHT_TOOLS_AUTHOR_RESOURCE_BYTES_H
#define CMHT_TOOLS_AUTHOR_RESOURCE_BYTES_H

#include <cstdint>
#include <vector>

#include "model/resource_model.h"

namespace cmht::tools {

// Throws AuthorError when the model cannot be written as it stands (for
// example a name with a space in a directory).
std::vector<uint8_t> ResourceBytes(const ResourceModel& model);

std::vector<uint8_t> DirectoryBytes(const DirectoryModel& m);
std::vector<uint8_t> ColourResourceBytes(const ColourResourceModel& m);
std::vector<uint8_t> SelectionBytes(const SelectionModel& m);
std::vector<uint8_t> ResourceListBytes(const ResourceListModel& m);
std::vector<uint8_t> MatrixBytes(const MatrixModel& m);
std::vector<uint8_t> GridBytes(const GridModel& m);
std::vector<uint8_t> DotRatioBytes(const DotRatioModel& m);
std::vector<uint8_t> ChannelMapBytes(const ChannelMapModel& m);
std::vector<uint8_t> ReferenceBytes(const ReferenceModel& m);
std::vector<uint8_t> CurveSetBytes(const CurveSetModel& m);

}  // namespace cmht::tools

#endif
