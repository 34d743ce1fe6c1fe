#ifndef CMHT_BASE_OPTIONS_H
#define CMHT_BASE_OPTIONS_H

#include <cstdint>

#include "cmht/cmht.h"

namespace cmht {

// The data pointer of the first entry with this tag among the first
// CMHT_MAX_OPTIONS entries of the list, never beyond its count; null for a
// null list, a count below 1, or no match.
const void* FindOption(uint32_t tag, const OptionList* list) noexcept;

}  // namespace cmht

#endif
