// The virtual printer's physics: from the share of its cell each ink covers
// to the colour an instrument sees. A Neugebauer model over the sixteen
// ink sets (paper, each solid, each overprint), weighted by the Demichel
// shares of independently placed inks, in the Yule-Nielsen form that takes
// the light scattered under the dots into account; each ink's share first
// grows by its dot gain.
#ifndef CMHT_TOOLS_MEASURE_PRINTER_MODEL_H
#define CMHT_TOOLS_MEASURE_PRINTER_MODEL_H

#include <array>
#include <cstdint>
#include <random>

#include "store/printer_info.h"

namespace cmht::measure {

// Tristimulus values under D50, white paper of a perfect diffuser at Y 100.
using Xyz = std::array<double, 3>;
using Lab = std::array<double, 3>;

Xyz LabToXyz(const Lab& lab);
Lab XyzToLab(const Xyz& xyz);

// The share of the paper's light that the surface of an overprint of two
// or more inks reflects (the overprints a printer gives keep their own).
inline constexpr double kSurfaceReflection = 0.012;

class PrinterModel {
 public:
  explicit PrinterModel(const tools::VirtualPrinter& printer);

  // The share after dot gain of ink `ink` laid over share a (0..1).
  double Gained(int ink, double a) const;

  // The colour of a patch whose inks (C, M, Y, K) cover these shares of
  // it, before dot gain.
  Xyz Colour(const std::array<double, 4>& shares) const;

  // The colour of ink set `set` (bit 0 cyan .. bit 3 black) printed solid.
  const Xyz& Primary(int set) const { return primaries_[set]; }

 private:
  tools::VirtualPrinter printer_;
  std::array<Xyz, 16> primaries_;
};

// What an instrument reads: the model's colour with the printer's seeded
// noise on L*, a* and b*, patch after patch.
class Instrument {
 public:
  Instrument(const tools::VirtualPrinter& printer, uint64_t seed);
  Lab Read(const Xyz& xyz);

 private:
  double noise_;
  std::mt19937_64 random_;
  std::normal_distribution<double> normal_{0.0, 1.0};
};

}  // namespace cmht::measure

#endif  // CMHT_TOOLS_MEASURE_PRINTER_MODEL_H
