/*
 * Builds the input of a colour negotiation from plain knobs and a string of option bytes.
 * MakeColourCaller copies the numbers across, splits the bytes at 768 into curves and a
 * calibration record, then points the option list at members of the same caller. A filled
 * ColourCaller must therefore stay where it is: after a move, adjust.options and the gamma entry
 * would still aim at the old object.
 */
#include "support/colour_caller.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace cmht::test {

Resource::Resource(std::span<const uint8_t> bytes, bool terminated)
    : size_(bytes.size()) {
  // An empty resource without a terminator keeps a null pointer; a terminated one still gets a
  // one-byte block for its NUL.
  if (size_ == 0 && !terminated) return;
  bytes_.reset(new uint8_t[size_ + (terminated ? 1 : 0)]);
  if (size_ != 0) std::memcpy(bytes_.get(), bytes.data(), size_);
  if (terminated) bytes_[size_] = 0;
}

void MakeColourCaller(const ColourKnobs& k, std::span<const uint8_t> optionData,
                      ColourCaller& c) {
  AdjustmentBlock& a = c.adjust;
  a.reserved = k.reserved;
  a.brightness = k.brightness;
  a.contrast = k.contrast;
  a.saturation = k.saturation;
  a.redOffset = k.redOffset;
  a.greenOffset = k.greenOffset;
  a.blueOffset = k.blueOffset;
  a.tableKey = k.tableKey;
  a.classKey = k.classKey;
  a.correctionMode = k.correctionMode;
  a.colourMode = k.colourMode;
  a.grayMode = k.grayMode;
  PrintParams& q = c.print;
  q.group = k.group;
  q.subgroup = k.subgroup;
  q.pixelFormat = k.pixelFormat;
  q.colourFlag = k.colourFlag;
  q.xResolution = k.xResolution;
  q.yResolution = k.yResolution;
  q.halftoneMode = k.halftoneMode;
  q.pixelRepeat = k.pixelRepeat;
  q.lineWidth = k.lineWidth;
  // A knob of 64 becomes 0xFFFFFFBF, so adding 65 or more to the width wraps in 32 bits.
  if (k.flags & 2) q.lineWidth = 0xFFFFFFFFu - k.lineWidth;

  c.gamma = k.gamma;
  c.curves.reset(new uint8_t[768]);
  std::memset(c.curves.get(), 0, 768);
  if (!optionData.empty()) {
    std::memcpy(c.curves.get(), optionData.data(),
                std::min<size_t>(768, optionData.size()));
  }
  // The record must end where its format says, or the library could not
  // know where it ends: "CW:" unless the data brings it, then 0xFE 0xFF.
  std::vector<uint8_t> record;
  // With 770 bytes of data two are left here, and the record becomes "CW:", those two and the end
  // mark, seven bytes in all.
  const std::span<const uint8_t> rest = optionData.size() > 768
                                            ? optionData.subspan(768)
                                            : std::span<const uint8_t>();
  if (rest.size() < 3 || std::memcmp(rest.data(), "CW:", 3) != 0) {
    record.assign({'C', 'W', ':'});
  }
  record.insert(record.end(), rest.begin(), rest.end());
  record.push_back(0xFE);
  record.push_back(0xFF);
  // Must come before the option loop, which stores the address of this block.
  c.calibration = Resource(record);

  c.options.count = k.optionCount;
  for (int i = 0; i < CMHT_MAX_OPTIONS; ++i) {
    OptionEntry& e = c.options.entries[i];
    const uint8_t pick = k.optionPicks[i];
    // A pick of 6 has low bits 2 and gives the curves; a pick of 4 gives tag 4 without data.
    switch (pick & 3) {
      case 0:
        e.tag = pick;
        e.data = nullptr;
        break;  // nobody's tag
      case 1:
        e.tag = OptionGamma;
        e.data = &c.gamma;
        break;
      case 2:
        e.tag = OptionCurves;
        e.data = c.curves.get();
        break;
      default:
        e.tag = OptionCalibration;
        e.data = c.calibration.data();
        break;
    }
  }
  a.options = (k.flags & 1) ? nullptr : &c.options;
}

}  // namespace cmht::test
