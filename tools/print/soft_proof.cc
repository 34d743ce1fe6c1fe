#include "print/soft_proof.h"

#include <algorithm>
#include <cmath>

#include "print/lcms_context.h"
#include "print/row_source.h"

namespace cmht::print {

struct SoftProof::Lcms {
  LcmsContext context;
  Profile printer, display;
  Transform transform;
};

SoftProof::SoftProof(std::span<const uint8_t> profile,
                     const std::string& intent, const std::string& name)
    : lcms_(std::make_unique<Lcms>()) {
  std::string error;
  lcms_->printer = OpenProfile(lcms_->context, profile, &error);
  if (!lcms_->printer) throw PrintError(name + ": " + error);
  if (cmsGetColorSpace(lcms_->printer.get()) != cmsSigCmykData) {
    throw PrintError(name +
                     ": not a CMYK profile; the soft proof needs the "
                     "printer's output profile");
  }
  cmsUInt32Number lcms_intent = INTENT_RELATIVE_COLORIMETRIC;
  if (!ParseIntent(intent, &lcms_intent)) {
    throw PrintError("proof intent " + intent +
                     " is not perceptual, relative, saturation or absolute");
  }
  lcms_->display = Profile(cmsCreate_sRGBProfileTHR(lcms_->context.get()));
  // Relative: the paper shows as the display's white and the printer's
  // black as the display's black, as the colour tables map the other way.
  // Absolute shows the paper's own white and the ink's own black. The finer
  // precalculated table keeps the proof within a small fraction of a
  // CIEDE2000 unit of the profile's own transform.
  const cmsUInt32Number flags = (lcms_intent == INTENT_ABSOLUTE_COLORIMETRIC
                                     ? 0
                                     : cmsFLAGS_BLACKPOINTCOMPENSATION);
  lcms_->transform = Transform(cmsCreateTransformTHR(
      lcms_->context.get(), lcms_->printer.get(), TYPE_CMYK_16,
      lcms_->display.get(), TYPE_RGB_8, lcms_intent, flags));
  if (!lcms_->transform) {
    throw PrintError(name + ": cannot render the soft proof" +
                     lcms_->context.Reason());
  }
}

SoftProof::~SoftProof() = default;

void SoftProof::Render(const float* inks, int planes, size_t n,
                       uint8_t* rgb) const {
  work_.assign(n * 4, 0);
  // The ink to 16 bits, rounded as lround rounds (half away from zero, on
  // values that are never negative): the float product plus 0.5 in double,
  // truncated, without a library call a sample.
  auto level = [](float v) {
    const float x = std::clamp(v, 0.0f, 1.0f) * 65535;
    return static_cast<uint16_t>(static_cast<double>(x) + 0.5);
  };
  for (size_t i = 0; i < n; ++i) {
    if (planes == 1) {
      work_[4 * i + 3] = level(inks[i]);
    } else {
      for (int c = 0; c < 4; ++c) work_[4 * i + c] = level(inks[4 * i + c]);
    }
  }
  cmsDoTransform(lcms_->transform.get(), work_.data(), rgb,
                 static_cast<cmsUInt32Number>(n));
}

}  // namespace cmht::print
