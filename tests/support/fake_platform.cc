/*
 * Serves the platform's allocation, release and message calls from the C allocator, with failures
 * that a test arms beforehand. Each call settles under the mutex whether it must fail, then does
 * the heap work outside it. Leaks show as the difference between two readings of the live count.
 */
#include "support/fake_platform.h"

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "base/platform.h"

namespace cmht {
namespace {

// Test-only state; the thread test runs instances on several threads, so it
// is guarded.
std::mutex gMutex;
int gFailAllocation = -1;
uint64_t gFailAbove = 0;
int gFailRelease = -1;
int gAllocations = 0;
// Atomic because it changes after the mutex has been released.
std::atomic<int> gLive{0};
std::string gMessage;

}  // namespace

void* PlatformAllocate(uint64_t size, bool zeroFill) noexcept {
  {
    std::lock_guard<std::mutex> lock(gMutex);
    ++gAllocations;
    // Tested before the countdown moves: FailAllocation(2) lets two calls pass, fails the third
    // and ends at -1, which is off again. The size limit stays on until it is changed or reset.
    const bool fail =
        gFailAllocation == 0 || (gFailAbove != 0 && size > gFailAbove);
    if (gFailAllocation >= 0) --gFailAllocation;
    if (fail || size > SIZE_MAX) return nullptr;
  }
  // malloc(0) may return null, which a caller would take for a failure.
  const size_t bytes = size == 0 ? 1 : static_cast<size_t>(size);
  void* block = zeroFill ? std::calloc(1, bytes) : std::malloc(bytes);
  if (block != nullptr) ++gLive;
  return block;
}

bool PlatformRelease(void* block) noexcept {
  {
    std::lock_guard<std::mutex> lock(gMutex);
    // Releasing a null pointer uses up a step of this countdown too.
    const bool fail = gFailRelease == 0;
    if (gFailRelease >= 0) --gFailRelease;
    if (fail) return false;
  }
  if (block != nullptr) --gLive;
  std::free(block);
  return true;
}

void PlatformShowMessage(const char* caption, const char* text) noexcept {
  std::lock_guard<std::mutex> lock(gMutex);
  gMessage = std::string(caption) + ": " + text;
}

namespace test {

void ResetFakePlatform() {
  std::lock_guard<std::mutex> lock(gMutex);
  gFailAllocation = -1;
  gFailAbove = 0;
  gFailRelease = -1;
  gAllocations = 0;
  gMessage.clear();
}

void FailAllocation(int n) {
  std::lock_guard<std::mutex> lock(gMutex);
  gFailAllocation = n;
}

void FailAllocationsAbove(uint64_t size) {
  std::lock_guard<std::mutex> lock(gMutex);
  gFailAbove = size;
}

void FailRelease(int n) {
  std::lock_guard<std::mutex> lock(gMutex);
  gFailRelease = n;
}

int LiveBlocks() { return gLive.load(); }

int Allocations() {
  std::lock_guard<std::mutex> lock(gMutex);
  return gAllocations;
}

std::string LastMessage() {
  std::lock_guard<std::mutex> lock(gMutex);
  return gMessage;
}

FakePlatformScope::FakePlatformScope() : liveAtStart_(LiveBlocks()) {
  ResetFakePlatform();
}

FakePlatformScope::~FakePlatformScope() { ResetFakePlatform(); }

// Negative when blocks from before the scope were released inside it. The destructor only resets,
// so a test has to ask for this itself.
int FakePlatformScope::leakedBlocks() const {
  return LiveBlocks() - liveAtStart_;
}

}  // namespace test
}  // namespace cmht
