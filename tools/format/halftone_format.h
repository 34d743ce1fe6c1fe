// Writers of the halftone resource formats and of the halftone selection
// block, for tests, fuzz seeds and the cmht tool. Each returns the bytes of
// one resource, little-endian; fields that a test wants wrong are exposed
// as parameters with the valid value as default.
#ifndef CMHT_FORMAT_HALFTONE_FORMAT_H
#define CMHT_FORMAT_HALFTONE_FORMAT_H

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "format/byte_writer.h"

namespace cmht::format {

// Resource list: the words in order, then the 0xFFFF terminator unless
// terminate is false. Word 0 is the grid resource of colour instances, words
// 1 to 4 the threshold matrix resources of resolution classes 1 to 4.
std::vector<uint8_t> ResourceList(std::span<const uint16_t> words,
                                  bool terminate = true);

// Threshold matrix resource: width and height in cells (256 is written as
// 0xFF; 0 is written as 0), then the cells row by row. cells may be shorter
// or longer than width x height: the writer writes what it is given.
std::vector<uint8_t> ThresholdMatrix(uint32_t width, uint32_t height,
                                     std::span<const uint16_t> cells);

// A matrix whose cell values rise from 0 in steps of 'step', row by row.
std::vector<uint8_t> RampMatrix(uint32_t width, uint32_t height,
                                uint16_t step = 1);

// Grid resource: the count word, then the positions.
std::vector<uint8_t> GridResource(std::span<const uint8_t> positions,
                                  uint16_t count = 32);

// 32 positions spread evenly from 0 to 255 (i x 255 / 31).
std::array<uint8_t, 32> EvenGridPositions();

// Shares of codes 1, 2 and 3 of one level, in 1/255.
struct DotRatioTriple {
  uint8_t code1, code2, code3;
};
using DotRatioTable = std::array<DotRatioTriple, 256>;

// A plausible table: level i gives code-1 dots i/2 (at least 1 from level
// 1 on), code-2 i/4 and code-3 i/8, with level 0 empty.
DotRatioTable SampleDotRatios();

// Bare dot-ratio resource: the 768 bytes of the triples.
std::vector<uint8_t> BareDotRatios(const DotRatioTable& triples);

struct DotRatioHeaderFields {
  uint8_t lead[4] = {1, 0, 0, 0};  // one of bytes 0 to 2 non-zero
  uint8_t signature[4] = {0xFB, 0x69, 0xF7, 0xDC};
  uint32_t version = 0;
  uint8_t components = 3;
  uint8_t byte17 = 0;  // version 2: 2 when level pairs follow
  uint16_t levels = 256;
  uint8_t byte21 = 0;  // 2 when level pairs follow
};

// Header fields for a resource with level pairs: version 2, bytes 17 and
// 21 set to 2.
DotRatioHeaderFields LevelPairsHeader();

// Total ink A + B of one level in 1/65535, B the part for code-3 dots.
struct LevelPair {
  uint16_t a, b;
};
using LevelPairTable = std::array<LevelPair, 256>;

// Level pairs that pass every check of both variants at any curve: level i
// gives A = i x 128 and B = i x 64 (S = i x 192, well inside the
// threshold band).
LevelPairTable SampleLevelPairs();

// Headed dot-ratio resource: the 32-byte header, the triples and, when
// pairs is given, the level pairs at byte 800.
std::vector<uint8_t> HeadedDotRatios(const DotRatioHeaderFields& header,
                                     const DotRatioTable& triples,
                                     const LevelPairTable* pairs = nullptr);

// Halftone selection block type 1: the dot-ratio resource number for both
// variants. length is the block's length word.
std::vector<uint8_t> SelectionType1(uint16_t dotRatios, int32_t length = 8);

// Halftone selection block type 3: number and curve choice for colour and
// for monochrome instances.
struct SelectionType3Fields {
  int16_t colourDotRatios = 0;
  int16_t colourCurveChoice = 0;
  int16_t monoDotRatios = 0;
  int16_t monoCurveChoice = 0;
  int32_t length = 24;
  uint8_t signature[4] = {0xFB, 0x69, 0xF7, 0xDD};
};
std::vector<uint8_t> SelectionType3(const SelectionType3Fields& fields);

}  // namespace cmht::format

#endif
