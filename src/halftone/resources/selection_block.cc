// The halftone selection block that the lookup-table record carries: it names
// the dot-ratio resource and the curve choice of each variant.
//
//   0  u32  length of the block in bytes (signed)
//   4  u16  type: 1 or 3
//   6  u16  type 1: dot-ratio resource number, both variants
//   8  u8[4] type 3: signature FB 69 F7 DD
//  16  i16  type 3: colour dot-ratio resource number
//  18  i16  type 3: colour curve choice
//  20  i16  type 3: monochrome dot-ratio resource number
//  22  i16  type 3: monochrome curve choice
#include <cstring>

#include "halftone/resources/halftone_resources.h"

namespace cmht {

namespace {

constexpr uint8_t kSelectionSignature[4] = {0xFB, 0x69, 0xF7, 0xDD};

uint32_t Widen(int16_t v) {
  return static_cast<uint32_t>(static_cast<int32_t>(v));
}

}  // namespace

uint32_t ReadSelection(uint32_t* number, uint32_t* curveChoice,
                       const uint8_t* block, uint32_t colourFlag) noexcept {
  *number = CMHT_NO_RESOURCE;
  *curveChoice = 0;
  if (block == nullptr) return ResultBadResource;
  ByteReader head(block, 4);
  const int32_t length = head.I32LE(0);
  if (length < 4) return ResultBadResource;
  // Nothing is read beyond the block's own length.
  ByteReader in(block, static_cast<size_t>(length));
  const uint16_t type = in.U16LE(4);
  if (!in.ok()) return ResultBadResource;
  if (type == 1) {
    const uint16_t dotRatios = in.U16LE(6);
    if (!in.ok()) return ResultBadResource;  // a length below 8
    *number = dotRatios;
    return ResultOk;
  }
  if (type != 3) return ResultBadResource;
  const uint8_t* signature = in.Bytes(8, 4);
  if (signature == nullptr ||
      std::memcmp(signature, kSelectionSignature, 4) != 0)
    return ResultBadResource;
  if (length < 22) return ResultBadResource;
  // The colour pair ends at 20, the monochrome pair at 24.
  const size_t pair = colourFlag != 0 ? 16 : 20;
  const uint32_t dotRatios = Widen(in.I16LE(pair));
  const uint32_t choice = Widen(in.I16LE(pair + 2));
  if (!in.ok()) return ResultBadResource;
  // A number of -1 would tell the caller that nothing more is wanted while
  // the instance still lacks its dot ratios.
  if (dotRatios == CMHT_NO_RESOURCE) return ResultBadResource;
  *number = dotRatios;
  *curveChoice = choice;
  return ResultOk;
}

}  // namespace cmht
