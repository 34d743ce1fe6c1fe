// The halftone negotiation's building blocks: the readers of the halftone
// resource formats, the threshold curves, the colour grid and the level
// tables. Each reader takes the resource through a ByteReader, so the sized
// entry point checks every field against the resource's end and the unsized
// one trusts the caller. Results are the codes of cmht.h.
#ifndef CMHT_HALFTONE_RESOURCES_HALFTONE_RESOURCES_H
#define CMHT_HALFTONE_RESOURCES_HALFTONE_RESOURCES_H

#include <array>
#include <cstdint>

#include "base/byte_reader.h"
#include "cmht/cmht.h"
#include "halftone/halftone_instance.h"

namespace cmht {

// ---- Table blocks (block_entries.cc) ----

// Allocates size bytes into entry (zero-filled when asked). On failure the
// entry's base becomes null, size and data stay, and the result is
// ResultNoMemory.
[[nodiscard]] uint32_t AllocBlockEntry(BlockEntry& entry, uint64_t size,
                                       bool zeroFill) noexcept;

// count (1 to 5) error lines of 4 x (lineWidth + 64) bytes, zero-filled, in
// one block owned by entry kErrorLines; the entries after it are views of the
// following lines. The size is computed in 64 bits.
[[nodiscard]] uint32_t AllocErrorLines(HalftoneInstance* ht, uint32_t count,
                                       uint32_t lineWidth) noexcept;

// ---- Resource list (resource_list.cc) ----

// Reads up to 15 words; the first 0xFFFF ends the list and fills the rest of
// the 16 places with 0xFFFF. No terminator among the first 15 words, or a
// resource that ends before the terminator: ResultBadResource (the places
// read so far stay stored).
[[nodiscard]] uint32_t ReadResourceList(uint16_t list[16],
                                        ByteReader& resource) noexcept;

// Writes the list word of the resolution class of the pair, sign-extended;
// ResultBadResource when that word is 0xFFFF.
[[nodiscard]] uint32_t PickResourceNumber(uint32_t* number,
                                          const uint16_t list[16],
                                          uint32_t xResolution,
                                          uint32_t yResolution) noexcept;

// ---- Halftone selection block (selection_block.cc) ----

// Writes 0xFFFFFFFF to number and 0 to curveChoice, then the dot-ratio
// resource number and curve choice for the variant (colourFlag non-zero:
// colour). Reads nothing beyond the block's own length word. No block, a
// block too short for its type, a bad type or signature, or a type-3 number
// of 0xFFFF (which would read as the end of the negotiation):
// ResultBadResource.
[[nodiscard]] uint32_t ReadSelection(uint32_t* number, uint32_t* curveChoice,
                                     const uint8_t* block,
                                     uint32_t colourFlag) noexcept;

// ---- Threshold matrix (threshold_matrix.cc) ----

// Reads the matrix resource into blocks[kMatrix] (u16 cells, row by row, in
// an allocation of 2 x cells rounded up to 4, plus 512 bytes) and the
// blocks[kMatrixTail] view, and sets matrixWidth, matrixHeight, matrixCells.
// A width or height byte of 0, or a resource shorter than its cells:
// ResultBadResource; no memory: ResultNoMemory.
[[nodiscard]] uint32_t ReadMatrix(HalftoneInstance* ht,
                                  ByteReader& resource) noexcept;

// ---- Threshold curves (threshold_curves.cc) ----

using ThresholdCurve = std::array<int16_t, 256>;

// Copies the curve for xResolution (and the curve choice at 1440 and 2880
// dpi) to destination. Any other resolution: ResultBadResource, destination
// unchanged.
[[nodiscard]] uint32_t SelectThresholdCurve(int16_t destination[256],
                                            uint32_t xResolution,
                                            uint32_t curveChoice) noexcept;

// ---- Dot-ratio resource (dot_ratios.cc) ----

// What CheckDotRatioHeader finds.
enum DotRatioHeader : int {
  kDotRatiosBad = -2,
  kDotRatiosBare = -1,
  kDotRatiosVersion0 = 0,  // also every version other than 0 and 2
  kDotRatiosVersion2 = 2,
};

// Bytes from the resource's start to the first triple of a headed resource,
// and to its level pairs.
constexpr size_t kDotRatioTriplesOffset = 32;
constexpr size_t kLevelPairsOffset = 800;

// Classifies the resource. A resource that ends inside the fields it has to
// look at is bad.
[[nodiscard]] DotRatioHeader CheckDotRatioHeader(ByteReader& resource) noexcept;

// Copies the 256 triples from offset on, level by level. A triple summing to
// more than 255 (already copied) gives ResultBadDotRatios; a resource that
// ends before a triple gives ResultBadResource.
[[nodiscard]] uint32_t ReadDotRatios(uint8_t destination[256][3],
                                     ByteReader& resource,
                                     size_t offset) noexcept;

// True for a version-2 resource whose byte 17 announces level pairs.
[[nodiscard]] bool HasLevelPairsKind(ByteReader& resource,
                                     DotRatioHeader header) noexcept;

// Reads the 256 level pairs {A, B}. Byte 21 not 2, or a resource that ends
// before the pairs: false.
[[nodiscard]] bool ReadLevelPairs(ByteReader& resource, uint32_t a[256],
                                  uint32_t b[256]) noexcept;

// The matrix cells the scale works with: matrixCells, halved (toward zero)
// at exactly 2880 dpi.
[[nodiscard]] int32_t ScaledCells(const HalftoneInstance* ht) noexcept;

// cellScale[i] = (i x M) / 255, M = ScaledCells: a share in 1/255 as a
// count of matrix cells.
void BuildCellScale(const HalftoneInstance* ht,
                    uint32_t cellScale[256]) noexcept;

// dotBounds and dotTotals.total per level from dotRatios; with withDotCells
// (colour instances) also dotTotals.dotCells.
void BuildDotBounds(HalftoneInstance* ht, const uint32_t cellScale[256],
                    bool withDotCells) noexcept;

// ---- Colour grid (colour_grid.cc) ----

// Grid resource: a count word of 32 and 32 node positions.
constexpr int kGridNodes = 32;

// Resamples the record copy's colour table onto the 32 x 32 x 32 nodes of
// the grid resource into blocks[kLevelTable] and makes the record copy
// describe it. ResultBadParameter: the record has no table or table block,
// or its table is not a four-channel cube whose first axis rises strictly
// from 0 to 255 in 2 to 36 levels. ResultBadValue: the count word is not 32.
// ResultBadResource: the positions do not start at 0, rise strictly and end
// at 255, or the resource ends early. ResultNoMemory. The record copy is
// changed only on success.
[[nodiscard]] uint32_t BuildColourGrid(BlockEntry& levelTable, LutRecord& lut,
                                       ByteReader& resource) noexcept;

// gridIndex (blocks[kGridIndex]): per input level the node at or below it and
// its weight in 1/255, from the grid positions of the record copy.
void BuildGridIndex(HalftoneInstance* ht) noexcept;

// ---- Monochrome level tables (level_tables.cc) ----

// The jitter curve of a kind-1 instance into levelTable, from the record's
// gray ramp. ResultNoMemory only.
[[nodiscard]] uint32_t BuildJitterCurve(BlockEntry& levelTable,
                                        const uint8_t grayRamp[256]) noexcept;

// The window of the jitter curve for a gray ramp: an even number of at least
// 2, or 1 (no jitter).
[[nodiscard]] uint32_t JitterWindow(const uint8_t grayRamp[256]) noexcept;

// The tone table of a kind-2 instance into levelTable, by walking the gray
// axis of the record's colour table. s, q, r are indexed by ink level; q0 is
// the threshold used where the ink amount is 0. ResultNoMemory,
// ResultBadParameter (no table), ResultBadResource (the table or its axis do
// not fit, or the walk does not end on the last node at level 255).
[[nodiscard]] uint32_t BuildToneTable(BlockEntry& levelTable,
                                      const LutRecord& lut,
                                      const int32_t s[256],
                                      const int32_t q[256], int32_t q0,
                                      const uint32_t r[256]) noexcept;

}  // namespace cmht

#endif
