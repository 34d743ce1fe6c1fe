// Halftone instances prepared by hand, as a finished negotiation leaves them:
// every table block allocated (zero-filled) and the phase at its end. Tests
// and benchmarks fill the tables they need and release the instance with
// cmht::DeleteHalftone.
#ifndef CMHT_TESTS_PREPARED_INSTANCE_H
#define CMHT_TESTS_PREPARED_INSTANCE_H

#include <cstdint>
#include <cstring>

#include "api/lifecycle.h"
#include "halftone/halftone_entry.h"
#include "halftone/halftone_instance.h"
#include "base/memory.h"

namespace cmht::test {

struct InstanceShape {
  uint32_t colourFlag = 0;
  uint32_t halftoneMode = 2;
  uint32_t xResolution = 720;
  uint32_t yResolution = 360;
  uint32_t ratioKind = 2;  // monochrome: 1 jitter curve, 2 tone table
  int32_t pixelRepeat = 0;
  uint32_t lineWidth = 64;
  uint32_t matrixWidth = 16;   // a power of two
  uint32_t matrixHeight = 16;
};

inline bool AllocEntry(HalftoneInstance* ht, int index, uint64_t size) {
  void* block = AllocBlock(size, true);
  if (block == nullptr) return false;
  ht->blocks[index] = {size, static_cast<uint8_t*>(block), block};
  return true;
}

// Null when an allocation fails (everything allocated so far is released).
inline HalftoneInstance* NewPreparedInstance(const InstanceShape& shape) {
  HalftoneInstance* ht = AllocRecord<HalftoneInstance>();
  if (ht == nullptr) return nullptr;
  ht->self = ht;
  ht->print.group = 1;
  ht->print.colourFlag = shape.colourFlag;
  ht->print.pixelFormat = shape.colourFlag != 0 ? 7 : 0;
  ht->print.halftoneMode = shape.halftoneMode;
  ht->print.xResolution = shape.xResolution;
  ht->print.yResolution = shape.yResolution;
  ht->print.pixelRepeat = shape.pixelRepeat;
  ht->print.lineWidth = shape.lineWidth;
  ht->ratioKind = shape.colourFlag != 0 ? 0 : shape.ratioKind;
  ht->phase = shape.colourFlag != 0 ? 4 : 3;
  ht->matrixWidth = shape.matrixWidth;
  ht->matrixHeight = shape.matrixHeight;
  ht->matrixCells =
      static_cast<int32_t>(shape.matrixWidth * shape.matrixHeight);

  const uint32_t lines = shape.colourFlag != 0 ? 5 : 1;
  const uint64_t line = 4 * (uint64_t{shape.lineWidth} + 64);
  ht->errorLineCount = lines;
  bool ok = AllocEntry(ht, kErrorLines, lines * line);
  for (uint32_t p = 1; ok && p < lines; ++p) {
    ht->blocks[kErrorLines + p] = {
        line, ht->blocks[kErrorLines + p - 1].data + line, nullptr};
  }
  // Big enough for a tone table, a jitter curve of any window up to 65279
  // and a colour grid.
  ok = ok && AllocEntry(ht, kLevelTable, 4 * 32768);
  ok = ok && AllocEntry(ht, kMatrix, 2 * 256 * 256 + 512);
  ok = ok && AllocEntry(ht, kGridWork, 1024);
  if (!ok) {
    (void)DeleteHalftone(ht);
    return nullptr;
  }
  ht->blocks[kGridIndex] = {512, ht->blocks[kGridWork].data + 512, nullptr};
  return ht;
}

inline uint16_t* Matrix(HalftoneInstance* ht) {
  return reinterpret_cast<uint16_t*>(ht->blocks[kMatrix].data);
}
// Error line p at the entry of column 0 (columns -32 to lineWidth + 31).
inline int32_t* Line(HalftoneInstance* ht, int p = 0) {
  return reinterpret_cast<int32_t*>(ht->blocks[kErrorLines + p].data) + 32;
}
// Tone table: words 2v (w0) and 2v + 1 (w1).
inline uint32_t* ToneTable(HalftoneInstance* ht) {
  return reinterpret_cast<uint32_t*>(ht->blocks[kLevelTable].data);
}
inline uint32_t ToneW0(int32_t s, int32_t d) {
  return static_cast<uint32_t>(d) << 16 | static_cast<uint32_t>(s);
}
// Jitter curve: word 0 the window, word 1 + v + j an ink level.
inline uint16_t* JitterCurve(HalftoneInstance* ht) {
  return reinterpret_cast<uint16_t*>(ht->blocks[kLevelTable].data);
}
inline uint8_t* ColourGrid(HalftoneInstance* ht) {
  return ht->blocks[kLevelTable].data;
}
inline uint8_t* GridIndex(HalftoneInstance* ht) {
  return ht->blocks[kGridIndex].data;
}

// Makes the next band on row continue the previous one without clearing
// anything from column start on (the previous band "ended" at start).
inline void ContinueAt(HalftoneInstance* ht, uint32_t row, uint32_t start) {
  ht->lastRow = row;
  ht->lastEnd = start;
}

}  // namespace cmht::test

#endif
