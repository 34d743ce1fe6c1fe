// The platform layer of the fuzz targets: the C allocator with one block per
// allocation of exactly the size asked for (so AddressSanitizer sees every
// byte past a block's end), a count of live blocks, an allocation failure
// chosen by the input, and a cap that keeps a fuzzed size from exhausting
// the machine. Single-threaded, like the targets.
#include <cstdint>
#include <cstdlib>

#include "base/platform.h"
#include "fuzz_support.h"

namespace cmht {
namespace {

// Larger than any table a valid resource asks for (a four-input table of
// 36 points per axis and 20 channels is 34 MB), small enough for the
// fuzzer's memory limit.
constexpr uint64_t kCap = uint64_t{64} << 20;

int gLive = 0;
int gCountdown = -1;

}  // namespace

void* PlatformAllocate(uint64_t size, bool zeroFill) noexcept {
  const bool fail = gCountdown == 0;
  if (gCountdown >= 0) --gCountdown;
  if (fail || size > kCap) return nullptr;
  const size_t bytes = size == 0 ? 1 : static_cast<size_t>(size);
  void* block = zeroFill ? std::calloc(1, bytes) : std::malloc(bytes);
  if (block != nullptr) ++gLive;
  return block;
}

bool PlatformRelease(void* block) noexcept {
  if (block != nullptr) --gLive;
  std::free(block);
  return true;
}

void PlatformShowMessage(const char*, const char*) noexcept {}

namespace fuzz {

void ResetPlatform(uint8_t failAt) { gCountdown = failAt < 64 ? failAt : -1; }

int LiveBlocks() { return gLive; }

void Finish(CmInstance* cm, int kept) {
  const uint32_t r = CmDelete(cm);
  CMHT_FUZZ_CHECK(r == ResultOk, r);
  CMHT_FUZZ_CHECK(LiveBlocks() == kept, LiveBlocks());
}

}  // namespace fuzz
}  // namespace cmht
