#include "print/lcms_context.h"

#include <vector>

namespace cmht::print {

LcmsContext::LcmsContext() {
  context_ = cmsCreateContext(nullptr, this);
  if (context_) cmsSetLogErrorHandlerTHR(context_, OnError);
}

LcmsContext::~LcmsContext() {
  if (context_) cmsDeleteContext(context_);
}

void LcmsContext::OnError(cmsContext context, cmsUInt32Number,
                          const char* text) {
  auto* self = static_cast<LcmsContext*>(cmsGetContextUserData(context));
  if (self && text) self->error_ = text;
}

std::string LcmsContext::Reason() {
  std::string r = error_.empty() ? "" : " (" + error_ + ")";
  error_.clear();
  return r;
}

Profile OpenProfile(LcmsContext& context, std::span<const uint8_t> bytes,
                    std::string* error) {
  if (!context.get()) {
    *error = "cannot start Little CMS";
    return nullptr;
  }
  // The header states the profile's length; lcms2 reads tags only when
  // they are used, so a profile cut short would otherwise fail later, with
  // a reason that does not say so.
  if (bytes.size() >= 4) {
    const uint64_t stated =
        uint64_t{bytes[0]} << 24 | bytes[1] << 16 | bytes[2] << 8 | bytes[3];
    if (stated > bytes.size()) {
      *error = "cut short: " + std::to_string(bytes.size()) + " of its " +
               std::to_string(stated) + " bytes";
      return nullptr;
    }
  }
  Profile p(cmsOpenProfileFromMemTHR(
      context.get(), bytes.data(), static_cast<cmsUInt32Number>(bytes.size())));
  if (!p) *error = "not a readable ICC profile" + context.Reason();
  return p;
}

std::string ProfileDescription(cmsHPROFILE profile) {
  const cmsUInt32Number n = cmsGetProfileInfoASCII(profile, cmsInfoDescription,
                                                   "en", "US", nullptr, 0);
  if (n <= 1) return "";
  std::vector<char> text(n);
  cmsGetProfileInfoASCII(profile, cmsInfoDescription, "en", "US", text.data(),
                         n);
  return std::string(text.data());
}

bool ParseIntent(const std::string& name, cmsUInt32Number* intent) {
  if (name == "perceptual")
    *intent = INTENT_PERCEPTUAL;
  else if (name == "relative")
    *intent = INTENT_RELATIVE_COLORIMETRIC;
  else if (name == "saturation")
    *intent = INTENT_SATURATION;
  else if (name == "absolute")
    *intent = INTENT_ABSOLUTE_COLORIMETRIC;
  else
    return false;
  return true;
}

}  // namespace cmht::print
