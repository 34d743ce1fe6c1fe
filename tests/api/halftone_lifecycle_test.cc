#include <gtest/gtest.h>

#include <cstdint>

#include "base/memory.h"
#include "cmht/cmht.h"
#include "halftone/halftone_instance.h"
#include "support/fake_platform.h"

namespace cmht {
namespace {

TEST(HalftoneNewTest, ArgumentChecksInOrder) {
  test::FakePlatformScope scope;
  PrintParams print{};
  LutRecord lut{};
  lut.halftoneResource = 1234;
  uint32_t first = 7;
  HalftoneInstance* ht = nullptr;
  EXPECT_EQ(HalftoneNew(nullptr, nullptr, 1, &first, &ht), 0x203u);
  EXPECT_EQ(HalftoneNew(nullptr, &lut, 0, &first, &ht), 0x201u);
  EXPECT_EQ(HalftoneNew(&print, nullptr, 0, &first, &ht), 0x202u);
  EXPECT_EQ(first, 7u);
  EXPECT_EQ(ht, nullptr);
  EXPECT_EQ(test::Allocations(), 0);
  test::FailAllocation(0);
  EXPECT_EQ(HalftoneNew(&print, &lut, 0, &first, &ht), 0x101u);
  EXPECT_EQ(first, 1234u);  // written before the allocation
  EXPECT_EQ(ht, nullptr);
}

TEST(HalftoneNewTest, PixelFormatMustFitColourFlag) {
  struct Case {
    uint32_t colourFlag, pixelFormat, result;
  };
  const Case cases[] = {
      {0, 0, 0},     {0, 1, 0x201}, {1, 2, 0},     {1, 7, 0},
      {1, 0, 0x201}, {1, 1, 0x201}, {1, 3, 0x201}, {5, 2, 0},
  };
  for (const Case& c : cases) {
    test::FakePlatformScope scope;
    PrintParams print{};
    print.colourFlag = c.colourFlag;
    print.pixelFormat = c.pixelFormat;
    LutRecord lut{};
    lut.halftoneResource = 0xFFFFFFFF;
    uint32_t first = 0;
    HalftoneInstance* ht = nullptr;
    EXPECT_EQ(HalftoneNew(&print, &lut, 0, &first, &ht), c.result)
        << c.colourFlag << "/" << c.pixelFormat;
    EXPECT_EQ(first, 0xFFFFFFFFu);
    ASSERT_NE(ht, nullptr);  // handed out either way
    EXPECT_EQ(ht->print.group, 1u);
    EXPECT_EQ(HalftoneDelete(ht), 0u);
    EXPECT_EQ(scope.leakedBlocks(), 0);
  }
}

TEST(HalftoneDeleteTest, ReleasesEveryOwnedBlockAndKeepsInstanceOnRefusal) {
  test::FakePlatformScope scope;
  PrintParams print{};
  LutRecord lut{};
  uint32_t first;
  HalftoneInstance* ht = nullptr;
  ASSERT_EQ(HalftoneNew(&print, &lut, 0, &first, &ht), 0u);
  for (int i : {0, 1, 13}) {
    ht->blocks[i].base = AllocBlock(32, true);
    ht->blocks[i].data = static_cast<uint8_t*>(ht->blocks[i].base);
    ht->blocks[i].size = 32;
  }
  ht->blocks[14] = {8, ht->blocks[13].data + 24, nullptr};  // a view
  void* refused = ht->blocks[1].base;
  test::FailRelease(1);  // the second table block
  EXPECT_EQ(HalftoneDelete(ht), 0x104u);
  EXPECT_EQ(scope.leakedBlocks(), 2);  // the refused block and the instance
  EXPECT_EQ(ht->blocks[0].data, nullptr);
  EXPECT_NE(ht->blocks[14].data, nullptr);  // views are left alone
  EXPECT_EQ(HalftoneDelete(ht), 0u);
  EXPECT_EQ(scope.leakedBlocks(), 1);  // the refused block is lost to it
  EXPECT_EQ(FreeBlock(refused), 0u);
}

// A function's address read back through a volatile: clang takes two
// declared functions to have different addresses and would fold the
// comparison of an alias with its target to false.
template <typename F>
uintptr_t AddressOf(F* function) {
  volatile uintptr_t address = reinterpret_cast<uintptr_t>(function);
  return address;
}

TEST(AliasTest, SecondNamesAreTheSameFunctions) {
  EXPECT_EQ(AddressOf(&A_CmNew), AddressOf(&CmNew));
  EXPECT_EQ(AddressOf(&A_CmSetResource), AddressOf(&CmSetResource));
  EXPECT_EQ(AddressOf(&A_CmSetResourceEx), AddressOf(&CmSetResourceEx));
  EXPECT_EQ(AddressOf(&A_CmGetLut), AddressOf(&CmGetLut));
  EXPECT_EQ(AddressOf(&A_CmDelete), AddressOf(&CmDelete));
  EXPECT_EQ(AddressOf(&A_HalftoneNew), AddressOf(&HalftoneNew));
  EXPECT_EQ(AddressOf(&A_HalftoneSetResource), AddressOf(&HalftoneSetResource));
  EXPECT_EQ(AddressOf(&A_HalftoneSetResourceEx),
            AddressOf(&HalftoneSetResourceEx));
  EXPECT_EQ(AddressOf(&A_Halftone), AddressOf(&Halftone));
  EXPECT_EQ(AddressOf(&A_HalftoneDelete), AddressOf(&HalftoneDelete));
}

}  // namespace
}  // namespace cmht
