#include "base/byte_reader.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace cmht {
namespace {

const uint8_t kBytes[] = {0x01, 0x02, 0x03, 0x04, 0xFF};

TEST(ByteReaderTest, ReadsBothByteOrders) {
  ByteReader r(kBytes, sizeof kBytes);
  EXPECT_EQ(r.U16LE(0), 0x0201);
  EXPECT_EQ(r.U16BE(0), 0x0102);
  EXPECT_EQ(r.U32LE(0), 0x04030201u);
  EXPECT_EQ(r.U32BE(1), 0x020304FFu);
  EXPECT_EQ(r.I8(4), -1);
  EXPECT_EQ(r.I16LE(3), static_cast<int16_t>(0xFF04));
  EXPECT_TRUE(r.ok());
}

TEST(ByteReaderTest, ReadPastEndGivesZeroAndSticks) {
  ByteReader r(kBytes, sizeof kBytes);
  EXPECT_EQ(r.U32LE(2), 0u);
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(r.U8(0), 0x01);  // later reads inside still work
  EXPECT_FALSE(r.ok());      // but the failure stays
}

TEST(ByteReaderTest, BoundsCannotOverflow) {
  ByteReader r(kBytes, sizeof kBytes);
  EXPECT_FALSE(r.Has(SIZE_MAX, 2));
  EXPECT_FALSE(r.Has(1, SIZE_MAX));
  EXPECT_TRUE(r.Has(5, 0));
  EXPECT_FALSE(r.Has(6, 0));
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(r.Bytes(4, 2), nullptr);
  EXPECT_FALSE(r.ok());
}

TEST(ByteReaderTest, CopyZeroFillsOnOverrun) {
  ByteReader r(kBytes, sizeof kBytes);
  uint8_t out[8] = {9, 9, 9, 9, 9, 9, 9, 9};
  EXPECT_FALSE(r.Copy(0, 8, out));
  for (uint8_t b : out) EXPECT_EQ(b, 0);
  ByteReader empty(nullptr, 0);
  EXPECT_TRUE(empty.Copy(0, 0, out));
  EXPECT_EQ(empty.U8(0), 0);
  EXPECT_FALSE(empty.ok());
}

TEST(ByteReaderTest, UnboundedTrustsTheCaller) {
  ByteReader r = ByteReader::Unbounded(kBytes);
  EXPECT_FALSE(r.bounded());
  EXPECT_EQ(r.U8(4), 0xFF);
  EXPECT_TRUE(r.ok());
}

}  // namespace
}  // namespace cmht
