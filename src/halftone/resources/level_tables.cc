// The two level tables of a monochrome instance, kept in blocks[kLevelTable].
// Both are arrays of native (little-endian) words starting at the block's
// data, which the allocator aligns for them.
//
// jitterCurve (kind 1), u16 words, g[] being the record's grayRamp:
//   word 0                L, the window: an even number >= 2, or 1
//   words 1 .. h          g[0] repeated, h = L / 2
//   words h+1 .. h+256    g[0] .. g[255]
//   words h+257 .. L+255  g[255] repeated (h - 1 words; none when L is 1)
//   when g[255] is 0, words 256 .. 255+L are 0 instead
// The block holds floor((2L + 513) / 4) x 4 + 4 bytes (its size field); the
// engines read word 1 + v + r for an input level v and a matrix offset r in
// 0 .. L-1, which away from the ends is g[v + r - h].
//
// toneTable (kind 2), 256 entries of two u32 words, indexed by input level j:
//   word 0  ((S - Q) << 16) | S: S the ink amount in 1/65535 (low 16 bits),
//           S - Q its distance from the threshold Q as a signed 16-bit value
//           (high 16 bits)
//   word 1  R, the matrix cells given to code-3 dots
// The block holds 2048 bytes.
#include <cstring>

#include "halftone/resources/halftone_resources.h"

namespace cmht {

namespace {

uint32_t PackTone(int32_t s, int32_t q) {
  return (static_cast<uint32_t>(s - q) << 16) |
         (static_cast<uint32_t>(s) & 0xFFFF);
}

}  // namespace

uint32_t JitterWindow(const uint8_t g[256]) noexcept {
  // The highlight step: from white down, the first level where the ramp
  // falls from 4 or more to 3 or less. Without one there is no jitter.
  int step = 0;
  for (int i = 255; i >= 1; --i) {
    if (g[i] <= 3 && g[i - 1] >= 4) {
      step = i;
      break;
    }
  }
  if (step == 0) return 1;
  const int n = g[step - 1] + g[step];  // at least 4
  const int q = (2 * (256 - step)) / n;
  const int window = 2 * ((q + 1) / 2);  // q rounded up to even
  return window == 0 ? 1 : static_cast<uint32_t>(window);
}

uint32_t BuildJitterCurve(BlockEntry& levelTable,
                          const uint8_t grayRamp[256]) noexcept {
  const uint32_t window = JitterWindow(grayRamp);
  const uint32_t half = window / 2;
  const uint64_t bytes = (2 * uint64_t{window} + 513) / 4 * 4 + 4;
  const uint32_t status = AllocBlockEntry(levelTable, bytes, false);
  if (status != ResultOk) return status;

  uint16_t* word = reinterpret_cast<uint16_t*>(levelTable.data);
  size_t at = 0;
  word[at++] = static_cast<uint16_t>(window);
  for (uint32_t i = 0; i < half; ++i) word[at++] = grayRamp[0];
  for (int i = 0; i < 256; ++i) word[at++] = grayRamp[i];
  for (uint32_t i = 1; i < half; ++i) word[at++] = grayRamp[255];
  // A ramp that ends in no ink keeps jittered levels near white inkless.
  if (grayRamp[255] == 0)
    for (uint32_t i = 0; i < window; ++i) word[256 + i] = 0;
  return ResultOk;
}

uint32_t BuildToneTable(BlockEntry& levelTable, const LutRecord& lut,
                        const int32_t s[256], const int32_t q[256], int32_t q0,
                        const uint32_t r[256]) noexcept {
  const uint32_t status = AllocBlockEntry(levelTable, 2048, false);
  if (status != ResultOk) return status;
  const uint32_t nodes = lut.axisPoints[0];
  if (nodes < 1) return ResultBadResource;
  if (lut.table == nullptr) return ResultBadParameter;
  // The walk needs four bytes per node and first-axis levels that start at
  // 0 and rise strictly (within the places the record has for them).
  if (lut.channelCount != 4 || nodes > CMHT_AXIS_POINTS)
    return ResultBadResource;
  const uint8_t* p = lut.axisGrid[0];
  if (p[0] != 0) return ResultBadResource;
  for (uint32_t k = 1; k < nodes; ++k)
    if (p[k] <= p[k - 1]) return ResultBadResource;

  // The gray axis is the diagonal of the cube: node (k, k, k). Its ink level
  // is its fourth byte: non-zero on every node but the last, zero there
  // (node 0 of a one-node table is the last).
  const uint64_t diagonal = 4 * (uint64_t{nodes} * nodes + nodes + 1);
  struct Node {
    int32_t position, s, q, r;
  };
  auto readNode = [&](uint32_t k, Node* node) {
    const uint8_t ink = lut.table[diagonal * k + 3];
    const bool last = k == nodes - 1;
    if (last ? ink != 0 : ink == 0) return false;
    *node = {p[k], s[ink], q[ink], static_cast<int32_t>(r[ink])};
    return true;
  };

  uint32_t* out = reinterpret_cast<uint32_t*>(levelTable.data);
  uint32_t k = 0;
  Node previous{};
  Node next;
  if (!readNode(0, &next)) return ResultBadResource;
  for (int32_t j = 0; j < 256; ++j) {
    if (j == next.position) {
      // At a node: where it carries no ink the threshold is q0.
      const int32_t threshold = next.s == 0 ? q0 : next.q;
      out[2 * j] = PackTone(next.s, threshold);
      out[2 * j + 1] = static_cast<uint32_t>(next.r);
      if (k == nodes - 1) return j == 255 ? ResultOk : ResultBadResource;
      previous = next;
      ++k;
      if (!readNode(k, &next)) return ResultBadResource;
      continue;
    }
    // Between nodes: linear in each value from the raw node values, signed
    // division rounding toward zero.
    const int32_t span = next.position - previous.position;
    const int32_t t = j - previous.position;
    const int32_t si = previous.s + ((next.s - previous.s) * t) / span;
    int32_t qi = previous.q + ((next.q - previous.q) * t) / span;
    const int32_t ri = previous.r + ((next.r - previous.r) * t) / span;
    if (previous.s == 0 && next.s == 0) qi = q0;
    out[2 * j] = PackTone(si, qi);
    out[2 * j + 1] = static_cast<uint32_t>(ri);
  }
  // Every level written before the last node was reached.
  return ResultBadResource;
}

}  // namespace cmht
