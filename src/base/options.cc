/*
 * Finds an option by scanning in order, so the first of several equal tags wins.
 */
#include "base/options.h"

namespace cmht {

const void* FindOption(uint32_t tag, const OptionList* list) noexcept {
  if (list == nullptr || list->count < 1) return nullptr;
  const int32_t count =
      list->count < CMHT_MAX_OPTIONS ? list->count : CMHT_MAX_OPTIONS;
  for (int32_t i = 0; i < count; ++i) {
    // An entry whose data is null looks like no match.
    if (list->entries[i].tag == tag) return list->entries[i].data;
  }
  return nullptr;
}

}  // namespace cmht
