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
  // The most ink the profile puts down, in 1/255 of one colorant: the
  // total of its darkest colour (sRGB black).
  int inkLimit() const { return inkLimit_; }

 private:
  CmykProfile() = default;
  void* fromSrgb_ = nullptr;
  int inkLimit_ = 4 * 255;
};

// The three-input table: one C, M, Y, K point per grid point, red slowest,
// blue fastest, all three axes on `grid` (rising from 0 to 255).
std::vector<uint8_t> SampleSrgbTable(const CmykProfile& profile,
                                     std::span<const uint8_t> grid);

// The four-input table: inputs C, M, Y and K ink (0 = none), the K axis
// fastest; each point is its input held to the profile's ink limit, the
// colour inks giving way first and black kept.
std::vector<uint8_t> SampleInkTable(const CmykProfile& profile,
                                    std::span<const uint8_t> grid,
                                    std::span<const uint8_t> blackGrid);

}  // namespace cmht::tools

#endif
