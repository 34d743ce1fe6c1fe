// Creation and release of halftone instances.
#include <cstring>

#include "api/lifecycle.h"
#include "base/memory.h"
#include "halftone/halftone_instance.h"

namespace cmht {

uint32_t NewHalftone(const PrintParams* params, const LutRecord* lut,
                     uintptr_t reserved, uint32_t* firstResource,
                     HalftoneInstance** instance) noexcept {
  if (reserved != 0) return ResultReservedArgument;
  if (params == nullptr) return ResultBadParameter;
  if (lut == nullptr) return ResultBadValue;
  *firstResource = lut->halftoneResource;  // the resource list

  HalftoneInstance* ht = AllocRecord<HalftoneInstance>();
  if (ht == nullptr) return ResultNoMemory;
  *instance = ht;
  ht->self = ht;
  std::memcpy(&ht->print, params, sizeof ht->print);
  if (ht->print.group == 0) ht->print.group = 1;
  std::memcpy(&ht->lut, lut, sizeof ht->lut);

  // The instance is handed out even when the pixel format does not fit the
  // colour flag; the caller releases it with HalftoneDelete.
  const uint32_t format = ht->print.pixelFormat;
  const bool fits = ht->print.colourFlag == 0
                        ? format == 0
                        : format != 0 && format != 1 && format != 3;
  return fits ? ResultOk : ResultBadParameter;
}

uint32_t DeleteHalftone(HalftoneInstance* ht) noexcept {
  if (ht == nullptr) return ResultOk;
  for (BlockEntry& entry : ht->blocks) {
    if (entry.base != nullptr && entry.data != nullptr) entry.data = nullptr;
  }
  // Every table block is released that can be; the instance itself only
  // when all of them were.
  bool refused = false;
  for (BlockEntry& entry : ht->blocks) {
    if (entry.base == nullptr) continue;
    if (FreeBlock(entry.base) != 0) refused = true;
    entry.base = nullptr;
  }
  if (refused) return ResultReleaseFailed;
  return FreeBlock(ht->self) != 0 ? ResultReleaseFailed : ResultOk;
}

}  // namespace cmht
