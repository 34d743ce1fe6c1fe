/*
 * Exercises the life of a colour instance through the public entry points: creation, the values
 * stored at creation, failed creation and release, plus the option lookup. Tests that create an
 * instance first open a fake platform scope, which counts outstanding blocks and lets a chosen
 * allocation or release fail. Block counts are therefore checked after CmDelete or after a failed
 * CmNew, while the scope is still open.
 */
#include <gtest/gtest.h>

#include "base/memory.h"
#include "base/options.h"
#include "cmht/cmht.h"
#include "colour/cm_instance.h"
#include "support/fake_platform.h"

namespace cmht {
namespace {

struct Blocks {
  AdjustmentBlock adjust{};
  PrintParams print{};
};

TEST(CmNewTest, StoresGroupZeroAsOne) {
  test::FakePlatformScope scope;
  Blocks b;
  // Starts non-zero so that the 0 checked below must have been written by CmNew.
  uint32_t first = 99;
  CmInstance* cm = nullptr;
  ASSERT_EQ(CmNew(&b.adjust, &b.print, 0, &first, &cm), 0u);
  EXPECT_EQ(first, 0u);
  EXPECT_EQ(cm->print.group, 1u);
  EXPECT_EQ(cm->phase, 1u);
  EXPECT_EQ(CmGetLut(cm), cm->lut);
  EXPECT_EQ(CmGetLut(cm)->self, cm->lut);
  EXPECT_EQ(CmDelete(cm), 0u);
  EXPECT_EQ(scope.leakedBlocks(), 0);
}

// A driver that failed to create an instance may still ask for its table
// and release it: nothing to read, nothing to release.
TEST(NullInstanceTest, GetLutGivesNullAndDeletesAccept) {
  EXPECT_EQ(CmGetLut(nullptr), nullptr);
  EXPECT_EQ(A_CmGetLut(nullptr), nullptr);
  EXPECT_EQ(CmDelete(nullptr), ResultOk);
  EXPECT_EQ(HalftoneDelete(nullptr), ResultOk);
}

TEST(CmNewTest, ModeKeyRules) {
  struct Case {
    uint32_t colourMode, correctionMode;
    int16_t modeKey;
    uint32_t storedColourMode;
  };
  // Correction mode 4 forces both key and stored mode to 0. Otherwise modes 2 and 3 here give key
  // 4, and the other rows keep the low 16 bits as a signed value: 0x12345 gives 0x2345, 0xFFFF
  // gives -1.
  const Case cases[] = {
      {0, 0, 0, 0},
      {1, 0, 1, 1},
      {2, 0, 4, 2},
      {3, 1, 4, 3},
      {2, 4, 0, 0},
      {7, 4, 0, 0},
      {0x12345, 0, 0x2345, 0x12345},
      {0xFFFF, 0, -1, 0xFFFF},
      {0x10002, 0, 2, 0x10002},  // 2 in the low bits only: not mode 2
  };
  for (const Case& c : cases) {
    test::FakePlatformScope scope;
    Blocks b;
    b.adjust.colourMode = c.colourMode;
    b.adjust.correctionMode = c.correctionMode;
    uint32_t first;
    CmInstance* cm = nullptr;
    ASSERT_EQ(CmNew(&b.adjust, &b.print, 0, &first, &cm), 0u);
    EXPECT_EQ(cm->modeKey, c.modeKey)
        << c.colourMode << "/" << c.correctionMode;
    EXPECT_EQ(cm->adjust.colourMode, c.storedColourMode);
    EXPECT_EQ(CmDelete(cm), 0u);
  }
}

TEST(CmNewTest, FailuresWriteFirstResourceAndLeaveNothing) {
  Blocks b;
  // Fails a different allocation on each pass, so the second pass also shows that the block
  // obtained earlier is given back.
  for (int failing = 0; failing < 2; ++failing) {
    test::FakePlatformScope scope;
    test::FailAllocation(failing);
    uint32_t first = 77;
    CmInstance* cm = nullptr;
    EXPECT_EQ(CmNew(&b.adjust, &b.print, 0, &first, &cm), 0x101u);
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(cm, nullptr);
    EXPECT_EQ(scope.leakedBlocks(), 0);
  }
  test::FakePlatformScope scope;
  uint32_t first = 77;
  CmInstance* cm = nullptr;
  // Null parameter blocks are refused before anything is allocated, each with its own code, yet
  // the first resource is still written.
  EXPECT_EQ(CmNew(nullptr, &b.print, 0, &first, &cm), 0x201u);
  EXPECT_EQ(first, 0u);
  first = 77;
  EXPECT_EQ(CmNew(&b.adjust, nullptr, 0, &first, &cm), 0x202u);
  EXPECT_EQ(first, 0u);
  EXPECT_EQ(cm, nullptr);
  EXPECT_EQ(test::Allocations(), 0);
}

TEST(CmDeleteTest, StopsAtFirstRefusedRelease) {
  test::FakePlatformScope scope;
  Blocks b;
  uint32_t first;
  CmInstance* cm = nullptr;
  ASSERT_EQ(CmNew(&b.adjust, &b.print, 0, &first, &cm), 0u);
  LutRecord* lut = CmGetLut(cm);
  lut->tableBlock = AllocBlock(64, true);
  lut->table = static_cast<uint8_t*>(lut->tableBlock);
  cm->grayAxisBlock = AllocBlock(8, true);
  // Releases: table (ok), gray axis (refused) -> the record and the instance
  // stay allocated.
  test::FailRelease(1);
  EXPECT_EQ(CmDelete(cm), 0x104u);
  // Four blocks existed: instance, record, table and gray axis. Only the table went, so the
  // instance is still valid for the second CmDelete, which releases the other three.
  EXPECT_EQ(scope.leakedBlocks(), 3);
  EXPECT_EQ(CmDelete(cm), 0u);
  EXPECT_EQ(scope.leakedBlocks(), 0);
}

TEST(FindOptionTest, FirstMatchWithinCountAndTwelve) {
  int a = 1, b = 2, c = 3;
  OptionList list{};
  list.count = 3;
  list.entries[0] = {5, 0, &a};
  list.entries[1] = {1, 0, &b};
  list.entries[2] = {1, 0, &c};
  list.entries[3] = {9, 0, &a};
  // Keys 1 at index 1 and 2 both match; the lower index wins.
  EXPECT_EQ(FindOption(1, &list), &b);
  EXPECT_EQ(FindOption(9, &list), nullptr);  // beyond the count
  EXPECT_EQ(FindOption(1, nullptr), nullptr);
  list.count = 0;
  EXPECT_EQ(FindOption(5, &list), nullptr);
  // A count beyond the list's capacity must still let the search reach index 11, the twelfth
  // place.
  list.count = 100;
  list.entries[11] = {42, 0, &c};
  EXPECT_EQ(FindOption(42, &list), &c);
}

}  // namespace
}  // namespace cmht
