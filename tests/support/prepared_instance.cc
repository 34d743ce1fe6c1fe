/*
 * Builds a HalftoneInstance directly from an InstanceShape, without running a negotiation. The
 * print fields come first because the phase is computed from them, then the table blocks are
 * allocated. Some table entries are only views into a neighbour's block, and these carry a null
 * third member where an allocated entry keeps its block pointer.
 */
#include "support/prepared_instance.h"

#include "base/memory.h"

namespace cmht::test {
namespace {

bool AllocEntry(HalftoneInstance* ht, int index, uint64_t size) {
  void* block = AllocBlock(size, true);
  if (block == nullptr) return false;
  ht->blocks[index] = {size, static_cast<uint8_t*>(block), block};
  return true;
}

}  // namespace

HalftoneInstance* NewPreparedInstance(const InstanceShape& shape) {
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
  // Colour instances get 0 whatever the shape asks for.
  ht->ratioKind = shape.colourFlag != 0 ? 0 : shape.ratioKind;
  ht->phase = LastPhase(ht->print);
  ht->matrixWidth = shape.matrixWidth;
  ht->matrixHeight = shape.matrixHeight;
  ht->matrixCells =
      static_cast<int32_t>(shape.matrixWidth * shape.matrixHeight);

  const uint32_t lines = shape.colourFlag != 0 ? 5 : 1;
  // Four bytes a column with 32 spare columns on each side: a width of 64 gives 512 bytes, and
  // five colour lines take 2560. The 64-bit sum keeps large widths from wrapping.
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
  // A fixed size with room for 256 by 256 cells of two bytes, so the shape's matrix must not
  // exceed that.
  ok = ok && AllocEntry(ht, kMatrix, 2 * 256 * 256 + 512);
  ok = ok && AllocEntry(ht, kGridWork, 1024);
  // After the first failure the remaining allocations are skipped, and the partly filled instance
  // is released here.
  if (!ok) {
    (void)DeleteHalftone(ht);
    return nullptr;
  }
  // The upper half of the 1024-byte work block.
  ht->blocks[kGridIndex] = {512, ht->blocks[kGridWork].data + 512, nullptr};
  return ht;
}

// The matrix keeps the default 16 by 16, as an EngineShape holds no matrix size.
InstanceShape ShapeOf(const EngineShape& engine, uint32_t lineWidth,
                      int32_t pixelRepeat) {
  InstanceShape shape;
  shape.colourFlag = engine.colourFlag;
  shape.halftoneMode = engine.halftoneMode;
  shape.xResolution = engine.xResolution;
  shape.yResolution = engine.yResolution;
  shape.ratioKind = engine.ratioKind;
  shape.pixelRepeat = pixelRepeat;
  shape.lineWidth = lineWidth;
  return shape;
}

}  // namespace cmht::test
