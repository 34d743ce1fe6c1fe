#include "author/icc_table.h"

#include <lcms2.h>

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
  profile->roundTrip_ = cmsCreateTransform(out.get(), TYPE_CMYK_8, out.get(),
                                           TYPE_CMYK_8, lcmsIntent, flags);
  if (!profile->fromSrgb_ || !profile->roundTrip_)
    throw AuthorError(name + ": cannot build a transform" + Reason());
  return profile;
}

CmykProfile::~CmykProfile() {
  if (fromSrgb_) cmsDeleteTransform(fromSrgb_);
  if (roundTrip_) cmsDeleteTransform(roundTrip_);
}

void CmykProfile::FromSrgb(std::span<const uint8_t> rgb,
                           std::span<uint8_t> cmyk) const {
  const size_t n = rgb.size() / 3;
  if (cmyk.size() < 4 * n) throw AuthorError("internal: CMYK buffer too small");
  cmsDoTransform(fromSrgb_, rgb.data(), cmyk.data(), static_cast<cmsUInt32Number>(n));
}

void CmykProfile::RoundTrip(std::span<const uint8_t> in,
                            std::span<uint8_t> out) const {
  const size_t n = in.size() / 4;
  if (out.size() < 4 * n) throw AuthorError("internal: CMYK buffer too small");
  cmsDoTransform(roundTrip_, in.data(), out.data(), static_cast<cmsUInt32Number>(n));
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
  std::vector<uint8_t> ink;
  for (const uint8_t c : grid)
    for (const uint8_t m : grid)
      for (const uint8_t y : grid)
        for (const uint8_t k : blackGrid) ink.insert(ink.end(), {c, m, y, k});
  std::vector<uint8_t> table(ink.size());
  profile.RoundTrip(ink, table);
  return table;
}

}  // namespace cmht::tools
