// The virtual printer's known answers: bare paper, each solid, a half-tone
// patch grown by its dot gain, and the instrument's seeded noise.
#include "measure/printer_model.h"

#include <gtest/gtest.h>

#include <cmath>

namespace cmht::measure {
namespace {

double DeltaE(const Lab& a, const Lab& b) {
  return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}

tools::VirtualPrinter Printer() {
  tools::VirtualPrinter v;
  v.paper = {94, 0.5, -3};
  v.solids = {{{57, -33, -47}, {49, 72, -1}, {88, -3, 86}, {17, 0.5, 0.5}}};
  v.overprints[3] = {27, 19, -43};  // cyan + magenta
  v.dotGain = {0.16, 0.14, 0.12, 0.18};
  v.yuleNielsen = 1.7;
  return v;
}

TEST(PrinterModelTest, PaperSolidsAndGivenOverprintsComeBackAsGiven) {
  const tools::VirtualPrinter v = Printer();
  const PrinterModel m(v);
  EXPECT_LT(DeltaE(XyzToLab(m.Colour({0, 0, 0, 0})), v.paper), 1e-9);
  for (int ink = 0; ink < 4; ++ink) {
    std::array<double, 4> shares{};
    shares[ink] = 1;
    EXPECT_LT(DeltaE(XyzToLab(m.Colour(shares)), v.solids[ink]), 1e-9) << ink;
  }
  EXPECT_LT(DeltaE(XyzToLab(m.Colour({1, 1, 0, 0})), v.overprints.at(3)), 1e-9);
  // Overprints not given are darker than each of their inks, and the
  // surface keeps the darkest from black beyond ink.
  const double all = XyzToLab(m.Colour({1, 1, 1, 1}))[0];
  EXPECT_LT(all, v.solids[3][0]);
  EXPECT_GT(all, 5);
}

TEST(PrinterModelTest, HalfCoverageGrowsByTheDotGainInTheYuleNielsenMix) {
  const tools::VirtualPrinter v = Printer();
  const PrinterModel m(v);
  for (int ink = 0; ink < 4; ++ink) {
    EXPECT_DOUBLE_EQ(m.Gained(ink, 0.5), 0.5 + v.dotGain[ink]);
    EXPECT_DOUBLE_EQ(m.Gained(ink, 0), 0);
    EXPECT_DOUBLE_EQ(m.Gained(ink, 1), 1);
    std::array<double, 4> shares{};
    shares[ink] = 0.5;
    const Xyz got = m.Colour(shares);
    const Xyz paper = LabToXyz(v.paper), solid = LabToXyz(v.solids[ink]);
    const double a = 0.5 + v.dotGain[ink], n = v.yuleNielsen;
    for (int t = 0; t < 3; ++t) {
      const double want = std::pow(
          (1 - a) * std::pow(paper[t], 1 / n) + a * std::pow(solid[t], 1 / n),
          n);
      EXPECT_NEAR(got[t], want, 1e-9) << ink << " " << t;
    }
  }
  // With gain the patch is darker than the same share without it.
  tools::VirtualPrinter flat = v;
  flat.dotGain = {0, 0, 0, 0};
  EXPECT_LT(m.Colour({0, 0, 0, 0.5})[1],
            PrinterModel(flat).Colour({0, 0, 0, 0.5})[1]);
}

TEST(PrinterModelTest, NoiseIsSeededAndOfTheGivenSize) {
  tools::VirtualPrinter v = Printer();
  v.noise = 0.5;
  const Xyz grey = LabToXyz({50, 0, 0});
  Instrument a(v, 7), b(v, 7), c(v, 8);
  double sum = 0, sum2 = 0;
  const int n = 2000;
  for (int i = 0; i < n; ++i) {
    const Lab x = a.Read(grey);
    EXPECT_EQ(x, b.Read(grey));
    if (i == 0) {
      EXPECT_NE(x, c.Read(grey));
    }
    sum += x[0] - 50;
    sum2 += (x[0] - 50) * (x[0] - 50);
  }
  EXPECT_NEAR(sum / n, 0, 0.05);
  EXPECT_NEAR(std::sqrt(sum2 / n), 0.5, 0.05);
  v.noise = 0;
  Instrument exact(v, 7);
  EXPECT_LT(DeltaE(exact.Read(grey), {50, 0, 0}), 1e-9);
}

}  // namespace
}  // namespace cmht::measure
