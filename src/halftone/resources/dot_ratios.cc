// The dot-ratio resource and the tables built from it.
//
// Bare form: 768 bytes, the 256 triples alone, recognised by an empty first
// triple. Headed form:
//   0  u8[4]  not read; one of bytes 0 to 2 is non-zero
//   4  u8[4]  signature FB 69 F7 DC
//   8  u32    version: 0 or 2 (any other is read as 0, unchecked)
//  16  u8     components per level: 3
//  17  u8     version 0: 0; version 2: 2 when level pairs follow
//  18  u16    levels: 256
//  21  u8     2 when level pairs follow
//  32  u8[256][3]       per level: shares of codes 1, 2, 3 in 1/255
//  800 {u16 A, u16 B}[256]  level pairs: A + B the total ink in 1/65535, B
//                           the part given to code-3 dots of the matrix
#include <cstring>

#include "halftone/resources/halftone_resources.h"

namespace cmht {

namespace {

constexpr uint8_t kDotRatioSignature[4] = {0xFB, 0x69, 0xF7, 0xDC};

}  // namespace

DotRatioHeader CheckDotRatioHeader(ByteReader& resource) noexcept {
  const uint8_t* lead = resource.Bytes(0, 3);
  if (lead == nullptr) return kDotRatiosBad;
  if (lead[0] == 0 && lead[1] == 0 && lead[2] == 0) return kDotRatiosBare;
  const uint8_t* signature = resource.Bytes(4, 4);
  if (signature == nullptr ||
      std::memcmp(signature, kDotRatioSignature, 4) != 0)
    return kDotRatiosBad;
  const uint32_t version = resource.U32LE(8);
  if (!resource.ok()) return kDotRatiosBad;
  if (version != 0 && version != 2) return kDotRatiosVersion0;
  const uint8_t components = resource.U8(16);
  const uint8_t pairs = resource.U8(17);
  const uint16_t levels = resource.U16LE(18);
  if (!resource.ok() || components != 3 || levels != 256) return kDotRatiosBad;
  if (version == 0) return pairs == 0 ? kDotRatiosVersion0 : kDotRatiosBad;
  return kDotRatiosVersion2;
}

uint32_t ReadDotRatios(uint8_t destination[256][3], ByteReader& resource,
                       size_t offset) noexcept {
  for (size_t level = 0; level < 256; ++level) {
    if (!resource.Copy(offset + 3 * level, 3, destination[level]))
      return ResultBadResource;
    const uint8_t* t = destination[level];
    if (t[0] + t[1] + t[2] > 255) return ResultBadDotRatios;
  }
  return ResultOk;
}

bool HasLevelPairsKind(ByteReader& resource, DotRatioHeader header) noexcept {
  // The header check has already read byte 17 of a version-2 resource.
  return header == kDotRatiosVersion2 && resource.U8(17) == 2;
}

bool ReadLevelPairs(ByteReader& resource, uint32_t a[256],
                    uint32_t b[256]) noexcept {
  const uint8_t announced = resource.U8(21);
  if (!resource.ok() || announced != 2) return false;
  if (!resource.Has(kLevelPairsOffset, 4 * 256)) return false;
  for (size_t i = 0; i < 256; ++i) {
    a[i] = resource.U16LE(kLevelPairsOffset + 4 * i);
    b[i] = resource.U16LE(kLevelPairsOffset + 4 * i + 2);
  }
  return true;
}

int32_t ScaledCells(const HalftoneInstance* ht) noexcept {
  // At 2880 dpi only half the matrix cells (rounded down) are used.
  return ht->print.xResolution == 2880 ? ht->matrixCells / 2 : ht->matrixCells;
}

void BuildCellScale(const HalftoneInstance* ht,
                    uint32_t cellScale[256]) noexcept {
  const int32_t cells = ScaledCells(ht);  // 0 to 65536
  for (int32_t i = 0; i < 256; ++i)
    cellScale[i] = static_cast<uint32_t>((i * cells) / 255);
}

void BuildDotBounds(HalftoneInstance* ht, const uint32_t cellScale[256],
                    bool withDotCells) noexcept {
  for (int i = 0; i < 256; ++i) {
    const uint8_t* t = ht->dotRatios[i];  // codes 1, 2, 3
    ht->dotBounds[i].large = cellScale[t[2]];
    ht->dotBounds[i].largeMiddle = cellScale[t[2]] + cellScale[t[1]];
    ht->dotTotals[i].total = t[0] != 0 ? uint32_t{t[0]} + t[1] + t[2] : 0;
    if (withDotCells)
      ht->dotTotals[i].dotCells =
          cellScale[t[0]] + cellScale[t[1]] + cellScale[t[2]];
  }
}

}  // namespace cmht
