#include "base/memory.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "support/fake_platform.h"

namespace cmht {
namespace {

TEST(MemoryTest, ZeroFilledBlockReadsZero) {
  test::FakePlatformScope scope;
  auto* block = static_cast<uint8_t*>(AllocBlock(4096, true));
  ASSERT_NE(block, nullptr);
  for (int i = 0; i < 4096; ++i) ASSERT_EQ(block[i], 0) << i;
  EXPECT_EQ(FreeBlock(block), 0u);
  EXPECT_EQ(scope.leakedBlocks(), 0);
}

TEST(MemoryTest, ZeroSizeGivesDistinctReleasableBlocks) {
  test::FakePlatformScope scope;
  void* a = AllocBlock(0, false);
  void* b = AllocBlock(0, true);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(FreeBlock(a), 0u);
  EXPECT_EQ(FreeBlock(b), 0u);
  EXPECT_EQ(scope.leakedBlocks(), 0);
}

TEST(MemoryTest, FailureShowsLow32BitsOfSize) {
  test::FakePlatformScope scope;
  test::FailAllocation(0);
  EXPECT_EQ(AllocBlock(4294967296ull + 10, true), nullptr);
  EXPECT_EQ(test::LastMessage(), "Alloc: size = 10");
}

TEST(MemoryTest, RefusedReleaseIsReported) {
  test::FakePlatformScope scope;
  void* block = AllocBlock(16, false);
  test::FailRelease(0);
  EXPECT_NE(FreeBlock(block), 0u);
  EXPECT_EQ(FreeBlock(block), 0u);
  EXPECT_EQ(scope.leakedBlocks(), 0);
}

}  // namespace
}  // namespace cmht
