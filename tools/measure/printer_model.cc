#include "measure/printer_model.h"

#include <lcms2.h>

#include <algorithm>
#include <cmath>

namespace cmht::measure {

Xyz LabToXyz(const Lab& lab) {
  const cmsCIELab in{lab[0], lab[1], lab[2]};
  cmsCIEXYZ out;
  cmsLab2XYZ(cmsD50_XYZ(), &out, &in);
  return {out.X * 100, out.Y * 100, out.Z * 100};
}

Lab XyzToLab(const Xyz& xyz) {
  const cmsCIEXYZ in{xyz[0] / 100, xyz[1] / 100, xyz[2] / 100};
  cmsCIELab out;
  cmsXYZ2Lab(cmsD50_XYZ(), &out, &in);
  return {out.L, out.a, out.b};
}

PrinterModel::PrinterModel(const tools::VirtualPrinter& printer)
    : printer_(printer) {
  const Xyz paper = LabToXyz(printer.paper);
  std::array<Xyz, 4> solid;
  for (int i = 0; i < 4; ++i) solid[i] = LabToXyz(printer.solids[i]);
  for (int set = 0; set < 16; ++set) {
    const auto given = printer.overprints.find(set);
    if (given != printer.overprints.end()) {
      primaries_[set] = LabToXyz(given->second);
      continue;
    }
    // An overprint not given: each ink filters the light that the paper
    // sends back, so the reflectances relative to the paper multiply; the
    // light the ink surface reflects before entering it stays, which keeps
    // the darkest overprints from going blacker than ink can.
    Xyz c = paper;
    int inks = 0;
    for (int i = 0; i < 4; ++i) {
      if (!(set >> i & 1)) continue;
      ++inks;
      for (int t = 0; t < 3; ++t) c[t] *= solid[i][t] / paper[t];
    }
    if (inks > 1) {
      for (int t = 0; t < 3; ++t)
        c[t] += kSurfaceReflection * (paper[t] - c[t]);
    }
    primaries_[set] = c;
  }
}

double PrinterModel::Gained(int ink, double a) const {
  a = std::clamp(a, 0.0, 1.0);
  return a + 4 * printer_.dotGain[ink] * a * (1 - a);
}

Xyz PrinterModel::Colour(const std::array<double, 4>& shares) const {
  std::array<double, 4> a;
  for (int i = 0; i < 4; ++i) a[i] = Gained(i, shares[i]);
  const double n = printer_.yuleNielsen;
  Xyz sum = {0, 0, 0};
  for (int set = 0; set < 16; ++set) {
    double w = 1;
    for (int i = 0; i < 4; ++i) w *= (set >> i & 1) ? a[i] : 1 - a[i];
    if (w == 0) continue;
    for (int t = 0; t < 3; ++t)
      sum[t] += w * std::pow(primaries_[set][t], 1 / n);
  }
  for (double& v : sum) v = std::pow(v, n);
  return sum;
}

Instrument::Instrument(const tools::VirtualPrinter& printer, uint64_t seed)
    : noise_(printer.noise), random_(seed) {}

Lab Instrument::Read(const Xyz& xyz) {
  Lab lab = XyzToLab(xyz);
  // The draws are made whatever the noise, so that the same seed gives
  // the same sequence for any amount of it.
  for (double& v : lab) v += noise_ * normal_(random_);
  lab[0] = std::clamp(lab[0], 0.0, 100.0);
  return lab;
}

}  // namespace cmht::measure
