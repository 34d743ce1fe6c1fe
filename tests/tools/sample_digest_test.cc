// The negotiated tables and dots of a frozen copy of the sample store
// (data/digest_printer.toml), pinned as digests: for every entry the colour
// lookup table and gray ramp that colour matching built, the halftone tables
// (level table, matrix, dot totals and bounds, threshold curve), and the dots
// and error lines of a few bands on those tables.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <vector>

#include "author/manifest.h"
#include "author/store_writer.h"
#include "decode/store_check.h"
#include "halftone/engines/engines.h"
#include "halftone/halftone_instance.h"
#include "support/digest.h"
#include "support/fake_platform.h"
#include "support/scratch_dir.h"

namespace cmht::tools {
namespace {

namespace fs = std::filesystem;

uint64_t TablesAndDots(HalftoneInstance* ht) {
  test::Digest d;
  const LutRecord& lut = ht->lut;
  uint64_t tableBytes = lut.channelCount;
  for (uint32_t points : lut.axisPoints) tableBytes *= points;
  if (lut.table != nullptr) d.Mix(lut.table, tableBytes);
  d.Mix(lut.grayRamp, sizeof lut.grayRamp);
  // A jitter curve's block may be longer than its words 0 to 256 + L - 1.
  uint64_t levelBytes = ht->blocks[kLevelTable].size;
  if (ht->print.colourFlag == 0 && ht->ratioKind == 1) {
    const auto* curve =
        reinterpret_cast<const uint16_t*>(ht->blocks[kLevelTable].data);
    levelBytes = 2ull * (256 + static_cast<uint16_t>(curve[0]));
  }
  d.Mix(ht->blocks[kLevelTable].data, levelBytes);
  d.Mix(ht->blocks[kMatrix].data, 2ull * ht->matrixWidth * ht->matrixHeight);
  d.Mix(ht->thresholdCurve, sizeof ht->thresholdCurve);
  d.Mix(ht->dotTotals, sizeof ht->dotTotals);
  d.Mix(ht->dotBounds, sizeof ht->dotBounds);

  const bool colour = ht->print.colourFlag != 0;
  const uint32_t width = ht->print.lineWidth;
  const uint32_t pixelBytes = colour ? 4 : 1;
  const EngineKind kind = ChooseEngine(*ht);
  const uint32_t perByte = kind == EngineKind::kBinaryEngine ||
                                   kind == EngineKind::kBinaryEngineDouble
                               ? 8
                               : 4;
  std::vector<uint8_t> src(2 * width * pixelBytes);
  const uint64_t stride = width / 4 + 2;
  std::vector<uint8_t> out(4 * stride);
  for (uint32_t row = 0; row < 6; ++row) {
    for (size_t i = 0; i < src.size(); ++i)
      src[i] = static_cast<uint8_t>(i * 255 / src.size() +
                                    40 * (i % pixelBytes) + 9 * row);
    const uint32_t split = width / 3 + row;
    EXPECT_EQ(Halftone(ht, src.data(), out.data(), stride, row % perByte, split,
                       0, 0, row, 0, 0),
              ResultOk);
    d.Mix(out.data(), out.size());
    EXPECT_EQ(Halftone(ht, src.data() + split * pixelBytes, out.data(), stride,
                       (row + 1) % perByte, width - split, split, 0, row, 0, 0),
              ResultOk);
    d.Mix(out.data(), out.size());
  }
  const int lines = colour ? 4 : 1;
  for (int p = 0; p < lines; ++p)
    d.Mix(ht->blocks[kErrorLines + p].data, 4ull * (width + 64));
  return d.hash;
}

// Taken from the code before any speed work, entry by entry; the
// monochrome entries (8 on) since their dot ratios fit their engines.
const std::map<size_t, uint64_t> kGolden = {
    {0, 0xc19c5998335c3e82},  {1, 0x541b10cc4c56a7a6},
    {2, 0x35318e1ea8fe8e71},  {3, 0xdd001860d387ece6},
    {4, 0x4909c320cfe7d59d},  {5, 0xb7f1beb333bf0f82},
    {6, 0x748cf4c33828060e},  {7, 0x855565383564ea6f},
    {8, 0x8a7d5c2a4e88c21c},  {9, 0x9007b6deba705e5d},
    {10, 0x1356c77d2197dcd1}, {11, 0xf7d18fae6402eb26},
    {12, 0x6f990f2bc624170c}, {13, 0x32e5f9224b62c1ec},
    {14, 0x476bb786b26555a1}, {15, 0x9213728e9b1cb5d3},
    {16, 0xa4d1366b80b7a42c}, {17, 0xe1d70d162d265922},
    {18, 0x9007b6deba705e5d},
};

TEST(SampleDigest, TablesAndDotsOfEveryEntryStayTheSame) {
  test::FakePlatformScope scope;
  const test::ScratchDir dir("cmht-digest-test");
  const fs::path store = dir / "store";
  WriteStore(LoadManifest(CMHT_DIGEST_MANIFEST), store);
  std::map<size_t, uint64_t> seen;
  const StoreCheck check =
      CheckStore(ResourceStore(store), [&](size_t entry, HalftoneInstance* ht) {
        seen[entry] = TablesAndDots(ht);
      });
  EXPECT_TRUE(check.ok());
  EXPECT_EQ(seen.size(), kGolden.size());
  for (const auto& [entry, hash] : seen) {
    const auto golden = kGolden.find(entry);
    EXPECT_TRUE(golden != kGolden.end() && golden->second == hash)
        << "entry " << entry << ": {" << entry << ", 0x" << std::hex << hash
        << "},";
  }
  EXPECT_EQ(scope.leakedBlocks(), 0);
}

}  // namespace
}  // namespace cmht::tools
