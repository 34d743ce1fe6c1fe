/*
 * Computes halftone tables and a source image from formulas and a generator that restarts from its
 * fixed seed in each function using it, so repeated calls give equal data. FillShapedTables fills
 * the matrix and levels, then one engine table chosen by the instance's colour flag and ratio
 * kind. The levels must come before the tone table, which reads the threshold curve they set.
 */
#include "support/shaped_tables.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace cmht::test {
namespace {

// Gray ramp: input 0 (black) to full ink, 255 (white) to none.
uint8_t Gray(int v) { return static_cast<uint8_t>(255 - v); }

}  // namespace

// Builds a 16-bit rank per cell from eight two-bit digits, one per quadrant size. Two cells differ
// in at least one digit, so no rank repeats.
void FillMatrix(HalftoneInstance* ht) {
  Random random;
  uint16_t* m = Matrix(ht);
  std::vector<uint32_t> rank(65536, 0);
  for (int level = 0; level < 8; ++level) {
    const int cell = 1 << level;  // quadrant size at this level
    for (int y = 0; y < 256; y += 2 * cell) {
      for (int x = 0; x < 256; x += 2 * cell) {
        std::array<uint32_t, 4> order = {0, 1, 2, 3};
        for (int i = 3; i > 0; --i) {
          std::swap(order[i], order[random.Next() % (i + 1)]);
        }
        for (int q = 0; q < 4; ++q) {
          const int qy = y + (q >> 1) * cell;
          const int qx = x + (q & 1) * cell;
          for (int dy = 0; dy < cell; ++dy) {
            for (int dx = 0; dx < cell; ++dx) {
              // The smallest quadrants supply the top bits: at level 0 the shift is 14, so the
              // four cells of a 2 x 2 block fall in different quarters of the range. Level 7
              // supplies the lowest two bits.
              rank[(qy + dy) * 256 + qx + dx] |= order[q] << (14 - 2 * level);
            }
          }
        }
      }
    }
  }
  for (int i = 0; i < 65536; ++i) m[i] = static_cast<uint16_t>(rank[i]);
  ht->matrixWidth = 256;
  ht->matrixHeight = 256;
  ht->matrixCells = 65536;
}

void FillLevels(HalftoneInstance* ht, bool colour) {
  for (int k = 0; k < 256; ++k) {
    // Large and middle together stop at 254, which leaves at least 1 for small and keeps the last
    // clamp's bounds in order. Level 200 gives large 144, middle 110 and small 1, in total 255.
    const int large = std::clamp((k - 128) * 2, 0, 254);
    const int middle = std::clamp(k - 40, 0, 254 - large);
    const int small = std::clamp(k < 96 ? 2 * k : 192 - (k - 96), k > 0 ? 1 : 0,
                                 255 - middle - large);
    const int t0 = small, t1 = middle;
    auto cells = [](int share) {
      return static_cast<uint32_t>(share * 65536 / 255);
    };
    ht->dotTotals[k].total = t0 != 0 ? t0 + t1 + large : 0;
    ht->dotTotals[k].dotCells =
        colour ? cells(t0) + cells(t1) + cells(large) : 0;
    // The bounds are cumulative: cells for large dots first, then large plus middle.
    ht->dotBounds[k] = {cells(large), cells(large) + cells(t1)};
    ht->thresholdCurve[k] = static_cast<int16_t>(100 + k / 2);
  }
}

void FillJitterCurve(HalftoneInstance* ht) {
  constexpr int kWindow = 8;
  constexpr int kHalf = kWindow / 2;
  uint16_t* curve = JitterCurve(ht);
  // The window is followed by 4 + 256 + 3 = 263 entries. Repeating the end values keeps a shifted
  // lookup on the ramp near black and white.
  curve[0] = kWindow;
  int w = 1;
  for (int i = 0; i < kHalf; ++i) curve[w++] = Gray(0);
  for (int v = 0; v < 256; ++v) curve[w++] = Gray(v);
  for (int i = 0; i < kHalf - 1; ++i) curve[w++] = Gray(255);
}

