/*
 * Wraps the platform allocator, telling the user about a failed allocation and turning a refused
 * release into a non-zero result.
 */
#include "base/memory.h"

#include <cstdio>

#include "base/platform.h"

namespace cmht {

void* AllocBlock(uint64_t size, bool zeroFill) noexcept {
  void* block = PlatformAllocate(size, zeroFill);
  if (block == nullptr) {
    char text[32];
    std::snprintf(text, sizeof text, "size = %lu",
                  static_cast<unsigned long>(static_cast<uint32_t>(size)));
    PlatformShowMessage("Alloc", text);
  }
  return block;
}

uintptr_t FreeBlock(void* block) noexcept {
  if (PlatformRelease(block)) return 0;
  // Setting the low bit keeps the answer non-zero even for a null block.
  return reinterpret_cast<uintptr_t>(block) | 1;
}

}  // namespace cmht
