// The threshold matrix resource.
//
//   0  u8   width in cells (0xFF stands for 256)
//   1  u8   height in cells (0xFF stands for 256)
//   2  u8[2] not read
//   4  u16[height][width] threshold per cell, row by row, little-endian
#include "halftone/resources/halftone_resources.h"

namespace cmht {

namespace {

constexpr size_t kMatrixCellsOffset = 4;
constexpr uint64_t kMatrixTailBytes = 512;

uint32_t MatrixSide(uint8_t byte) { return byte == 0xFF ? 256 : byte; }

}  // namespace

uint32_t ReadMatrix(HalftoneInstance* ht, ByteReader& resource) noexcept {
  const uint32_t width = MatrixSide(resource.U8(0));
  const uint32_t height = MatrixSide(resource.U8(1));
  if (!resource.ok()) return ResultBadResource;
  // The engines divide by the height and mask with width - 1: an empty
  // matrix cannot serve them.
  if (width == 0 || height == 0) return ResultBadResource;
  const uint32_t cells = width * height;  // at most 65536
  const uint64_t matrixBytes = 2 * uint64_t{cells};
  if (!resource.Has(kMatrixCellsOffset, matrixBytes)) return ResultBadResource;

  BlockEntry& matrix = ht->blocks[kMatrix];
  const uint64_t rounded = (matrixBytes + 3) & ~uint64_t{3};
  const uint32_t status =
      AllocBlockEntry(matrix, rounded + kMatrixTailBytes, false);
  if (status != ResultOk) return status;
  ht->blocks[kMatrixTail] = {kMatrixTailBytes, matrix.data + rounded, nullptr};

  uint16_t* out = reinterpret_cast<uint16_t*>(matrix.data);
  for (uint32_t i = 0; i < cells; ++i)
    out[i] = resource.U16LE(kMatrixCellsOffset + 2 * size_t{i});
  ht->matrixWidth = width;
  ht->matrixHeight = height;
  ht->matrixCells = static_cast<int32_t>(cells);
  return ResultOk;
}

}  // namespace cmht
