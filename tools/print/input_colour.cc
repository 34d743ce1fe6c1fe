#include "print/input_colour.h"

#include <cmath>
#include <fstream>
#include <iterator>

#include "print/lcms_context.h"

namespace cmht::print {
namespace {

constexpr size_t kMaxProfileBytes = 16u << 20;

// A file gamma this close to 1/2.2, without primaries other than sRGB's,
// is how many programs tag sRGB pictures; such pictures pass unchanged.
bool NearSrgbGamma(double g) { return std::fabs(g - 1 / 2.2) < 0.0005; }

bool SrgbChromaticities(const std::array<double, 8>& c) {
  static constexpr double kSrgb[8] = {0.3127, 0.3290, 0.64, 0.33,
                                      0.30,   0.60,   0.15, 0.06};
  for (int i = 0; i < 8; ++i) {
    if (std::fabs(c[i] - kSrgb[i]) > 0.0015) return false;
  }
  return true;
}

Profile SrgbProfile(cmsContext c) {
  return Profile(cmsCreate_sRGBProfileTHR(c));
}

// Gray on the sRGB tone curve: what gray tables take.
Profile SGrayProfile(cmsContext c) {
  const cmsFloat64Number params[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92,
                                      0.04045};
  cmsToneCurve* curve = cmsBuildParametricToneCurve(c, 4, params);
  Profile p(cmsCreateGrayProfileTHR(c, cmsD50_xyY(), curve));
  cmsFreeToneCurve(curve);
  return p;
}

Profile RgbProfile(cmsContext c, const std::array<double, 8>& xy,
                   double exponent) {
  const cmsCIExyY white = {xy[0], xy[1], 1};
  const cmsCIExyYTRIPLE primaries = {
      {xy[2], xy[3], 1}, {xy[4], xy[5], 1}, {xy[6], xy[7], 1}};
  cmsToneCurve* curve = cmsBuildGamma(c, exponent);
  cmsToneCurve* curves[3] = {curve, curve, curve};
  Profile p(cmsCreateRGBProfileTHR(c, &white, &primaries, curves));
  cmsFreeToneCurve(curve);
  return p;
}

Profile GrayGammaProfile(cmsContext c, double exponent) {
  cmsToneCurve* curve = cmsBuildGamma(c, exponent);
  Profile p(cmsCreateGrayProfileTHR(c, cmsD50_xyY(), curve));
  cmsFreeToneCurve(curve);
  return p;
}

// A profile's colour space as the number its header holds: a damaged
// header may hold one no signature names.
uint32_t ColourSpace(cmsHPROFILE profile) { return cmsGetColorSpace(profile); }

const char* SpaceName(uint32_t s) {
  switch (s) {
    case cmsSigRgbData:
      return "RGB";
    case cmsSigGrayData:
      return "gray";
    case cmsSigCmykData:
      return "CMYK";
    case cmsSigLabData:
      return "L*a*b*";
    default:
      return "another colour space";
  }
}

}  // namespace

struct InputColour::Lcms {
  LcmsContext context;
  Profile from, to;
};

void LoadInputProfile(const std::string& path, InputColourSetup* setup) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw PrintError("--input-profile " + path + ": cannot open");
  std::vector<uint8_t> bytes;
  bytes.reserve(4096);
  char buf[65536];
  while (in.read(buf, sizeof buf) || in.gcount() > 0) {
    bytes.insert(bytes.end(), buf, buf + in.gcount());
    if (bytes.size() > kMaxProfileBytes) {
      throw PrintError("--input-profile " + path + ": larger than 16 MiB");
    }
  }
  LcmsContext context;
  std::string error;
  Profile p = OpenProfile(context, bytes, &error);
  if (!p) throw PrintError("--input-profile " + path + ": " + error);
  const uint32_t space = ColourSpace(p.get());
  if (space != cmsSigRgbData && space != cmsSigGrayData) {
    throw PrintError("--input-profile " + path + ": a profile for " +
                     SpaceName(space) + " data (RGB or gray only)");
  }
  setup->profile = std::move(bytes);
  setup->profile_name = path;
}

