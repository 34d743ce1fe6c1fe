// The resource list: the first halftone resource, which names the grid
// resource and the threshold matrix resource of each resolution class.
#include "halftone/resources/halftone_resources.h"

namespace cmht {

namespace {

constexpr uint16_t kListEnd = 0xFFFF;
constexpr int kListWordsRead = 15;  // the terminator is among these

}  // namespace

uint32_t ReadResourceList(uint16_t list[16], ByteReader& resource) noexcept {
  for (int i = 0; i < kListWordsRead; ++i) {
    const uint16_t word = resource.U16LE(2 * static_cast<size_t>(i));
    if (!resource.ok()) return ResultBadResource;
    if (word == kListEnd) {
      for (int j = i; j < 16; ++j) list[j] = kListEnd;
      return ResultOk;
    }
    list[i] = word;
  }
  return ResultBadResource;
}

uint32_t PickResourceNumber(uint32_t* number, const uint16_t list[16],
                            uint32_t xResolution,
                            uint32_t yResolution) noexcept {
  // The resolutions compare as signed numbers; the products are formed in
  // 64 bits so that none wraps.
  const int64_t x = static_cast<int32_t>(xResolution);
  const int64_t y = static_cast<int32_t>(yResolution);
  int resolutionClass;
  if ((x == 1440 && y == 720) || x >= 4 * y) {
    resolutionClass = 3;
  } else if (x == 2 * y || x > y) {
    resolutionClass = 2;
  } else if (2 * x == y) {
    resolutionClass = 4;
  } else {
    resolutionClass = 1;
  }
  *number = static_cast<uint32_t>(
      static_cast<int32_t>(static_cast<int16_t>(list[resolutionClass])));
  return *number == CMHT_NO_RESOURCE ? ResultBadResource : ResultOk;
}

}  // namespace cmht
