// Little CMS with one context per user: the context keeps the text of the
// last error it reported, so that pages converted on several threads at once
// each get their own reason, and handles that release themselves.
#ifndef CMHT_TOOLS_PRINT_LCMS_CONTEXT_H
#define CMHT_TOOLS_PRINT_LCMS_CONTEXT_H

#include <lcms2.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace cmht::print {

class LcmsContext {
 public:
  LcmsContext();
  ~LcmsContext();
  LcmsContext(const LcmsContext&) = delete;
  LcmsContext& operator=(const LcmsContext&) = delete;

  cmsContext get() const { return context_; }
  // " (reason)" from the last error reported, or "" when there was none;
  // clears it.
  std::string Reason();

 private:
  static void OnError(cmsContext context, cmsUInt32Number, const char* text);
  cmsContext context_ = nullptr;
  std::string error_;
};

struct ProfileCloser {
  void operator()(void* p) const {
    if (p) cmsCloseProfile(p);
  }
};
using Profile = std::unique_ptr<void, ProfileCloser>;

struct TransformDeleter {
  void operator()(void* t) const {
    if (t) cmsDeleteTransform(t);
  }
};
using Transform = std::unique_ptr<void, TransformDeleter>;

// Opens a profile from memory; on failure a null handle and *error says why
// (lcms2's own reason where it gives one).
Profile OpenProfile(LcmsContext& context, std::span<const uint8_t> bytes,
                    std::string* error);

// The profile's description tag in English, or "" when it has none.
std::string ProfileDescription(cmsHPROFILE profile);

// Rendering intents by the names the tools use: perceptual, relative,
// saturation, absolute. Returns false for any other name.
bool ParseIntent(const std::string& name, cmsUInt32Number* intent);

}  // namespace cmht::print

#endif  // CMHT_TOOLS_PRINT_LCMS_CONTEXT_H
