/*
 * Fills a prepared instance's halftone tables from the caller's generator, so the same seed and
 * the same calls give the same tables. The instance's colourFlag and ratioKind decide which
 * optional tables are written.
 */
#include "support/random_tables.h"

namespace cmht::test {

void FillRandomLevels(HalftoneInstance* ht, std::mt19937& random,
                      GridIndexDraw draw) {
  auto any = [&](uint32_t n) { return static_cast<uint32_t>(random() % n); };
  for (int k = 0; k < 256; ++k) {
    // Braced initialisers are evaluated left to right, so the order of the draws is fixed for a
    // given seed.
    ht->dotTotals[k] = {any(256), any(70000)};
    ht->dotBounds[k] = {any(70000), any(70000)};
    ht->thresholdCurve[k] = static_cast<int16_t>(random());
  }
  uint32_t* tone = ToneTable(ht);
  for (int i = 0; i < 512; ++i) tone[i] = random();
  if (ht->ratioKind == 1) {
    uint16_t* curve = JitterCurve(ht);
    const uint32_t window = 1 + any(64);
    curve[0] = static_cast<uint16_t>(window);
    // The curve has window + 255 entries after the window itself: a window of 64 fills entries 1
    // to 319.
    for (uint32_t w = 1; w < window + 256; ++w) {
      curve[w] = static_cast<uint16_t>(any(256));
    }
  }
  if (ht->print.colourFlag == 0) return;
  uint8_t* grid = ColourGrid(ht);
  for (int i = 0; i < 4 * 32768; ++i) grid[i] = static_cast<uint8_t>(random());
  uint8_t* index = GridIndex(ht);
  if (draw == GridIndexDraw::kAnyBytes) {
    for (int i = 0; i < 512; ++i) index[i] = static_cast<uint8_t>(random());
    return;
  }
  for (int i = 0; i < 256; ++i) {
    index[2 * i] = static_cast<uint8_t>(any(32));
    index[2 * i + 1] =
        static_cast<uint8_t>(index[2 * i] == 31 ? 255 : any(256));
  }
}

void FillRandomMatrix(HalftoneInstance* ht, std::mt19937& random,
                      uint32_t width, uint32_t height) {
  ht->matrixWidth = width;
  ht->matrixHeight = height;
  ht->matrixCells = static_cast<int32_t>(width * height);
  uint16_t* matrix = Matrix(ht);
  for (uint32_t i = 0; i < width * height; ++i) {
    // The cast wraps at 65536 cells: a draw of 65540 is stored as 4.
    matrix[i] = static_cast<uint16_t>(random() % (ht->matrixCells + 16));
  }
}

}  // namespace cmht::test
