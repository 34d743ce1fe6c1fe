#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "base/memory.h"
#include "format/halftone_format.h"
#include "halftone/resources/halftone_resources.h"
#include "negotiation_fixture.h"
#include "support/fake_platform.h"

namespace cmht {
namespace {

// Positions 0, 8, ..., 240 and 255: every source level 0, 64, 128, 192 and
// 255 is among them.
std::array<uint8_t, 32> EighthPositions() {
  std::array<uint8_t, 32> p{};
  for (int k = 0; k < 31; ++k) p[k] = static_cast<uint8_t>(8 * k);
  p[31] = 255;
  return p;
}

// The five-level source with pseudo-random node bytes.
test::ColourTable NoisySource() {
  test::ColourTable t = test::FiveLevelTable();
  uint32_t state = 12345;
  for (uint8_t& b : t.bytes) {
    state = state * 1103515245u + 12345u;
    b = static_cast<uint8_t>(state >> 16);
  }
  return t;
}

struct Grid {
  test::FakePlatformScope scope;
  test::ColourTable source = NoisySource();
  LutRecord lut{};
  BlockEntry entry{};
  Grid() { source.Attach(lut); }
  ~Grid() {
    if (entry.base != nullptr) FreeBlock(entry.base);
  }
  uint32_t Build(const std::vector<uint8_t>& resource) {
    ByteReader reader(resource.data(), resource.size());
    return BuildColourGrid(entry, lut, reader);
  }
  const uint8_t* Node(int x, int y, int z) const {
    return entry.data + 4 * ((x * 32 + y) * 32 + z);
  }
};

TEST(BuildColourGridTest, ReproducesSourceNodesAndDescribesTheGrid) {
  Grid g;
  const std::array<uint8_t, 32> p = EighthPositions();
  uint8_t* const sourceTable = g.lut.table;
  ASSERT_EQ(g.Build(format::GridResource(p)), 0u);
  EXPECT_EQ(g.entry.size, 131072u);
  EXPECT_EQ(g.lut.table, g.entry.data);
  EXPECT_EQ(g.lut.tableBlock, nullptr);
  for (int a = 0; a < 3; ++a) {
    EXPECT_EQ(g.lut.axisPoints[a], 32u);
    EXPECT_EQ(std::memcmp(g.lut.axisGrid[a], p.data(), 32), 0);
  }
  EXPECT_NE(sourceTable, g.lut.table);
  // Target k x 8 = source level 64 x s for k = 8 s; 31 is level 255.
  const int targetOf[5] = {0, 8, 16, 24, 31};
  for (int x = 0; x < 5; ++x)
    for (int y = 0; y < 5; ++y)
      for (int z = 0; z < 5; ++z)
        EXPECT_EQ(std::memcmp(g.Node(targetOf[x], targetOf[y], targetOf[z]),
                              g.source.Node(x, y, z), 4),
                  0)
            << x << y << z;
}

// (w0 d0 + w1 d1 + w2 d2 + w3 d3 + 64) >> 7 per channel.
std::array<uint8_t, 4> Blend(const uint8_t* const d[4], const int w[4]) {
  std::array<uint8_t, 4> out{};
  for (int ch = 0; ch < 4; ++ch) {
    int sum = 64;
    for (int i = 0; i < 4; ++i) sum += w[i] * d[i][ch];
    out[ch] = static_cast<uint8_t>(sum >> 7);
  }
  return out;
}

TEST(BuildColourGridTest, TetrahedraOfTheFirstCell) {
  Grid g;
  ASSERT_EQ(g.Build(format::GridResource(EighthPositions())), 0u);
  test::ColourTable& s = g.source;
  // Levels 8, 16, 24 lie in the first source cell (span 64) with fractions
  // (8 x 128 + 32) / 64 = 16, 32 and 48.
  struct Case {
    int x, y, z;       // target node indices
    int corner[4][3];  // source nodes
    int w[4];
  };
  const Case cases[] = {
      // f0 = f1 = f2 = 16: the base and the far corner only.
      {1, 1, 1, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 1, 1}}, {112, 0, 0, 16}},
      // f2 > f1 > f0.
      {1, 2, 3, {{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {1, 1, 1}}, {80, 16, 16, 16}},
      // f0 >= f2 > f1.
      {3, 1, 2, {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {1, 1, 1}}, {80, 16, 16, 16}},
      // f1 > f0 >= f2, with a tie of f0 and f2.
      {1, 3, 1, {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 1, 1}}, {80, 32, 0, 16}},
      // f1 >= f2 > f0, with a tie of f1 and f2.
      {1, 3, 3, {{0, 0, 0}, {0, 1, 0}, {0, 1, 1}, {1, 1, 1}}, {80, 0, 32, 16}},
      // f2 > f0 >= f1.
      {2, 1, 3, {{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}}, {80, 16, 16, 16}},
  };
  for (const Case& c : cases) {
    const uint8_t* d[4];
    for (int i = 0; i < 4; ++i)
      d[i] = s.Node(c.corner[i][0], c.corner[i][1], c.corner[i][2]);
    const std::array<uint8_t, 4> want = Blend(d, c.w);
    EXPECT_EQ(std::memcmp(g.Node(c.x, c.y, c.z), want.data(), 4), 0)
        << c.x << c.y << c.z;
  }
}