void FillToneTable(HalftoneInstance* ht) {
  uint32_t* tone = ToneTable(ht);
  for (int v = 0; v < 256; ++v) {
    // Scales ink to 16 bits, 255 becoming 65535. For v = 0 the threshold is 227 * 256 = 58112, so
    // d is 7423.
    const int s = (255 - v) * 257;
    const int q = ht->thresholdCurve[std::max(1, s >> 8)] * 256;
    const int d = std::clamp(s - q, -32767, 32767);
    const int r = v < 64 ? (64 - v) * 256 : 0;  // large dots in the shadows
    tone[2 * v] = ToneW0(s, d);
    tone[2 * v + 1] = static_cast<uint32_t>(r);
  }
}

void FillColourGrid(HalftoneInstance* ht) {
  std::array<int, 32> p;
  for (int k = 0; k < 32; ++k) p[k] = k * 255 / 31;
  uint8_t* index = GridIndex(ht);
  int k = 0;
  for (int i = 0; i < 256; ++i) {
    // An input on a grid position takes that node with weight 255; others take the node below and
    // its share. Positions 8 and 16 are nodes 1 and 2, so input 10 gets node 1 with weight 6 * 255
    // / 8 = 191. Position 255 is the last input, so k reaches 32 just as the loop ends.
    if (i == p[k]) {
      index[2 * i] = static_cast<uint8_t>(k);
      index[2 * i + 1] = 255;
      ++k;
    } else {
      index[2 * i] = static_cast<uint8_t>(k - 1);
      index[2 * i + 1] =
          static_cast<uint8_t>((p[k] - i) * 255 / (p[k] - p[k - 1]));
    }
  }
  uint8_t* grid = ColourGrid(ht);
  for (int r = 0; r < 32; ++r) {
    for (int g = 0; g < 32; ++g) {
      for (int b = 0; b < 32; ++b) {
        const int c = 255 - p[r], m = 255 - p[g], y = 255 - p[b];
        const int black = std::min({c, m, y});
        // Four bytes per node, with blue varying fastest.
        uint8_t* node = grid + 4 * (r * 1024 + g * 32 + b);
        node[0] = static_cast<uint8_t>(c - black / 2);
        node[1] = static_cast<uint8_t>(m - black / 2);
        node[2] = static_cast<uint8_t>(y - black / 2);
        node[3] = static_cast<uint8_t>(black * black / 255);
      }
    }
  }
}

std::vector<uint8_t> PhotoSource(int bytesPerPixel) {
  Random random;
  std::vector<uint8_t> src(size_t{kSourceRows} * kRowDots * bytesPerPixel);
  for (int row = 0; row < kSourceRows; ++row) {
    for (uint32_t col = 0; col < kRowDots; ++col) {
      for (int c = 0; c < bytesPerPixel; ++c) {
        const double x = col / 900.0 + c * 1.7;
        const double y = row / 40.0 + c * 0.9;
        const double v = 128 + 80 * std::sin(x) * std::cos(y) +
                         30 * std::sin(x * 7.3 + y * 3.1) +
                         static_cast<int>(random.Next() % 17) - 8;
        src[(static_cast<size_t>(row) * kRowDots + col) * bytesPerPixel + c] =
            static_cast<uint8_t>(std::clamp(static_cast<int>(v), 0, 255));
      }
    }
  }
  return src;
}

void FillShapedTables(HalftoneInstance* ht) {
  FillMatrix(ht);
  FillLevels(ht, ht->print.colourFlag != 0);
  if (ht->print.colourFlag != 0) {
    FillColourGrid(ht);
  } else if (ht->ratioKind == 1) {
    FillJitterCurve(ht);
  } else {
    FillToneTable(ht);
  }
}

}  // namespace cmht::test
