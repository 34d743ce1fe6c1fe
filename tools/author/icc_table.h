// Colour tables from an ICC output profile, through Little CMS 2.
#ifndef CMHT_TOOLS_AUTHOR_ICC_TABLE_H
#define CMHT_TOOLS_AUTHOR_ICC_TABLE_H

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cmht::tools {

enum class RenderingIntent { kPerceptual, kRelative, kSaturation, kAbsolute };

// "perceptual", "relative", "saturation", "absolute"; nullopt otherwise.
std::optional<RenderingIntent> ParseRenderingIntent(std::string_view name);

// The CMYK profile used when a manifest names none.
std::filesystem::path DefaultCmykProfile();

// An opened output CMYK profile with its transforms. Open throws
// AuthorError naming the file when it cannot be read, is not an output
// (printer) profile, is not CMYK, or lacks the intent.
class CmykProfile {
 public:
  static std::unique_ptr<CmykProfile> Open(const std::filesystem::path& path,
                                           RenderingIntent intent);
  ~CmykProfile();
  CmykProfile(const CmykProfile&) = delete;
  CmykProfile& operator=(const CmykProfile&) = delete;

  // sRGB triples (0 = black) to ink quads C, M, Y, K (0 = no ink).
  void FromSrgb(std::span<const uint8_t> rgb, std::span<uint8_t> cmyk) const;
  // Ink quads through the profile and back: the inks the profile would
  // print for each (its ink limit and black generation applied).
  void RoundTrip(std::span<const uint8_t> in, std::span<uint8_t> out) const;

 private:
  CmykProfile() = default;
  void* fromSrgb_ = nullptr;
  void* roundTrip_ = nullptr;
};

// The three-input table: one C, M, Y, K point per grid point, red slowest,
// blue fastest, all three axes on `grid` (rising from 0 to 255).
std::vector<uint8_t> SampleSrgbTable(const CmykProfile& profile,
                                     std::span<const uint8_t> grid);

// The four-input table: inputs C, M, Y and K ink, the K axis fastest, each
// point the profile's inks for that input.
std::vector<uint8_t> SampleInkTable(const CmykProfile& profile,
                                    std::span<const uint8_t> grid,
                                    std::span<const uint8_t> blackGrid);

}  // namespace cmht::tools

#endif
