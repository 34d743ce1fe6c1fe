// Memory blocks: every piece of memory the library owns comes from AllocBlock
// and goes back through FreeBlock.
#ifndef CMHT_BASE_MEMORY_H
#define CMHT_BASE_MEMORY_H

#include <cstdint>

namespace cmht {

// Returns a block of size bytes (zero-filled when asked), or null after
// telling the user "size = N" under the caption "Alloc", N being the low 32
// bits of size. Callers turn null into ResultNoMemory.
[[nodiscard]] void* AllocBlock(uint64_t size, bool zeroFill) noexcept;

// Releases a block. Returns 0 when it was released, non-zero when the
// platform refused (the block then stays allocated). Only the delete
// operations look at the answer.
uintptr_t FreeBlock(void* block) noexcept;

// Allocates a zero-filled block for one T.
template <typename T>
[[nodiscard]] T* AllocRecord() noexcept {
  return static_cast<T*>(AllocBlock(sizeof(T), true));
}

}  // namespace cmht

#endif
