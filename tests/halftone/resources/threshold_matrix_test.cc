/*
 * Checks how ReadMatrix turns a threshold matrix resource into the instance's sides, cell count
 * and matrix block. The block holds 16-bit cells, padded to a multiple of 4 bytes, plus 512 bytes
 * that a second entry points to. Empty sides and short data return 0x300, and a failed allocation
 * returns 0x101; neither leaves a matrix block behind.
 */
#include <gtest/gtest.h>

#include <vector>

#include "format/halftone_format.h"
#include "halftone/resources/halftone_resources.h"
#include "negotiation_fixture.h"
#include "support/fake_platform.h"

namespace cmht {
namespace {

TEST(ReadMatrixTest, SidesCellsAndTail) {
  struct Case {
    uint32_t width, height;  // as written; 256 is written as 0xFF
    uint64_t blockSize;      // 2 x cells rounded up to 4, plus 512
  };
  const Case cases[] = {
      {256, 16, 8192 + 512}, {1, 1, 4 + 512},          {3, 1, 8 + 512},
      {5, 3, 32 + 512},      {256, 256, 131072 + 512},
  };
  for (const Case& c : cases) {
    // Destruction runs in reverse order: the instance goes first, while the job it was made from
    // and the fake platform still exist.
    test::FakePlatformScope scope;
    test::Job job(0, 1);
    test::ScopedInstance ht(job);
    const std::vector<uint8_t> bytes = format::RampMatrix(c.width, c.height, 3);
    ByteReader reader(bytes.data(), bytes.size());
    ASSERT_EQ(ReadMatrix(ht.ht, reader), 0u);
    EXPECT_EQ(ht->matrixWidth, c.width);
    EXPECT_EQ(ht->matrixHeight, c.height);
    EXPECT_EQ(ht->matrixCells, static_cast<int32_t>(c.width * c.height));
    const BlockEntry& m = ht->blocks[kMatrix];
    EXPECT_EQ(m.size, c.blockSize);
    EXPECT_NE(m.base, nullptr);
    const BlockEntry& tail = ht->blocks[kMatrixTail];
    EXPECT_EQ(tail.size, 512u);
    // The tail lies inside the matrix block and owns nothing. A base here would lead to a second
    // release of the same memory.
    EXPECT_EQ(tail.base, nullptr);
    EXPECT_EQ(tail.data, m.data + c.blockSize - 512);
    const uint16_t* cells = reinterpret_cast<const uint16_t*>(m.data);
    const uint32_t last = c.width * c.height - 1;
    // The remainder keeps the index valid for the 1 x 1 matrix, where it becomes 0.
    EXPECT_EQ(cells[1 % (last + 1)], (1 % (last + 1)) * 3);
    // The cells wrap at 16 bits: for 256 x 256 the last is 65535 x 3 = 196605, stored as 65533.
    EXPECT_EQ(cells[last], static_cast<uint16_t>(last * 3));
  }
}

TEST(ReadMatrixTest, RejectsEmptySidesAndShortResources) {
  test::FakePlatformScope scope;
  test::Job job(0, 1);
  test::ScopedInstance ht(job);
  for (const auto& [w, h] : {std::pair{0u, 4u}, std::pair{4u, 0u}}) {
    const std::vector<uint8_t> bytes = format::RampMatrix(w, h);
    // No size limit applies here, so the failure can only come from the zero side.
    ByteReader reader = ByteReader::Unbounded(bytes.data());
    EXPECT_EQ(ReadMatrix(ht.ht, reader), 0x300u) << w << "x" << h;
  }
  const std::vector<uint8_t> bytes = format::RampMatrix(4, 4);
  ByteReader shortReader(bytes.data(), bytes.size() - 1);
  const int before = test::Allocations();
  EXPECT_EQ(ReadMatrix(ht.ht, shortReader), 0x300u);
  EXPECT_EQ(test::Allocations(), before);  // checked before allocating
  EXPECT_EQ(ht->blocks[kMatrix].base, nullptr);
}

TEST(ReadMatrixTest, NoMemory) {
  test::FakePlatformScope scope;
  test::Job job(0, 1);
  test::ScopedInstance ht(job);
  const std::vector<uint8_t> bytes = format::RampMatrix(4, 4);
  ByteReader reader(bytes.data(), bytes.size());
  // Set after the instance exists, so that the failure hits the matrix block.
  test::FailAllocation(0);
  EXPECT_EQ(ReadMatrix(ht.ht, reader), 0x101u);
  EXPECT_EQ(ht->blocks[kMatrix].base, nullptr);
  // 16 cells of 2 bytes plus the tail: 32 + 512 = 544.
  EXPECT_EQ(test::LastMessage(), "Alloc: size = 544");
}

}  // namespace
}  // namespace cmht
