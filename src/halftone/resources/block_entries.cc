// The instance's table blocks: owned allocations and views into them.
#include "base/memory.h"
#include "halftone/resources/halftone_resources.h"

namespace cmht {

uint32_t AllocBlockEntry(BlockEntry& entry, uint64_t size,
                         bool zeroFill) noexcept {
  void* block = AllocBlock(size, zeroFill);
  entry.base = block;
  if (block == nullptr) return ResultNoMemory;
  entry.data = static_cast<uint8_t*>(block);
  entry.size = size;
  return ResultOk;
}

uint32_t AllocErrorLines(HalftoneInstance* ht, uint32_t count,
                         uint32_t lineWidth) noexcept {
  // Four bytes per dot, with 64 dots of margin; 64-bit so that no width
  // wraps the size.
  const uint64_t line = 4 * (uint64_t{lineWidth} + 64);
  const uint32_t status =
      AllocBlockEntry(ht->blocks[kErrorLines], line * count, true);
  if (status != ResultOk) return status;
  for (uint32_t i = 1; i < count; ++i) {
    const BlockEntry& previous = ht->blocks[kErrorLines + i - 1];
    ht->blocks[kErrorLines + i] = {line, previous.data + line, nullptr};
  }
  return ResultOk;
}

}  // namespace cmht
