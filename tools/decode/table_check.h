// `cmht resources check` on the colour tables themselves: along the gray
// axis and the ink ramps (white to each primary and secondary; for
// four-input tables, each ink alone) a print must only darken.
// Judged in CIE L* through the profile the store keeps for the table, or,
// without one, by the ink each point lays.
#ifndef CMHT_TOOLS_DECODE_TABLE_CHECK_H
#define CMHT_TOOLS_DECODE_TABLE_CHECK_H

#include <cstdint>
#include <string>
#include <vector>

#include "model/resource_model.h"
#include "store/resource_store.h"

namespace cmht::tools {

// What is wrong with table `number` (one line per ramp that is not
// monotone), or nothing. profile: the bytes of its output profile, empty
// when the store keeps none.
std::vector<std::string> CheckTableRamps(uint32_t number,
                                         const ColourResourceModel& table,
                                         const std::vector<uint8_t>& profile);

// The same for every colour resource of the store.
std::vector<std::string> CheckStoreTables(
    const ResourceStore& store, const std::vector<uint32_t>& colourResources);

}  // namespace cmht::tools

#endif
