// The halftone instance. Allocated zero-filled by HalftoneNew; the
// negotiation fills the tables, the engines own the error lines and the band
// state. Opaque to callers.
#ifndef CMHT_HALFTONE_HALFTONE_INSTANCE_H
#define CMHT_HALFTONE_HALFTONE_INSTANCE_H

#include <cstdint>

#include "cmht/cmht.h"

namespace cmht {

// One table of the instance. A non-null base owns its block (released by
// HalftoneDelete); a null base marks a view into another entry's block.
struct BlockEntry {
  uint64_t size;
  uint8_t* data;
  void* base;
};

// Indices into HalftoneInstance::blocks.
enum BlockIndex : int {
  kLevelTable = 0,   // jitter curve, tone table or colour grid; owned
                     // (layouts: halftone/resources/level_tables.cc and
                     // colour_grid.cc)
  kErrorLines = 1,   // 1 to 5: the error lines; entry 1 owns all of them
  kMatrix = 13,      // the threshold matrix (u16 cells), owned
  kMatrixTail = 14,  // view of the 512 bytes behind the matrix
  kGridWork = 15,    // 1024 bytes, owned
  kGridIndex = 17,   // view of the second half of gridWork
  kBlockCount = 20,
};

// Matrix cells per ink level for the large dots alone and for large plus
// middle dots. Kept at full width: a 256 x 256 matrix with a share of 255
// needs 65536 cells.
struct DotBounds {
  uint32_t large;
  uint32_t largeMiddle;
};

struct DotTotals {
  uint32_t total;     // sum of the triple when its code-1 share is non-zero
  uint32_t dotCells;  // colour: matrix cells of all three shares
};

}  // namespace cmht

struct HalftoneInstance {
  PrintParams print;          // the caller's block (group 0 -> 1)
  uint16_t resourceList[16];  // 0xFFFF behind the list's end
  LutRecord lut;              // copy of the colour-matching record
  cmht::BlockEntry blocks[cmht::kBlockCount];
  uint32_t errorLineCount;  // 1 monochrome, 5 colour
  uint32_t lastRow;         // band state of the engines
  uint32_t reservedState;
  uint32_t lastEnd;
  uint32_t phase;         // HalftoneSetResource calls so far
                          // (not counting group refusals)
  void* self;             // the instance's own block
  uint32_t matrixWidth;   // 1 to 256
  uint32_t matrixHeight;  // 1 to 256
  int32_t matrixCells;
  uint32_t curveChoice;
  int16_t thresholdCurve[256];  // error-diffusion threshold per level
  uint8_t dotRatios[256][3];    // shares of codes 1, 2, 3 in 1/255
  cmht::DotBounds dotBounds[256];
  cmht::DotTotals dotTotals[256];
  uint32_t largeCells[256];  // monochrome kind 2
  uint32_t ratioKind;        // monochrome: 1 or 2
  // Set when any negotiation call of phases 1 to the last (monochrome 3,
  // colour 4) failed; Halftone then refuses to run. Calls after the last
  // phase fail without setting it, so the negotiation is complete exactly
  // when phase has reached the last phase and this is still 0.
  uint32_t negotiationFailed;
};

namespace cmht {

// The phase of the last HalftoneSetResource call of a negotiation:
// monochrome 3 (resource list, matrix, dot ratios), colour 4 (resource list,
// colour grid, matrix, dot ratios).
inline constexpr uint32_t kLastMonoPhase = 3;
inline constexpr uint32_t kLastColourPhase = 4;
inline constexpr uint32_t LastPhase(const PrintParams& print) {
  return print.colourFlag != 0 ? kLastColourPhase : kLastMonoPhase;
}

}  // namespace cmht

#endif
