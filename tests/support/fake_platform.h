// A platform layer for tests: passes through to the C allocator, counts live
// blocks, and refuses an allocation or a release when told to.
#ifndef CMHT_TESTS_FAKE_PLATFORM_H
#define CMHT_TESTS_FAKE_PLATFORM_H

#include <cstdint>
#include <string>

namespace cmht::test {

// Forgets every request and message; live blocks stay counted.
void ResetFakePlatform();

// The n-th allocation from now (0 = the next one) fails; -1 turns it off.
void FailAllocation(int n);
// Every allocation larger than size bytes fails; 0 turns it off.
void FailAllocationsAbove(uint64_t size);
// The n-th release from now fails (the block stays allocated); -1 off.
void FailRelease(int n);

int LiveBlocks();
int Allocations();  // since the last reset
// Caption and text of the last message, "caption: text", or "".
std::string LastMessage();

// Resets the fake around one test and checks that nothing leaked.
class FakePlatformScope {
 public:
  FakePlatformScope();
  ~FakePlatformScope();
  int leakedBlocks() const;

 private:
  int liveAtStart_;
};

}  // namespace cmht::test

#endif
