// Halftone instances prepared by hand, as a finished negotiation leaves them:
// every table block allocated (zero-filled) and the phase at its end. Tests
// and benchmarks fill the tables they need and release the instance with
// cmht::DeleteHalftone.
#ifndef CMHT_TESTS_SUPPORT_PREPARED_INSTANCE_H
#define CMHT_TESTS_SUPPORT_PREPARED_INSTANCE_H

#include <cstdint>

#include "api/lifecycle.h"
#include "halftone/halftone_entry.h"
#include "halftone/halftone_instance.h"

namespace cmht::test {

struct InstanceShape {
  uint32_t colourFlag = 0;
  uint32_t halftoneMode = 2;
  uint32_t xResolution = 720;
  uint32_t yResolution = 360;
  uint32_t ratioKind = 2;  // monochrome: 1 jitter curve, 2 tone table
  int32_t pixelRepeat = 0;
  uint32_t lineWidth = 64;
  uint32_t matrixWidth = 16;  // a power of two
  uint32_t matrixHeight = 16;
};

// The engines and the print parameters that reach each, in the order of
// the engine list: two tone engines, two binary engines, two jitter engines
// and the three colour variants.
struct EngineShape {
  const char* name;
  uint32_t colourFlag, halftoneMode, xResolution, yResolution, ratioKind;
};
inline constexpr EngineShape kEngineShapes[] = {
    {"ToneEngineDouble", 0, 2, 720, 360, 2},
    {"BinaryEngineDouble", 0, 0, 720, 360, 2},
    {"BinaryEngine", 0, 0, 360, 360, 2},
    {"ToneEngineQuad", 0, 2, 1440, 360, 2},
    {"JitterEngine", 0, 2, 360, 360, 1},
    {"JitterEngineTall", 0, 2, 360, 720, 1},
    {"ColourEngineSquare", 1, 2, 360, 360, 0},
    {"ColourEngine180", 1, 18, 180, 180, 0},
    {"ColourEngineDouble", 1, 2, 720, 360, 0},
};

// The instance shape of an engine's print parameters.
InstanceShape ShapeOf(const EngineShape& engine, uint32_t lineWidth,
                      int32_t pixelRepeat = 0);

// Null when an allocation fails (everything allocated so far is released).
HalftoneInstance* NewPreparedInstance(const InstanceShape& shape);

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

#endif  // CMHT_TESTS_SUPPORT_PREPARED_INSTANCE_H
