// The input colour stage: a picture's colours, as its file states them (an
// embedded profile, PNG's sRGB, gAMA and cHRM chunks, a CUPS raster colour
// space) or as the user names them (--input-profile), converted with Little
// CMS into the space the colour tables take: sRGB for colour, gray on the
// sRGB curve for gray. Pictures that state nothing, or sRGB, pass unchanged.
#ifndef CMHT_TOOLS_PRINT_INPUT_COLOUR_H
#define CMHT_TOOLS_PRINT_INPUT_COLOUR_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "print/row_source.h"

namespace cmht::print {

struct InputColourSetup {
  // A profile that overrides whatever the picture states; empty for none.
  std::vector<uint8_t> profile;
  std::string profile_name;  // its file, for messages
  std::string intent =
      "perceptual";  // perceptual, relative, saturation, absolute
};

// Reads and checks the profile of --input-profile into setup (at most
// 16 MiB, a readable RGB or gray ICC profile). Throws PrintError naming the
// file and what is wrong.
void LoadInputProfile(const std::string& path, InputColourSetup* setup);

// A source whose rows are src's converted into the tables' input space.
// src must outlive it. Throws PrintError, naming name, when the picture's
// profile cannot be used (damaged, or for another number of channels).
class InputColour final : public RowSource {
 public:
  InputColour(RowSource& src, const InputColourSetup& setup,
              const std::string& name);
  ~InputColour() override;

  uint32_t Width() const override { return src_.Width(); }
  uint32_t Height() const override { return src_.Height(); }
  int Channels() const override { return src_.Channels(); }
  uint32_t XResolution() const override { return src_.XResolution(); }
  uint32_t YResolution() const override { return src_.YResolution(); }
  // The converted rows are in sRGB (or sGray).
  SourceColour Colour() const override;
  void ReadRow(uint16_t* row) override;

  // What the input was taken to be, for the sidecar: "sRGB (unstated)",
  // "embedded profile \"ProPhoto RGB\"", "Adobe RGB (1998)", ...
  const std::string& Description() const { return description_; }
  bool Converts() const { return transform_ != nullptr; }

 private:
  struct Lcms;
  RowSource& src_;
  std::unique_ptr<Lcms> lcms_;
  void* transform_ = nullptr;
  bool lab_ = false, xyz_ = false;  // samples to decode before converting
  std::vector<double> decoded_;
  std::string description_;
};

}  // namespace cmht::print

#endif  // CMHT_TOOLS_PRINT_INPUT_COLOUR_H
