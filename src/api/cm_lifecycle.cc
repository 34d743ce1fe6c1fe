// Creation, hand-out and release of colour-matching instances.
#include <cstring>

#include "api/lifecycle.h"
#include "base/memory.h"
#include "colour/cm_instance.h"
#include "colour/colour_entry.h"

namespace cmht {
namespace {

// The key that selects directory entries by their column 7.
int16_t ModeKeyFor(const AdjustmentBlock& adjust) {
  // The later tests override the earlier ones: colourMode 2 with correctionMode 4 gives 0, not 4,
  // while correctionMode 1 gives 4 whatever colourMode holds.
  int16_t key = static_cast<int16_t>(adjust.colourMode & 0xFFFF);
  if (adjust.colourMode == 2) key = 4;
  if (adjust.correctionMode == 1)
    key = 4;
  else if (adjust.correctionMode == 4)
    key = 0;
  return key;
}

}  // namespace

// Both records are allocated before any field is filled, so a failed call leaves *instance as the
// caller had it.
uint32_t NewCm(const AdjustmentBlock* adjust, const PrintParams* print,
               uint32_t* firstResource, CmInstance** instance) noexcept {
  *firstResource = 0;  // the colour directory, written before anything fails
  if (adjust == nullptr) return ResultBadParameter;
  if (print == nullptr) return ResultBadValue;

  CmInstance* cm = AllocRecord<CmInstance>();
  if (cm == nullptr) return ResultNoMemory;
  cm->self = cm;
  LutRecord* lut = AllocRecord<LutRecord>();
  if (lut == nullptr) {
    // The caller never sees cm on this path, so it has to be given back here.
    FreeBlock(cm->self);
    return ResultNoMemory;
  }
  lut->self = lut;
  cm->lut = lut;
  // DeleteCm frees through lutBlock and reaches the table and selection blocks through lut, so
  // both must be set.
  cm->lutBlock = lut;

  // This copies the options pointer but not the list behind it; the calibration chain searches
  // that list later, so it must still exist then.
  std::memcpy(&cm->adjust, adjust, sizeof cm->adjust);
  std::memcpy(&cm->print, print, sizeof cm->print);
  if (cm->print.group == 0) cm->print.group = 1;
  cm->modeKey = ModeKeyFor(cm->adjust);
  // Only the instance's copy changes; the caller's block keeps its colourMode.
  if (cm->adjust.correctionMode == 4) cm->adjust.colourMode = 0;

  cm->phase = 1;
  *instance = cm;
  return ResultOk;
}

uint32_t DeleteCm(CmInstance* cm) noexcept {
  if (cm == nullptr) return ResultOk;
  LutRecord* lut = cm->lut;
  // Released in this order; the first refusal stops the call and leaves the
  // blocks after it allocated.
  if (lut->tableBlock != nullptr) {
    if (FreeBlock(lut->tableBlock) != 0) return ResultReleaseFailed;
    // Clearing the pointer once the block is gone keeps a later call from releasing it twice.
    lut->tableBlock = nullptr;
    lut->table = nullptr;
  }
  if (lut->selectionBlock != nullptr) {
    if (FreeBlock(lut->selectionBlock) != 0) return ResultReleaseFailed;
    lut->selectionBlock = nullptr;
    lut->selection = nullptr;
  }
  if (cm->grayAxisBlock != nullptr) {
    if (FreeBlock(cm->grayAxisBlock) != 0) return ResultReleaseFailed;
    cm->grayAxisBlock = nullptr;
    cm->grayAxisOutputs = nullptr;
  }
  if (const uint32_t r = ReleaseCalibration(cm); r != ResultOk) return r;
  if (cm->lutBlock != nullptr) {
    // The LUT record goes after its table and selection blocks, because the only pointers to them
    // used here are stored in it.
    if (FreeBlock(cm->lutBlock) != 0) return ResultReleaseFailed;
    cm->lutBlock = nullptr;
    cm->lut = nullptr;
  }
  if (FreeBlock(cm->self) != 0) return ResultReleaseFailed;
  return ResultOk;
}

}  // namespace cmht
