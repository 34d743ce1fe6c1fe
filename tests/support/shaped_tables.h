// Tables shaped like the ones a negotiation builds, from a fixed seed: a
// 256 x 256 blue-noise-like matrix, smooth dot-share ramps and curves, a
// colour grid from a smooth RGB-to-CMYK table, and a photo-like source. The
// engine benchmark runs on them, and the digest test pins the engines' dots
// on them.
#ifndef CMHT_TESTS_SUPPORT_SHAPED_TABLES_H
#define CMHT_TESTS_SUPPORT_SHAPED_TABLES_H

#include <cstdint>
#include <vector>

#include "support/prepared_instance.h"

namespace cmht::test {

inline constexpr uint32_t kRowDots = 11904;  // an A4 row at 1440 dpi
inline constexpr int kSourceRows = 64;

// Fixed-seed generator (xorshift64*).
struct Random {
  uint64_t state = 0x9E3779B97F4A7C15ull;
  uint32_t Next() {
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    return static_cast<uint32_t>((state * 0x2545F4914F6CDD1Dull) >> 32);
  }
};

// A 256 x 256 ordered-dither matrix whose 2 x 2 ranks are shuffled per cell
// and level: every value 0 to 65535 once, spread at high frequency like blue
// noise.
void FillMatrix(HalftoneInstance* ht);

// Dot shares per ink level: small dots in the highlights, middle dots in the
// middle tones, large dots in the shadows; the cell bounds and totals as the
// negotiation derives them.
void FillLevels(HalftoneInstance* ht, bool colour);

// A jitter curve of window 8 over the gray ramp, and a tone table with large
// dots in the shadows.
void FillJitterCurve(HalftoneInstance* ht);
void FillToneTable(HalftoneInstance* ht);

// Grid positions spread over 0 to 255; index and weights as the negotiation
// builds them; colorants from a smooth RGB-to-CMYK table.
void FillColourGrid(HalftoneInstance* ht);

// The matrix, the levels and the table the instance's engine reads.
void FillShapedTables(HalftoneInstance* ht);

// Smooth shapes with fine texture and noise, like a scanned photograph:
// kSourceRows rows of kRowDots pixels.
std::vector<uint8_t> PhotoSource(int bytesPerPixel);

}  // namespace cmht::test

#endif  // CMHT_TESTS_SUPPORT_SHAPED_TABLES_H
