// A hand-made colour-matching instance with a three-input table, laid out
// as the computation steps see it, for the tests of the rebuilding passes.
#ifndef CMHT_TESTS_PASS_FIXTURE_H
#define CMHT_TESTS_PASS_FIXTURE_H

#include <cstdint>
#include <cstring>
#include <vector>

#include "base/memory.h"
#include "colour/cm_instance.h"
#include "colour/compute/interpolate.h"

namespace cmht::test {

// A table of grid.size() points per axis and `channels` bytes per point,
// point p channel ch holding (p x 37 + ch x 101 + p / 7) mod 256: no two
// neighbours alike and no plane of constant bytes.
class PassTable {
 public:
  PassTable(const std::vector<uint8_t>& grid, uint32_t channels) {
    cm.lut = &lut;
    cm.entryStride = 4;
    cm.entryPosition[0] = 1;
    cm.entryPosition[1] = 2;
    cm.entryPosition[2] = 3;
    const uint32_t n = static_cast<uint32_t>(grid.size());
    for (int a = 0; a < 3; ++a) {
      lut.axisPoints[a] = n;
      std::memcpy(lut.axisGrid[a], grid.data(), n);
    }
    lut.axisPoints[3] = 1;
    lut.channelCount = channels;
    const size_t bytes = size_t{n} * n * n * channels;
    lut.table = static_cast<uint8_t*>(AllocBlock(bytes, false));
    lut.tableBlock = lut.table;
    for (size_t p = 0; p < size_t{n} * n * n; ++p) {
      for (uint32_t ch = 0; ch < channels; ++ch) {
        lut.table[p * channels + ch] =
            static_cast<uint8_t>(p * 37 + ch * 101 + p / 7);
      }
    }
  }
  ~PassTable() { FreeBlock(lut.tableBlock); }
  PassTable(const PassTable&) = delete;
  PassTable& operator=(const PassTable&) = delete;

  std::vector<uint8_t> Bytes() const {
    return {lut.table, lut.table + size_t{Points()} * lut.channelCount};
  }
  uint32_t Points() const {
    return lut.axisPoints[0] * lut.axisPoints[1] * lut.axisPoints[2];
  }

  // The bytes of grid point (i, j, k).
  std::vector<uint8_t> Point(uint32_t i, uint32_t j, uint32_t k) const {
    const uint32_t n = lut.axisPoints[0];
    const uint8_t* p =
        lut.table + ((size_t{i} * n + j) * n + k) * lut.channelCount;
    return {p, p + lut.channelCount};
  }

  // The current table read at one colour.
  std::vector<uint8_t> At(uint8_t red, uint8_t green, uint8_t blue) const {
    const uint8_t entry[4] = {0, red, green, blue};
    std::vector<uint8_t> out(lut.channelCount);
    InterpolateEntries(&cm, 1, entry, out.data());
    return out;
  }

  CmInstance cm{};
  LutRecord lut{};
};

}  // namespace cmht::test

#endif
