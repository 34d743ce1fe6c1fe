#include "author/icc_table.h"

#include <lcms2.h>

#include <algorithm>

#include "author/author_error.h"

#ifndef CMHT_DEFAULT_CMYK_PROFILE
#define CMHT_DEFAULT_CMYK_PROFILE "/usr/share/color/icc/ghostscript/default_cmyk.icc"
#endif

namespace cmht::tools {
namespace {

// Little CMS reports through a callback; keep the last message of this
// thread so that an error can say why the profile was refused.
thread_local std::string gLcmsMessage;

void OnLcmsError(cmsContext, cmsUInt32Number, const char* text) {
  gLcmsMessage = text ? text : "";
}

struct ProfileCloser {
  void operator()(void* p) const { if (p) cmsCloseProfile(p); }
};
using ProfileHandle = std::unique_ptr<void, ProfileCloser>;

cmsUInt32Number LcmsIntent(RenderingIntent intent) {
  switch (intent) {
    case RenderingIntent::kPerceptual: return INTENT_PERCEPTUAL;
    case RenderingIntent::kRelative: return INTENT_RELATIVE_COLORIMETRIC;
    case RenderingIntent::kSaturation: return INTENT_SATURATION;
    case RenderingIntent::kAbsolute: return INTENT_ABSOLUTE_COLORIMETRIC;
  }
  return INTENT_PERCEPTUAL;
}

std::string Reason() {
  return gLcmsMessage.empty() ? std::string() : " (" + gLcmsMessage + ")";
}

}  // namespace

std::optional<RenderingIntent> ParseRenderingIntent(std::string_view name) {
  if (name == "perceptual") return RenderingIntent::kPerceptual;
  if (name == "relative") return RenderingIntent::kRelative;
  if (name == "saturation") return RenderingIntent::kSaturation;
  if (name == "absolute") return RenderingIntent::kAbsolute;
  return std::nullopt;
}

std::filesystem::path DefaultCmykProfile() { return CMHT_DEFAULT_CMYK_PROFILE; }

std::unique_ptr<CmykProfile> CmykProfile::Open(const std::filesystem::path& path,
                                               RenderingIntent intent) {
  cmsSetLogErrorHandler(OnLcmsError);
  gLcmsMessage.clear();
  const std::string name = path.string();
  ProfileHandle out(cmsOpenProfileFromFile(name.c_str(), "r"));
  if (!out) throw AuthorError(name + ": not a readable ICC profile" + Reason());
  if (cmsGetDeviceClass(out.get()) != cmsSigOutputClass)
    throw AuthorError(name + ": not an output (printer) profile");
  if (cmsGetColorSpace(out.get()) != cmsSigCmykData)
    throw AuthorError(name + ": an output profile, but not for CMYK");
  const cmsUInt32Number lcmsIntent = LcmsIntent(intent);
  if (!cmsIsIntentSupported(out.get(), lcmsIntent, LCMS_USED_AS_OUTPUT))
    throw AuthorError(name + ": the profile has no table for this rendering intent");
  ProfileHandle srgb(cmsCreate_sRGBProfile());
  std::unique_ptr<CmykProfile> profile(new CmykProfile());
  const cmsUInt32Number flags = cmsFLAGS_BLACKPOINTCOMPENSATION;
  profile->fromSrgb_ = cmsCreateTransform(srgb.get(), TYPE_RGB_8, out.get(),
                                          TYPE_CMYK_8, lcmsIntent, flags);
  if (!profile->fromSrgb_) throw AuthorError(name + ": cannot build a transform" + Reason());
  const uint8_t black[3] = {0, 0, 0};
  uint8_t ink[4];
  profile->FromSrgb(black, ink);
  profile->inkLimit_ = std::max(255, ink[0] + ink[1] + ink[2] + ink[3]);
  return profile;
}

CmykProfile::~CmykProfile() {
  if (fromSrgb_) cmsDeleteTransform(fromSrgb_);
}

void CmykProfile::FromSrgb(std::span<const uint8_t> rgb,
                           std::span<uint8_t> cmyk) const {
  const size_t n = rgb.size() / 3;
  if (cmyk.size() < 4 * n) throw AuthorError("internal: CMYK buffer too small");
  cmsDoTransform(fromSrgb_, rgb.data(), cmyk.data(), static_cast<cmsUInt32Number>(n));
}

std::vector<uint8_t> SampleSrgbTable(const CmykProfile& profile,
                                     std::span<const uint8_t> grid) {
  const size_t n = grid.size();
  std::vector<uint8_t> rgb;
  rgb.reserve(n * n * n * 3);
  for (const uint8_t r : grid)
    for (const uint8_t g : grid)
      for (const uint8_t b : grid) rgb.insert(rgb.end(), {r, g, b});
  std::vector<uint8_t> table(n * n * n * 4);
  profile.FromSrgb(rgb, table);
  return table;
}

std::vector<uint8_t> SampleInkTable(const CmykProfile& profile,
                                    std::span<const uint8_t> grid,
                                    std::span<const uint8_t> blackGrid) {
  const int limit = profile.inkLimit();
  std::vector<uint8_t> table;
  table.reserve(grid.size() * grid.size() * grid.size() * blackGrid.size() * 4);
  for (const int c : grid)
    for (const int m : grid)
      for (const int y : grid)
        for (const int k : blackGrid) {
          const int colour = c + m + y;
          const int room = std::max(0, limit - k);
          auto held = [&](int v) {
            return static_cast<uint8_t>(colour <= room ? v : (v * room + colour / 2) / colour);
          };
          table.insert(table.end(), {held(c), held(m), held(y), static_cast<uint8_t>(k)});
        }
  return table;
}

}  // namespace cmht::tools
