// The colour grid of a colour instance and its grid index.
//
// colourGrid, in blocks[kLevelTable]: 32 x 32 x 32 nodes of four bytes,
// node (x, y, z) at byte 4 x ((x x 32 + y) x 32 + z), x on the first
// (slowest) axis, z on the third (fastest); the bytes of a node are channels
// 0, 1, 2, 3 in this order. The node positions on every axis are the 32
// positions of the grid resource, which the record copy's axisGrid lists now
// hold (axisPoints 32 on all three axes, table = the grid, tableBlock null).
// The block holds 131072 bytes.
//
// gridIndex, in blocks[kGridIndex] (the second half of gridWork): 256 entries
// of {u8 node, u8 weight}, indexed by input level i: the node k at or below i
// and its weight in 1/255 (255 at the node itself, falling toward the next).
//
// Grid resource:
//   0  u16    node count: 32
//   2  u8[32] node positions, 0 first, rising strictly, 255 last
#include <cstring>

#include "halftone/resources/halftone_resources.h"

namespace cmht {

namespace {

constexpr size_t kGridPositionsOffset = 2;
constexpr uint32_t kGridChannels = 4;

// True for positions that start at 0, rise strictly and end at 255.
bool SpansLevels(const uint8_t* p, uint32_t count) {
  if (count < 2 || p[0] != 0 || p[count - 1] != 255) return false;
  for (uint32_t k = 1; k < count; ++k)
    if (p[k] <= p[k - 1]) return false;
  return true;
}

// Per input level of the source's first axis: the cell (k with
// p[k] <= j < p[k+1], 255 in the last cell) and the fraction across it in
// 1/128, rounded to nearest.
struct SourceAxis {
  uint8_t cell[256];
  uint8_t fraction[256];
};

void BuildSourceAxis(const uint8_t* p, uint32_t count, SourceAxis* axis) {
  uint32_t k = 0;
  for (int32_t j = 0; j < 255; ++j) {
    while (j >= p[k + 1]) ++k;
    const int32_t span = p[k + 1] - p[k];
    axis->cell[j] = static_cast<uint8_t>(k);
    axis->fraction[j] =
        static_cast<uint8_t>(((j - p[k]) * 128 + span / 2) / span);
  }
  axis->cell[255] = static_cast<uint8_t>(count - 2);
  axis->fraction[255] = 128;
}

// The tetrahedra of a cell, by the order of the three fractions: the axes
// from the largest fraction to the smallest. The walk from the cell's base
// corner adds the axes' strides in this order; the weights of the four
// corners are 128 - f[a], f[a] - f[b], f[b] - f[c], f[c].
struct Tetrahedron {
  uint8_t a, b, c;
};

constexpr Tetrahedron kTetrahedra[6] = {
    {0, 1, 2},  // f0 >= f1 >= f2
    {0, 2, 1},  // f0 >= f2 >  f1
    {2, 0, 1},  // f2 >  f0 >= f1
    {1, 0, 2},  // f1 >  f0 >= f2
    {1, 2, 0},  // f1 >= f2 >  f0
    {2, 1, 0},  // f2 >  f1 >  f0
};

// Equal fractions count as not less, so three equal ones take the first.
int PickTetrahedron(const int32_t f[3]) {
  if (!(f[0] < f[1])) {
    if (!(f[1] < f[2])) return 0;
    return !(f[0] < f[2]) ? 1 : 2;
  }
  if (!(f[0] < f[2])) return 3;
  return !(f[1] < f[2]) ? 4 : 5;
}

struct Source {
  const uint8_t* table;
  uint32_t count;  // nodes per axis
  SourceAxis axis;
};

// One target node from the input levels u, v, w: tetrahedral interpolation
// with weights in 1/128, rounded to nearest. Returns the four channels,
// channel 0 in the low byte.
uint32_t InterpolateNode(const Source& src, uint32_t u, uint32_t v,
                         uint32_t w) {
  const uint32_t n = src.count;
  const int32_t f[3] = {src.axis.fraction[u], src.axis.fraction[v],
                        src.axis.fraction[w]};
  const size_t stride[3] = {size_t{kGridChannels} * n * n,
                            size_t{kGridChannels} * n, kGridChannels};
  const size_t base = ((size_t{src.axis.cell[u]} * n + src.axis.cell[v]) * n +
                       src.axis.cell[w]) *
                      kGridChannels;
  const Tetrahedron& t = kTetrahedra[PickTetrahedron(f)];
  const size_t corner[4] = {base, base + stride[t.a],
                            base + stride[t.a] + stride[t.b],
                            base + stride[0] + stride[1] + stride[2]};
  const int32_t weight[4] = {128 - f[t.a], f[t.a] - f[t.b], f[t.b] - f[t.c],
                             f[t.c]};
  uint32_t node = 0;
  for (uint32_t ch = 0; ch < kGridChannels; ++ch) {
    int32_t sum = 64;
    for (int i = 0; i < 4; ++i) sum += weight[i] * src.table[corner[i] + ch];
    node |= static_cast<uint32_t>(sum >> 7) << (8 * ch);
  }
  return node;
}

void ResampleGrid(const Source& src, const uint8_t q[kGridNodes],
                  uint8_t* target) {
  for (int x = 0; x < kGridNodes; ++x) {
    for (int y = 0; y < kGridNodes; ++y) {
      for (int z = 0; z < kGridNodes; ++z) {
        const uint32_t node = InterpolateNode(src, q[x], q[y], q[z]);
        for (int ch = 0; ch < 4; ++ch)
          *target++ = static_cast<uint8_t>(node >> (8 * ch));
      }
    }
  }
}

}  // namespace

uint32_t BuildColourGrid(BlockEntry& levelTable, LutRecord& lut,
                         ByteReader& resource) noexcept {
  if (lut.table == nullptr || lut.tableBlock == nullptr)
    return ResultBadParameter;
  // The source must be a four-channel cube whose first axis spans the
  // levels; its other axes are taken to be the same.
  const uint32_t count = lut.axisPoints[0];
  if (lut.channelCount != kGridChannels || count < 2 ||
      count > CMHT_AXIS_POINTS || !SpansLevels(lut.axisGrid[0], count))
    return ResultBadParameter;

  const uint16_t nodes = resource.U16LE(0);
  if (!resource.ok()) return ResultBadResource;
  if (nodes != kGridNodes) return ResultBadValue;
  uint8_t positions[kGridNodes];
  if (!resource.Copy(kGridPositionsOffset, kGridNodes, positions))
    return ResultBadResource;
  if (!SpansLevels(positions, kGridNodes)) return ResultBadResource;

  const uint32_t status = AllocBlockEntry(
      levelTable,
      uint64_t{kGridChannels} * kGridNodes * kGridNodes * kGridNodes, false);
  if (status != ResultOk) return status;

  Source src;
  src.table = lut.table;
  src.count = count;
  BuildSourceAxis(lut.axisGrid[0], count, &src.axis);
  ResampleGrid(src, positions, levelTable.data);

  // The record copy now describes the grid.
  for (int axis = 0; axis < 3; ++axis) {
    lut.axisPoints[axis] = kGridNodes;
    std::memcpy(lut.axisGrid[axis], positions, kGridNodes);
  }
  lut.table = levelTable.data;
  lut.tableBlock = nullptr;
  return ResultOk;
}

void BuildGridIndex(HalftoneInstance* ht) noexcept {
  const uint8_t* p = ht->lut.axisGrid[0];
  uint8_t* index = ht->blocks[kGridIndex].data;  // {node, weight} per level
  int32_t k = 0;
  for (int32_t i = 0; i < 256 && k < kGridNodes; ++i) {
    if (i == p[k]) {
      index[2 * i] = static_cast<uint8_t>(k);
      index[2 * i + 1] = 255;
      ++k;
    } else if (p[k] > i && k > 0) {
      const int32_t weight = ((p[k] - i) * 255) / (p[k] - p[k - 1]);
      index[2 * i] = static_cast<uint8_t>(k - 1);
      index[2 * i + 1] = static_cast<uint8_t>(weight);
    }
  }
}

}  // namespace cmht