TEST(BuildColourGridTest, FractionsRoundToNearest) {
  // A source cell of span 100: level 9 lies (9 x 128 + 50) / 100 = 12
  // (not 11) of 128 across it.
  test::FakePlatformScope scope;
  test::ColourTable source({0, 100, 255});
  for (size_t i = 0; i < source.bytes.size(); ++i)
    source.bytes[i] = static_cast<uint8_t>(i * 37 % 251);
  LutRecord lut{};
  source.Attach(lut);
  std::array<uint8_t, 32> p{};
  for (int k = 0; k < 28; ++k) p[k] = static_cast<uint8_t>(9 * k);
  p[28] = 246;
  p[29] = 249;
  p[30] = 252;
  p[31] = 255;
  BlockEntry entry{};
  const std::vector<uint8_t> resource = format::GridResource(p);
  ByteReader reader(resource.data(), resource.size());
  ASSERT_EQ(BuildColourGrid(entry, lut, reader), 0u);
  const uint8_t* d[4] = {source.Node(0, 0, 0), source.Node(1, 0, 0),
                         source.Node(1, 1, 0), source.Node(1, 1, 1)};
  const int w[4] = {116, 0, 0, 12};
  const std::array<uint8_t, 4> want = Blend(d, w);
  const uint8_t* node = entry.data + 4 * ((1 * 32 + 1) * 32 + 1);
  EXPECT_EQ(std::memcmp(node, want.data(), 4), 0);
  FreeBlock(entry.base);
}

TEST(BuildColourGridTest, TopLevelIsTheLastSourceNode) {
  Grid g;
  ASSERT_EQ(g.Build(format::GridResource(format::EvenGridPositions())), 0u);
  EXPECT_EQ(std::memcmp(g.Node(31, 31, 31), g.source.Node(4, 4, 4), 4), 0);
  EXPECT_EQ(std::memcmp(g.Node(0, 0, 0), g.source.Node(0, 0, 0), 4), 0);
  EXPECT_EQ(std::memcmp(g.Node(31, 0, 31), g.source.Node(4, 0, 4), 4), 0);
}

TEST(BuildColourGridTest, FailuresInOrder) {
  const std::array<uint8_t, 32> good = EighthPositions();
  std::array<uint8_t, 32> notRising = good;
  notRising[5] = notRising[4];
  std::array<uint8_t, 32> notFrom0 = good;
  notFrom0[0] = 1;
  std::array<uint8_t, 32> notTo255 = good;
  notTo255[31] = 250;
  struct Case {
    const char* what;
    void (*change)(LutRecord&);
    std::vector<uint8_t> resource;
    uint32_t result;
  };
  auto none = [](LutRecord&) {};
  const Case cases[] = {
      {"no table block", [](LutRecord& l) { l.tableBlock = nullptr; },
       format::GridResource(good, 31), 0x201},
      {"no table", [](LutRecord& l) { l.table = nullptr; },
       format::GridResource(good), 0x201},
      {"three channels", [](LutRecord& l) { l.channelCount = 3; },
       format::GridResource(good, 31), 0x201},
      {"one level", [](LutRecord& l) { l.axisPoints[0] = 1; },
       format::GridResource(good), 0x201},
      {"37 levels", [](LutRecord& l) { l.axisPoints[0] = 37; },
       format::GridResource(good), 0x201},
      {"source not from 0", [](LutRecord& l) { l.axisGrid[0][0] = 2; },
       format::GridResource(good), 0x201},
      {"source not rising", [](LutRecord& l) { l.axisGrid[0][2] = 64; },
       format::GridResource(good), 0x201},
      {"source not to 255", [](LutRecord& l) { l.axisGrid[0][4] = 254; },
       format::GridResource(good), 0x201},
      {"31 nodes", none, format::GridResource(notRising, 31), 0x202},
      {"33 nodes", none, format::GridResource(good, 33), 0x202},
      {"positions not rising", none, format::GridResource(notRising), 0x300},
      {"positions not from 0", none, format::GridResource(notFrom0), 0x300},
      {"positions not to 255", none, format::GridResource(notTo255), 0x300},
      {"no count word", none, {32}, 0x300},
      {"31 positions", none,
       format::GridResource(std::span<const uint8_t>(good.data(), 31)), 0x300},
  };
  for (const Case& c : cases) {
    Grid g;
    c.change(g.lut);
    const LutRecord before = g.lut;
    EXPECT_EQ(g.Build(c.resource), c.result) << c.what;
    EXPECT_EQ(std::memcmp(&before, &g.lut, sizeof before), 0) << c.what;
    EXPECT_EQ(g.entry.base, nullptr) << c.what;
  }
}

TEST(BuildColourGridTest, NoMemory) {
  Grid g;
  const LutRecord before = g.lut;
  test::FailAllocation(0);
  EXPECT_EQ(g.Build(format::GridResource(EighthPositions())), 0x101u);
  EXPECT_EQ(std::memcmp(&before, &g.lut, sizeof before), 0);
  EXPECT_EQ(test::LastMessage(), "Alloc: size = 131072");
}

TEST(BuildGridIndexTest, NodeAtOrBelowAndItsWeight) {
  HalftoneInstance ht{};
  const std::array<uint8_t, 32> p = EighthPositions();
  std::memcpy(ht.lut.axisGrid[0], p.data(), 32);
  uint8_t index[512] = {};
  ht.blocks[kGridIndex] = {512, index, nullptr};
  BuildGridIndex(&ht);
  struct Case {
    int level, node, weight;
  };
  const Case cases[] = {
      {0, 0, 255},    {8, 1, 255},    {3, 0, 159},  // 5 x 255 / 8
      {9, 1, 223},                                  // 7 x 255 / 8
      {240, 30, 255}, {250, 30, 85},                // 5 x 255 / 15
      {254, 30, 17},  {255, 31, 255},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(index[2 * c.level], c.node) << c.level;
    EXPECT_EQ(index[2 * c.level + 1], c.weight) << c.level;
  }
}

}  // namespace
}  // namespace cmht
