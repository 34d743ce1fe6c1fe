// The input colour stage of `cmht print`: the input's last byte chooses the
// picture (bit 0: gray or RGB), where its profile comes from (bit 1:
// embedded in the picture, else given as --input-profile) and the
// rendering intent (bits 2-3); the rest is the profile. A profile the stage
// takes must convert every row of a small picture; anything else must end
// in a PrintError.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "print/input_colour.h"
#include "print/row_source.h"
#include "tool_fuzz_support.h"

namespace {

using cmht::print::RowSource;
using cmht::print::SourceColour;

// Two rows of a ramp, from black to white in every channel.
class Ramp final : public RowSource {
 public:
  Ramp(int channels, std::vector<uint8_t> icc)
      : channels_(channels), icc_(std::move(icc)) {}
  uint32_t Width() const override { return kWidth; }
  uint32_t Height() const override { return 2; }
  int Channels() const override { return channels_; }
  SourceColour Colour() const override {
    SourceColour c;
    c.icc = icc_;
    return c;
  }
  void ReadRow(uint16_t* row) override {
    for (uint32_t i = 0; i < kWidth * static_cast<uint32_t>(channels_); ++i)
      row[i] = static_cast<uint16_t>(i * 65535 / (kWidth * channels_ - 1));
  }

 private:
  static constexpr uint32_t kWidth = 17;
  int channels_;
  std::vector<uint8_t> icc_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace cmht::print;
  if (size < 1) return 0;
  const uint8_t knobs = data[size - 1];
  const std::vector<uint8_t> profile(data, data + size - 1);
  const int channels = (knobs & 1) ? 3 : 1;
  const bool embedded = (knobs & 2) != 0;
  static const char* const kIntents[] = {"perceptual", "relative", "saturation",
                                         "absolute"};
  InputColourSetup setup;
  setup.intent = kIntents[(knobs >> 2) % 4];
  Ramp picture(channels, embedded ? profile : std::vector<uint8_t>());
  try {
    if (!embedded) {
      const auto path = cmht::fuzz::WriteScratch("input.icc", profile);
      LoadInputProfile(path.string(), &setup);
    }
    InputColour colour(picture, setup, "picture");
    std::vector<uint16_t> row(picture.Width() * channels);
    for (uint32_t y = 0; y < picture.Height(); ++y) colour.ReadRow(row.data());
    CMHT_TOOL_CHECK(!colour.Description().empty(), "no description");
  } catch (const PrintError&) {
  }
  return 0;
}
