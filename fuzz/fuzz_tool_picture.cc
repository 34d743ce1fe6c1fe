// The picture readers of cmht print: the input is a picture file (PNG, PNM
// or any other kind the tool opens by its first bytes). It is opened, its
// header's promises checked, and its first rows read; a bad file must end
// in a PrintError, nothing else.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "print/image_input.h"
#include "print/picture_formats.h"
#include "tool_fuzz_support.h"

namespace {

// Opens path with open and reads its first rows; channels 4 is allowed
// only for the readers of ink amounts.
void ReadFirstRows(
    const std::filesystem::path& path, bool inks,
    std::unique_ptr<cmht::print::RowSource> (*open)(const std::string&)) {
  using namespace cmht;
  try {
    const std::unique_ptr<print::RowSource> src = open(path.string());
    const uint32_t w = src->Width(), h = src->Height();
    const int channels = src->Channels();
    CMHT_TOOL_CHECK(
        w >= 1 && w <= print::kMaxSide && h >= 1 && h <= print::kMaxSide,
        std::to_string(w) + " x " + std::to_string(h));
    CMHT_TOOL_CHECK(channels == 1 || channels == 3 || (inks && channels == 4),
                    std::to_string(channels));
    CMHT_TOOL_CHECK(uint64_t{w} * channels <= print::kMaxSamplesPerRow,
                    std::to_string(w));
    // One sample past the row: a reader that writes it shows up below.
    std::vector<uint16_t> row(uint64_t{w} * channels + 1, 0xA5A5);
    for (uint32_t y = 0; y < h && y < 64; ++y) {
      src->ReadRow(row.data());
      CMHT_TOOL_CHECK(row.back() == 0xA5A5, "a row wrote past its end");
    }
  } catch (const print::PrintError&) {
    // Refused with a message: the sound end for a bad picture.
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace cmht;
  const auto path = fuzz::WriteScratch("picture", {data, size});
  try {
    const print::FileKind kind = print::DetectFileKind(path.string());
    ReadFirstRows(path, false, print::OpenImage);
    // A TIFF may also be a device chart of ink amounts (CMYK).
    if (kind == print::FileKind::kTiff)
      ReadFirstRows(path, true, print::OpenInkTiff);
  } catch (const print::PrintError&) {
  }
  return 0;
}
