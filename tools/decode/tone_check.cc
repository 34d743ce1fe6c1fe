#include "decode/tone_check.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "store/resource_store.h"

namespace cmht::tools {

std::array<double, 256> MonoToneTarget(const LutRecord& lut, bool toneTable,
                                       double reach) {
  std::array<double, 256> t{};
  const uint32_t n = lut.axisPoints[0];
  if (toneTable && lut.table && lut.channelCount == 4 && n >= 2 && n <= 36) {
    // Node k of the diagonal is node (k, k, k), its black ink the fourth
    // byte. The engine interpolates between nodes what each node lays, so
    // the reach caps the nodes.
    auto ink = [&](uint32_t k) {
      return std::min(double(lut.table[4 * size_t{k} * (n * n + n + 1) + 3]),
                      255 * reach);
    };
    for (uint32_t k = 0; k + 1 < n; ++k) {
      const int p0 = lut.axisGrid[0][k], p1 = lut.axisGrid[0][k + 1];
      for (int j = p0; j <= p1 && p1 > p0; ++j) {
        t[j] = ink(k) + (ink(k + 1) - ink(k)) * (j - p0) / (p1 - p0);
      }
    }
  } else {
    for (int j = 0; j < 256; ++j) t[j] = lut.grayRamp[j];
  }
  for (double& v : t) v = std::min(v, 255 * reach);  // no-op for a tone table
  return t;
}

std::vector<ToneStep> MeasureMonoTone(HalftoneInstance* instance, int bits,
                                      const DropModel& drops,
                                      const std::array<double, 256>& target) {
  const std::array<double, 4> ink = drops.InkOfCode(bits);
  const uint32_t per_byte = 8 / static_cast<uint32_t>(bits);
  std::vector<uint8_t> source(kToneWidth), dots(kToneWidth / per_byte);
  std::vector<ToneStep> steps;
  for (int step = 0; step <= 255; step += kToneStep) {
    std::fill(source.begin(), source.end(), static_cast<uint8_t>(255 - step));
    std::array<uint64_t, 4> counts{};
    // Each flat starts at row 0 after the last ended further down, which
    // clears the error line: flats do not feed one another.
    for (uint32_t row = 0; row < kToneRows; ++row) {
      const uint32_t code = Halftone(instance, source.data(), dots.data(), 0, 0,
                                     kToneWidth, 0, 0, row, 0, 0);
      if (code != ResultOk)
        throw std::runtime_error("a flat's row gave " + ResultName(code));
      if (row < kToneSkipRows) continue;
      for (uint32_t x = 0; x < kToneWidth; ++x) {
        const uint32_t shift =
            8 - static_cast<uint32_t>(bits) * (x % per_byte + 1);
        ++counts[(dots[x / per_byte] >> shift) & ((1u << bits) - 1)];
      }
    }
    double laid = 0;
    for (int c = 1; c < 4; ++c) laid += double(counts[c]) * ink[c];
    laid *= 255.0 / (double{kToneWidth} * (kToneRows - kToneSkipRows));
    steps.push_back({step, target[255 - step], laid});
  }
  return steps;
}

std::string JudgeTone(const std::vector<ToneStep>& steps,
                      const std::string& ink) {
  char line[200];
  // A fall first: it shows as a band in every picture.
  for (size_t i = 1; i < steps.size(); ++i) {
    const ToneStep& s = steps[i];
    if (s.laid < steps[i - 1].laid - 0.25) {
      std::snprintf(
          line, sizeof line,
          "the %s ramp falls at step %d: %.2f levels after %.2f at step %d",
          ink.c_str(), s.step, s.laid, steps[i - 1].laid, steps[i - 1].step);
      return line;
    }
  }
  for (const ToneStep& s : steps) {
    if (std::abs(s.laid - s.target) > 1.0) {
      std::snprintf(line, sizeof line,
                    "the %s ramp misses its target at step %d: %.2f levels "
                    "laid, %.2f asked",
                    ink.c_str(), s.step, s.laid, s.target);
      return line;
    }
  }
  return "";
}

}  // namespace cmht::tools
