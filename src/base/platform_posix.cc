// The POSIX platform layer: the C allocator, and a message on standard error.
// A print pipeline has nobody at a terminal, so the message does not wait.
#include <cstdio>
#include <cstdlib>

#include "base/platform.h"

namespace cmht {

void* PlatformAllocate(uint64_t size, bool zeroFill) noexcept {
  if (size > SIZE_MAX) return nullptr;
  // A request for zero bytes still gets a block of its own.
  const size_t bytes = size == 0 ? 1 : static_cast<size_t>(size);
  return zeroFill ? std::calloc(1, bytes) : std::malloc(bytes);
}

bool PlatformRelease(void* block) noexcept {
  std::free(block);
  return true;
}

void PlatformShowMessage(const char* caption, const char* text) noexcept {
  std::fprintf(stderr, "%s: %s\n", caption, text);
}

}  // namespace cmht
