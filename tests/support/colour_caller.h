// A careful caller of the colour negotiation, shared by the sample jobs, the
// fuzz targets and the tests: the adjustments, print parameters and options
// it hands in, made from a few plain fields, and exact-size copies of the
// resources (so that AddressSanitizer sees every byte read past an end).
#ifndef CMHT_TESTS_SUPPORT_COLOUR_CALLER_H
#define CMHT_TESTS_SUPPORT_COLOUR_CALLER_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "cmht/cmht.h"

namespace cmht::test {

// One resource in a heap block of exactly its size; empty resources are
// handed in as a null pointer with size 0.
class Resource {
 public:
  Resource() = default;
  // terminated adds a NUL behind the bytes (not counted in size): the plain
  // entry points read a text up to it.
  explicit Resource(std::span<const uint8_t> bytes, bool terminated = false);
  const uint8_t* data() const { return bytes_.get(); }
  size_t size() const { return size_; }

 private:
  std::unique_ptr<uint8_t[]> bytes_;
  size_t size_ = 0;
};

// A colour caller's adjustments, print parameters and option picks, as plain
// fields. One field list (VisitColourKnobs) serves whoever reads or writes
// them as bytes.
struct ColourKnobs {
  int8_t reserved, brightness, contrast, saturation;
  int8_t redOffset, greenOffset, blueOffset;
  uint32_t tableKey, classKey;
  uint8_t correctionMode, colourMode, grayMode;
  uint8_t group;
  int8_t subgroup;
  uint8_t pixelFormat, colourFlag;
  uint16_t xResolution, yResolution;
  uint8_t halftoneMode;
  int8_t pixelRepeat;
  uint16_t lineWidth;  // the error lines stay small
  int16_t gamma;
  uint8_t flags;  // bit 0: no option list at all; bit 1: lineWidth
                  // counted down from 0xFFFFFFFF (sizes that wrap)
  int8_t optionCount;
  // Per entry: low two bits pick gamma (1), curves (2), calibration (3) or
  // an unknown tag (0, the byte itself, without data).
  uint8_t optionPicks[CMHT_MAX_OPTIONS];
};

template <typename V, typename K>
void VisitColourKnobs(V& v, K& k) {
  v(k.reserved);
  v(k.brightness);
  v(k.contrast);
  v(k.saturation);
  v(k.redOffset);
  v(k.greenOffset);
  v(k.blueOffset);
  v(k.tableKey);
  v(k.classKey);
  v(k.correctionMode);
  v(k.colourMode);
  v(k.grayMode);
  v(k.group);
  v(k.subgroup);
  v(k.pixelFormat);
  v(k.colourFlag);
  v(k.xResolution);
  v(k.yResolution);
  v(k.halftoneMode);
  v(k.pixelRepeat);
  v(k.lineWidth);
  v(k.gamma);
  v(k.flags);
  v(k.optionCount);
  for (auto& pick : k.optionPicks) v(pick);
}

// Everything a caller of the colour negotiation keeps alive until it ends.
struct ColourCaller {
  AdjustmentBlock adjust{};
  PrintParams print{};
  OptionList options{};
  int32_t gamma = 150;
  std::unique_ptr<uint8_t[]> curves;  // 3 x 256
  Resource calibration;               // "CW:" ... 0xFE 0xFF
};

// Fills the caller from the knobs and the option data (the curves in its
// first 768 bytes, zero-padded, and the calibration record's key and
// values after them).
void MakeColourCaller(const ColourKnobs& k, std::span<const uint8_t> optionData,
                      ColourCaller& caller);

}  // namespace cmht::test

#endif  // CMHT_TESTS_SUPPORT_COLOUR_CALLER_H
