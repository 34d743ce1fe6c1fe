// The platform layer under the memory blocks: the only place that talks to
// the system allocator and tells the user about a failed allocation. The
// shipped library links platform_posix.cc; the tests link a fake that can
// refuse allocations and releases on request.
#ifndef CMHT_BASE_PLATFORM_H
#define CMHT_BASE_PLATFORM_H

#include <cstdint>

namespace cmht {

// A block of at least one byte, distinct from every other live block, or
// null. zeroFill asks for every byte to read 0.
void* PlatformAllocate(uint64_t size, bool zeroFill) noexcept;

// Releases a block from PlatformAllocate. Returns true when it was released.
bool PlatformRelease(void* block) noexcept;

// Tells the user that something failed, under a caption; returns when the
// user has seen it (the POSIX layer writes one line and goes on).
void PlatformShowMessage(const char* caption, const char* text) noexcept;

}  // namespace cmht

#endif
