// The input colour stage of cmht print. The input's last byte chooses how
// the rest, an ICC profile, arrives (bit 0: embedded in a picture, or named
// by --input-profile), the picture's channels (bit 1: gray or RGB) and the
// intent (bits 2 and 3); a few rows of a small picture are then converted.
// A profile that cannot be used must end in a PrintError, and every
// converted row must stay within its width.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "print/input_colour.h"
#include "tool_fuzz_support.h"

namespace {

// A small ramp picture carrying the profile as its own.
class RampSource final : public cmht::print::RowSource {
 public:
  RampSource(int channels, std::vector<uint8_t> icc)
      : channels_(channels), icc_(std::move(icc)) {}
  uint32_t Width() const override { return kWidth; }
  uint32_t Height() const override { return kHeight; }
  int Channels() const override { return channels_; }
  cmht::print::SourceColour Colour() const override {
    cmht::print::SourceColour c;
    c.icc = icc_;
    return c;
  }
  void ReadRow(uint16_t* row) override {
    for (uint32_t i = 0; i < kWidth * static_cast<uint32_t>(channels_); ++i)
      row[i] = static_cast<uint16_t>((i * 4099 + y_ * 16411) & 0xFFFF);
    ++y_;
  }

  static constexpr uint32_t kWidth = 17, kHeight = 3;

 private:
  int channels_;
  std::vector<uint8_t> icc_;
  uint32_t y_ = 0;
};

constexpr const char* kIntents[4] = {"perceptual", "relative", "saturation",
                                     "absolute"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace cmht;
  if (size < 1) return 0;
  const uint8_t how = data[size - 1];
  const bool embedded = how & 1;
  const int channels = how & 2 ? 3 : 1;
  std::vector<uint8_t> profile(data, data + size - 1);
  try {
    print::InputColourSetup setup;
    setup.intent = kIntents[(how >> 2) & 3];
    if (!embedded) {
      const auto path = fuzz::WriteScratch("input.icc", profile);
      print::LoadInputProfile(path.string(), &setup);
      profile.clear();
    }
    RampSource src(channels, std::move(profile));
    print::InputColour colour(src, setup, "picture");
    CMHT_TOOL_CHECK(
        colour.Channels() == channels && !colour.Description().empty(),
        colour.Description());
    std::vector<uint16_t> row(RampSource::kWidth * channels + 1, 0xA5A5);
    for (uint32_t y = 0; y < RampSource::kHeight; ++y) {
      colour.ReadRow(row.data());
      CMHT_TOOL_CHECK(row.back() == 0xA5A5, "a row wrote past its end");
    }
  } catch (const print::PrintError&) {
    // Refused with a message: the sound end for a bad profile.
  }
  return 0;
}
