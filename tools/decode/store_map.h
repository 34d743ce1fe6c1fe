// What each resource of a store is, found by following the references from
// the colour directory: the directory names colour resources and resource
// lists, a colour resource's selection block names dot-ratio resources, a
// list names a grid and threshold matrices, and the calibration chain
// uses 980, 990 and the calibration directory of each thousand.
#ifndef CMHT_TOOLS_DECODE_STORE_MAP_H
#define CMHT_TOOLS_DECODE_STORE_MAP_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "store/resource_store.h"

namespace cmht::tools {

enum class ResourceKind {
  kColourDirectory,
  kColourResource,
  kResourceList,
  kGrid,
  kMatrix,
  kDotRatios,
  kChannelMap,
  kReference,
  kCalibrationDirectory,
  kCurves
};

const char* KindName(ResourceKind kind);

struct StoreMap {
  std::map<uint32_t, ResourceKind> kinds;
  // Resources referenced but absent, with who names them.
  std::vector<std::string> missing;
  // Resources that could not be read as the kind they are named for.
  std::vector<std::string> malformed;
  size_t channels = 4;  // channel count of the first colour resource
};

// Walks the store from resource 0. Never throws for store content.
StoreMap MapStore(const ResourceStore& store);

}  // namespace cmht::tools

#endif
