// The soft proof: what a print will look like, from the ink it lays. The
// mean laid ink of each plane (cyan, magenta, yellow, black; black alone
// for a monochrome page) goes through the output profile's device-to-Lab
// table onto sRGB, in the intent chosen: relative shows the paper as the
// display's white, absolute keeps the paper's own white.
#ifndef CMHT_TOOLS_PRINT_SOFT_PROOF_H
#define CMHT_TOOLS_PRINT_SOFT_PROOF_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace cmht::print {

class SoftProof {
 public:
  // profile: the bytes of a CMYK output profile; intent: perceptual,
  // relative, saturation or absolute; name names the profile in messages.
  // Throws PrintError when the profile cannot be used.
  SoftProof(std::span<const uint8_t> profile, const std::string& intent,
            const std::string& name);
  ~SoftProof();
  SoftProof(const SoftProof&) = delete;
  SoftProof& operator=(const SoftProof&) = delete;

  // n pixels of `planes` inks each (0 = paper .. 1 = full ink; 4 planes
  // C, M, Y, K or 1 plane K), pixel after pixel, to n sRGB triples.
  void Render(const float* inks, int planes, size_t n, uint8_t* rgb) const;

 private:
  struct Lcms;
  std::unique_ptr<Lcms> lcms_;
  mutable std::vector<uint16_t> work_;
};

}  // namespace cmht::print

#endif  // CMHT_TOOLS_PRINT_SOFT_PROOF_H
