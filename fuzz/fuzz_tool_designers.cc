// The resource designers of the authoring tool, on options read from the
// input: the blue-noise matrix generator (sides up to 64, so that a run
// stays short) and the dot-ratio designer. Options the checks refuse are
// skipped; accepted ones must keep every promise of the designs.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "author/blue_noise.h"
#include "author/dot_ratio_design.h"
#include "tool_fuzz_support.h"

namespace {

double ReadDouble(const uint8_t* p) {
  double v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace cmht::tools;
  uint8_t in[56] = {};
  std::memcpy(in, data, std::min(size, sizeof in));

  BlueNoiseOptions b;
  b.width = 1u << (in[0] % 7);
  b.height = 1u + in[1] % 64;
  b.sigma = ReadDouble(in + 2);
  b.seed = uint32_t{in[10]} | uint32_t{in[11]} << 8;
  // Cells of another shape on paper (0: square, as older inputs had).
  if (in[48] != 0) b.aspect = in[48] / 16.0;
  if (CheckBlueNoiseOptions(b).empty()) {
    std::vector<uint16_t> ranks = GenerateBlueNoise(b);
    const size_t cells = size_t{b.width} * b.height;
    CMHT_TOOL_CHECK(ranks.size() == cells, std::to_string(ranks.size()));
    std::sort(ranks.begin(), ranks.end());
    for (size_t i = 0; i < cells; ++i)
      CMHT_TOOL_CHECK(ranks[i] == i, "the ranks are not a permutation");
  }

  DropDescription d;
  for (int i = 0; i < 3; ++i) d.volumes[i] = ReadDouble(in + 12 + 8 * i);
  d.smallPeak = ReadDouble(in + 36);
  d.middlePeak = in[44] / 255.0 + in[45] / 65025.0;
  d.halfScreen = (in[49] & 1) != 0;
  d.levelIsInk = (in[49] & 8) != 0;
  if (in[50] != 0) d.rounding = (in[50] - 1) / 762.0;
  // A path of two or three states instead of the peaks.
  if (in[49] & 2) {
    d.path.push_back({in[51] / 255.0, 0, 0});
    if (in[49] & 4) d.path.push_back({in[52] / 255.0, in[53] / 255.0, 0});
    d.path.push_back({in[54] / 255.0, 0, in[55] / 255.0});
  }
  if (CheckDropDescription(d).empty()) {
    const DotRatioTable t = DesignDotRatios(d);
    CMHT_TOOL_CHECK(
        t.triples[0][0] == 0 && t.triples[0][1] == 0 && t.triples[0][2] == 0,
        "level 0 lays drops");
    for (int level = 0; level < 256; ++level) {
      const auto& s = t.triples[level];
      CMHT_TOOL_CHECK(s[0] + s[1] + s[2] <= 255, std::to_string(level));
      // The colour engines at 2880 dpi diffuse nothing for a zero small share.
      CMHT_TOOL_CHECK(!d.halfScreen || level == 0 || s[0] > 0,
                      std::to_string(level));
      CMHT_TOOL_CHECK(uint32_t{t.pairA[level]} + t.pairB[level] <= 65535u,
                      std::to_string(level));
    }
  }
  return 0;
}
