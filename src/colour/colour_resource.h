// The colour resource: one lookup table with its grid, gray-axis data,
// correction coefficients, density percentages and, optionally, the halftone
// selection block.
#ifndef CMHT_COLOUR_COLOUR_RESOURCE_H
#define CMHT_COLOUR_COLOUR_RESOURCE_H

#include <cstdint>

#include "base/byte_reader.h"

struct CmInstance;

namespace cmht {

// Reads the colour resource into the instance and its LutRecord, copying
// every part kept (table, selection block, gray-axis outputs, gray component
// curve), and rebuilds the gray axis of the table as the resource and the
// caller's modes ask. The copies belong to the instance (CmDelete releases
// them), also when the call fails. Returns 0, ResultNoMemory, or
// ResultBadResource for a resource that ends early or whose counts, grids,
// selection block or density percentages would take the reader or the
// passes outside the table or the record.
[[nodiscard]] uint32_t ReadColourResource(CmInstance* instance,
                                          ByteReader& resource) noexcept;

}  // namespace cmht

#endif
