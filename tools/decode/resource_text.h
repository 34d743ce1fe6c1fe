// Readable text for each resource kind, for `cmht resources show`.
#ifndef CMHT_TOOLS_DECODE_RESOURCE_TEXT_H
#define CMHT_TOOLS_DECODE_RESOURCE_TEXT_H

#include <cstdint>
#include <span>
#include <string>

#include "decode/store_map.h"

namespace cmht::tools {

// The decoded resource as text, several lines; throws DecodeError when the
// bytes are malformed for that kind. channels: the channel count the
// reference resource is read with.
std::string DescribeResource(ResourceKind kind, std::span<const uint8_t> bytes,
                             size_t channels);

// One line: the resource's main figures (for the store listing).
std::string SummariseResource(ResourceKind kind, std::span<const uint8_t> bytes,
                              size_t channels);

}  // namespace cmht::tools

#endif
