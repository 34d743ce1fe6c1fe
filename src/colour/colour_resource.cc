// The colour resource reader.
//
// Layout (16-bit fields big-endian and signed, the two 32-bit fields
// little-endian and signed):
//   15 table kind (128: four inputs; 50, 51: gray-axis outputs; 51: also a
//      gray component curve)     16 selection offset   20 selection length
//   24 output kind (2 reads 1)   32 primary reductions (u8 x 3)
//   36 hue shifts (i8 x 3)       39 saturation boost (i8)
//   42 secondary reductions (i8 x 3)   48 density at 0   50 density at 255
//   52 three factors             64 four values
//   72 P1, P2, P3, then P4 (kind 128 only), then the channel count
//   then the grid levels of each axis, the table at D (axis 1 slowest),
//   P1 gray values, P1 x channels gray-axis outputs, 256 bytes of curve.
// D = 76 + 3 x P1, or 77 + 3 x P1 + P4 for kind 128: the position follows
// from P1 alone, so the first three counts must be equal.
#include "colour/colour_resource.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "base/memory.h"
#include "cmht/cmht.h"
#include "colour/cm_instance.h"
#include "colour/compute/gray_axis.h"

namespace cmht {
namespace {

constexpr uint8_t kFourInputKind = 128;
constexpr uint8_t kGrayOutputsKind = 50;
constexpr uint8_t kGrayCurveKind = 51;
// The selection copy is at least this long, so that every field of the
// halftone selection block lies inside it even when the resource's block is
// shorter.
constexpr size_t kMinSelectionBlock = 24;

// The header of the resource, checked before anything is kept.
struct ColourHeader {
  uint32_t outputKind;
  uint8_t primaryReduction[3];
  int8_t hueShift[3];
  int8_t saturationBoost;
  int8_t secondaryReduction[3];
  int16_t densityLow;
  int16_t densityHigh;
  int16_t extraFactors[3];
  int16_t extraValues[4];
  uint32_t points[4];  // P1..P4; P4 is 1 but for kind 128
  uint32_t channels;
  uint8_t grid[4][CMHT_AXIS_POINTS];    // as in the resource, axis 4 in row 3
  uint8_t thirdAxis[CMHT_AXIS_POINTS];  // what axisGrid[2] receives
  size_t tableOffset;                   // D
  size_t tableSize;                     // S
};

// A grid level list must start at 0, rise strictly and end at 255: the
// interpolation and the gray ramp then always find a cell of non-zero
// width.
bool ValidGrid(const uint8_t* grid, uint32_t points) {
  if (grid[0] != 0 || grid[points - 1] != 255) return false;
  for (uint32_t i = 1; i < points; ++i)
    if (grid[i] <= grid[i - 1]) return false;
  return true;
}

// Reads the fields from byte 24 on. Fails with ResultBadResource when the
// resource ends early or the counts and grids do not describe a table the
// passes can walk.
uint32_t ReadHeader(ByteReader& r, bool fourInputs, ColourHeader* h) {
  h->outputKind = r.U8(24);
  if (h->outputKind == 2) h->outputKind = 1;
  for (size_t k = 0; k < 3; ++k) {
    h->primaryReduction[k] = r.U8(32 + k);
    h->hueShift[k] = r.I8(36 + k);
    h->secondaryReduction[k] = r.I8(42 + k);
    h->extraFactors[k] = r.I16BE(52 + 2 * k);
  }
  h->saturationBoost = r.I8(39);
  h->densityLow = r.I16BE(48);
  h->densityHigh = r.I16BE(50);
  for (size_t k = 0; k < 4; ++k) h->extraValues[k] = r.I16BE(64 + 2 * k);
  h->points[0] = r.U8(72);
  h->points[1] = r.U8(73);
  h->points[2] = r.U8(74);
  h->points[3] = fourInputs ? r.U8(75) : 1;
  h->channels = r.U8(fourInputs ? 76 : 75);
  if (!r.ok()) return ResultBadResource;

  const uint32_t p1 = h->points[0];
  if (h->points[1] != p1 || h->points[2] != p1) return ResultBadResource;
  if (p1 < 2 || p1 > CMHT_AXIS_POINTS || h->channels == 0)
    return ResultBadResource;
  if (fourInputs && (h->points[3] < 2 || h->points[3] > p1))
    return ResultBadResource;

  // The grid level lists, each from the byte after the previous one. The
  // fourth axis's levels replace the third's in the record, P3 bytes taken
  // from where they start.
  const int axes = fourInputs ? 4 : 3;
  size_t at = fourInputs ? 77 : 76;
  for (int a = 0; a < axes; ++a) {
    r.Copy(at, h->points[a], h->grid[a]);
    if (a == 3) r.Copy(at, p1, h->thirdAxis);
    at += h->points[a];
  }
  if (!fourInputs) std::memcpy(h->thirdAxis, h->grid[2], p1);
  if (!r.ok()) return ResultBadResource;
  for (int a = 0; a < axes; ++a)
    if (!ValidGrid(h->grid[a], h->points[a])) return ResultBadResource;

  h->tableOffset = at;
  h->tableSize = size_t{p1} * p1 * p1 * h->points[3] * h->channels;
  return ResultOk;
}

}  // namespace

uint32_t ReadColourResource(CmInstance* cm, ByteReader& r) noexcept {
  LutRecord& lut = *cm->lut;
  lut.colourResource = cm->colourResource;
  lut.halftoneResource = cm->halftoneResource;

  // Table kind and the halftone selection block.
  const uint8_t kind = r.U8(15);
  const int32_t selectionOffset = r.I32LE(16);
  const int32_t selectionLength = r.I32LE(20);
  if (!r.ok()) return ResultBadResource;
  cm->tableKind = kind;
  if (selectionOffset < 0 || selectionLength < 0) return ResultBadResource;
  lut.selection = nullptr;
  lut.selectionBlock = nullptr;
  if (selectionLength != 0) {
    const size_t offset = static_cast<size_t>(selectionOffset);
    const size_t length = static_cast<size_t>(selectionLength);
    if (!r.Has(offset, length)) return ResultBadResource;
    auto* copy = static_cast<uint8_t*>(
        AllocBlock(std::max(length, kMinSelectionBlock), true));
    if (copy == nullptr) return ResultNoMemory;
    lut.selection = copy;
    lut.selectionBlock = copy;
    r.Copy(offset, length, copy);
  }

  // The header, the counts and the grids.
  const bool fourInputs = kind == kFourInputKind;
  ColourHeader h;
  if (const uint32_t result = ReadHeader(r, fourInputs, &h); result != ResultOk)
    return result;
  const int16_t rampChannel =
      static_cast<int16_t>(h.outputKind == 4 ? 5 : h.channels - 1);
  if (static_cast<uint32_t>(rampChannel) >= h.channels)
    return ResultBadResource;

  lut.outputKind = h.outputKind;
  for (int k = 0; k < 3; ++k) {
    cm->primaryReduction[k] = h.primaryReduction[k];
    cm->hueShift[k] = h.hueShift[k];
    cm->secondaryReduction[k] = h.secondaryReduction[k];
    lut.extraFactors[k] = h.extraFactors[k];
  }
  cm->saturationBoost = h.saturationBoost;
  lut.densityLow = h.densityLow;
  lut.densityHigh = h.densityHigh;
  for (int k = 0; k < 4; ++k) {
    lut.extraValues[k] = h.extraValues[k];
    lut.axisPoints[k] = h.points[k];
  }
  lut.channelCount = h.channels;
  std::memcpy(lut.axisGrid[0], h.grid[0], h.points[0]);
  std::memcpy(lut.axisGrid[1], h.grid[1], h.points[1]);
  std::memcpy(lut.axisGrid[2], h.thirdAxis, h.points[2]);

  // The ramp channel and the gray override.
  cm->rampChannel = rampChannel;
  uint32_t grayOverride = cm->print.pixelFormat == 0  ? 0
                          : cm->adjust.grayMode == 50 ? 0
                                                      : 1;
  if (cm->adjust.correctionMode == 1) grayOverride = 1;
  lut.grayOverride = grayOverride;

  // The table and the gray-axis outputs. The table must lie inside the
  // resource before its block is asked for.
  const uint32_t p1 = h.points[0];
  if (!r.Has(h.tableOffset, h.tableSize)) return ResultBadResource;
  auto* table = static_cast<uint8_t*>(AllocBlock(h.tableSize, true));
  if (table == nullptr) return ResultNoMemory;
  lut.table = table;
  lut.tableBlock = table;
  const size_t outputsSize = size_t{p1} * h.channels;
  auto* outputs = static_cast<uint8_t*>(AllocBlock(outputsSize, true));
  if (outputs == nullptr) return ResultNoMemory;
  cm->grayAxisOutputs = outputs;
  cm->grayAxisBlock = outputs;
  r.Copy(h.tableOffset, h.tableSize, table);

  // The gray axis, rebuilt from the resource's gray data.
  if (grayOverride == 0 &&
      (h.outputKind == 1 || h.outputKind == 3 || h.outputKind == 4)) {
    uint32_t result;
    if (fourInputs) {
      result = RebuildFourInputGrayAxis(cm);
    } else {
      uint8_t gray[CMHT_AXIS_POINTS];
      if (!r.Copy(h.tableOffset + h.tableSize, p1, gray))
        return ResultBadResource;
      result = RebuildThreeInputGrayAxis(cm, gray);
    }
    if (result != ResultOk) return result;
  }

  // Gray data for the hue correction.
  if (cm->adjust.colourMode == 2) {
    const size_t grayEnd = h.tableOffset + h.tableSize + p1;
    if (grayOverride == 1 &&
        (kind == kGrayOutputsKind || kind == kGrayCurveKind) &&
        cm->adjust.correctionMode == 0) {
      if (!r.Copy(grayEnd, outputsSize, outputs)) return ResultBadResource;
    }
    if (kind == kGrayCurveKind) {
      const size_t curveAt = grayEnd + outputsSize;
      if (!r.Has(curveAt, sizeof cm->grayComponentCurve))
        return ResultBadResource;
      r.Copy(curveAt, sizeof cm->grayComponentCurve, cm->grayComponentCurve);
    }
  }
  return ResultOk;
}

}  // namespace cmht