InputColour::InputColour(RowSource& src, const InputColourSetup& setup,
                         const std::string& name)
    : src_(src), lcms_(std::make_unique<Lcms>()) {
  const bool gray = src.Channels() == 1;
  const SourceColour sc = src.Colour();
  cmsContext c = lcms_->context.get();
  using Space = SourceColour::Space;
  std::string error;
  auto fail = [&](const std::string& what) {
    throw PrintError(name + ": " + what);
  };
  // What the picture is; a null `from` leaves it as it is.
  if (!setup.profile.empty()) {
    lcms_->from = OpenProfile(lcms_->context, setup.profile, &error);
    if (!lcms_->from)
      fail("--input-profile " + setup.profile_name + ": " + error);
    description_ = "profile " + setup.profile_name;
  } else if (!sc.icc.empty()) {
    lcms_->from = OpenProfile(lcms_->context, sc.icc, &error);
    if (!lcms_->from) {
      fail("the embedded colour profile is damaged: " + error +
           "; give --input-profile to print it anyway");
    }
    const std::string d = ProfileDescription(lcms_->from.get());
    description_ = "embedded profile \"" + (d.empty() ? "unnamed" : d) + "\"";
  } else if (sc.space == Space::kAdobeRgb) {
    lcms_->from = RgbProfile(
        c, {0.3127, 0.3290, 0.64, 0.33, 0.21, 0.71, 0.15, 0.06}, 563.0 / 256);
    description_ = "Adobe RGB (1998)";
  } else if (sc.space == Space::kCieLab) {
    lcms_->from = Profile(cmsCreateLab4ProfileTHR(c, nullptr));
    lab_ = true;
    description_ = "CIE L*a*b*";
  } else if (sc.space == Space::kCieXyz) {
    lcms_->from = Profile(cmsCreateXYZProfileTHR(c));
    xyz_ = true;
    description_ = "CIE XYZ";
  } else if (sc.space != Space::kUnstated) {
    static const char* const kNames[] = {
        "", "device RGB, printed as sRGB", "sRGB", "", "gray", "sGray"};
    description_ = kNames[static_cast<int>(sc.space)];
  } else if (sc.srgb) {
    description_ = gray ? "sGray" : "sRGB";
  } else if (sc.gamma > 0 && !(NearSrgbGamma(sc.gamma) &&
                               (!sc.has_chromaticities ||
                                SrgbChromaticities(sc.chromaticities)))) {
    char text[96];
    std::snprintf(
        text, sizeof text, "gamma %.3g%s", 1 / sc.gamma,
        sc.has_chromaticities && !gray ? " with its own primaries" : "");
    description_ = text;
    if (gray) {
      lcms_->from = GrayGammaProfile(c, 1 / sc.gamma);
    } else {
      std::array<double, 8> xy = {0.3127, 0.3290, 0.64, 0.33,
                                  0.30,   0.60,   0.15, 0.06};
      if (sc.has_chromaticities) xy = sc.chromaticities;
      lcms_->from = RgbProfile(c, xy, 1 / sc.gamma);
    }
    if (!lcms_->from)
      fail("unusable gAMA or cHRM chunk" + lcms_->context.Reason());
  } else {
    description_ = gray ? "sGray (unstated)" : "sRGB (unstated)";
  }
  if (!lcms_->from) return;

  const uint32_t space = ColourSpace(lcms_->from.get());
  const bool usable =
      lab_ || xyz_ || (gray ? space == cmsSigGrayData : space == cmsSigRgbData);
  if (!usable) {
    fail(description_ + " is for " + SpaceName(space) +
         " data, but the picture is " + (gray ? "gray" : "RGB"));
  }
  cmsUInt32Number intent = INTENT_PERCEPTUAL;
  if (!ParseIntent(setup.intent, &intent))
    fail("unknown intent " + setup.intent);
  lcms_->to = gray ? SGrayProfile(c) : SrgbProfile(c);
  const cmsUInt32Number in_format = lab_   ? TYPE_Lab_DBL
                                    : xyz_ ? TYPE_XYZ_DBL
                                    : gray ? TYPE_GRAY_16
                                           : TYPE_RGB_16;
  const cmsUInt32Number flags = intent == INTENT_ABSOLUTE_COLORIMETRIC
                                    ? 0
                                    : cmsFLAGS_BLACKPOINTCOMPENSATION;
  transform_ =
      cmsCreateTransformTHR(c, lcms_->from.get(), in_format, lcms_->to.get(),
                            gray ? TYPE_GRAY_16 : TYPE_RGB_16, intent, flags);
  if (!transform_) {
    fail(description_ + " is damaged: it cannot convert the picture" +
         lcms_->context.Reason());
  }
  if (lab_ || xyz_) decoded_.resize(uint64_t{src.Width()} * 3);
}

InputColour::~InputColour() {
  if (transform_) cmsDeleteTransform(transform_);
}

SourceColour InputColour::Colour() const {
  SourceColour c;
  c.space = src_.Channels() == 1 ? SourceColour::Space::kSGray
                                 : SourceColour::Space::kSrgb;
  return c;
}

void InputColour::ReadRow(uint16_t* row) {
  src_.ReadRow(row);
  if (!transform_) return;
  const uint32_t w = src_.Width();
  if (lab_ || xyz_) {
    // 8-bit raster samples arrive as v * 257: L* 0..100 over the whole
    // range, a* and b* offset by 128; X, Y and Z 0..1.1 over the range.
    for (uint64_t i = 0; i < uint64_t{w} * 3; ++i) {
      const double v = row[i] / 65535.0;
      if (lab_) {
        decoded_[i] = i % 3 == 0 ? v * 100 : v * 255 - 128;
      } else {
        decoded_[i] = v * 1.1;
      }
    }
    cmsDoTransform(transform_, decoded_.data(), row, w);
  } else {
    cmsDoTransform(transform_, row, row, w);
  }
}

}  // namespace cmht::print
