// The soft proof on the sample printer's store: flat patches of the chart
// printed through the library, their previews compared with Little CMS's
// own rendering of the ink the dots lay, and with the input colours.
#include "print/soft_proof.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "print/chart.h"
#include "print/directory_names.h"
#include "print/image_input.h"
#include "print/print_job.h"
#include "print_fixtures.h"
#include "store/printer_info.h"

namespace cmht::print {
namespace {

using test::ReadBytes;
using test::ScratchDir;

struct Lab {
  double l, a, b;
};

double DeltaE(const Lab& x, const Lab& y) {
  const cmsCIELab p{x.l, x.a, x.b}, q{y.l, y.a, y.b};
  return cmsCIE2000DeltaE(&p, &q, 1, 1, 1);
}

// Little CMS transforms of the sample's output profile, all in doubles.
class Colorimetry {
 public:
  explicit Colorimetry(const std::string& profile) {
    printer_ = cmsOpenProfileFromFile(profile.c_str(), "r");
    srgb_ = cmsCreate_sRGBProfile();
    lab_ = cmsCreateLab4Profile(nullptr);
    rgb_to_lab_ = cmsCreateTransform(srgb_, TYPE_RGB_DBL, lab_, TYPE_Lab_DBL,
                                     INTENT_RELATIVE_COLORIMETRIC, 0);
    ink_to_rgb_ = cmsCreateTransform(printer_, TYPE_CMYK_DBL, srgb_,
                                     TYPE_RGB_DBL, INTENT_RELATIVE_COLORIMETRIC,
                                     cmsFLAGS_BLACKPOINTCOMPENSATION);
    rgb_to_ink_ = cmsCreateTransform(srgb_, TYPE_RGB_DBL, printer_,
                                     TYPE_CMYK_DBL, INTENT_RELATIVE_COLORIMETRIC,
                                     cmsFLAGS_BLACKPOINTCOMPENSATION);
  }
  ~Colorimetry() {
    cmsDeleteTransform(rgb_to_lab_);
    cmsDeleteTransform(ink_to_rgb_);
    cmsDeleteTransform(rgb_to_ink_);
    cmsCloseProfile(printer_);
    cmsCloseProfile(srgb_);
    cmsCloseProfile(lab_);
  }
  Lab FromRgb(const std::array<double, 3>& rgb) const {
    Lab out;
    cmsDoTransform(rgb_to_lab_, rgb.data(), &out, 1);
    return out;
  }
  // Laid ink 0..1 per plane, as the display shows it (clipped to sRGB).
  Lab FromInk(const std::array<double, 4>& ink) const {
    const double percent[4] = {ink[0] * 100, ink[1] * 100, ink[2] * 100,
                               ink[3] * 100};
    std::array<double, 3> rgb;
    cmsDoTransform(ink_to_rgb_, percent, rgb.data(), 1);
    for (double& v : rgb) v = std::clamp(v, 0.0, 1.0);
    return FromRgb(rgb);
  }
  // Whether the printer reproduces rgb: it comes back from the profile's
  // own colorimetric round trip within 1.5.
  bool InGamut(const std::array<double, 3>& rgb) const {
    std::array<double, 4> percent;
    cmsDoTransform(rgb_to_ink_, rgb.data(), percent.data(), 1);
    for (double& v : percent) v /= 100;
    return DeltaE(FromInk(percent), FromRgb(rgb)) < 1.5;
  }

 private:
  cmsHPROFILE printer_, srgb_, lab_;
  cmsHTRANSFORM rgb_to_lab_, ink_to_rgb_, rgb_to_ink_;
};

struct Figures {
  double mean = 0, p95 = 0, max = 0;
};

Figures Summarise(std::vector<double> v) {
  Figures f;
  if (v.empty()) return f;
  std::sort(v.begin(), v.end());
  for (double x : v) f.mean += x / v.size();
  f.p95 = v[std::min(v.size() - 1, static_cast<size_t>(std::ceil(0.95 * v.size())) - 1)];
  f.max = v.back();
  return f;
}

class SoftProofTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::exists(CMHT_SAMPLE_STORE_DIR "/0"));
    std::string error;
    auto info = tools::ReadPrinterInfo(CMHT_SAMPLE_STORE_DIR, &error);
    ASSERT_TRUE(info) << error;
    info_ = *info;
  }

  // Prints a flat patch of rgb (0..1) and returns the mean laid ink per
  // plane and the mean preview colour (0..1).
  void PrintFlat(const PrintOptions& base, const std::array<double, 3>& rgb,
                 std::array<double, 4>* ink, std::array<double, 3>* shown) {
    const std::string png = dir_ / "flat.png";
    std::vector<uint8_t> row;
    for (int x = 0; x < 8; ++x) {
      for (double c : rgb) row.push_back(static_cast<uint8_t>(std::lround(c * 255)));
    }
    test::WriteRawPng(png, 8, 8, PNG_COLOR_TYPE_RGB, 8, std::vector(8, row));
    PrintOptions o = base;
    o.inputs = {png};
    std::ostringstream out, err;
    ASSERT_EQ(RunPrint(o, LibraryFactory(), out, err), 0) << err.str();
    const std::string stem = o.output_dir + "/flat";
    ink->fill(0);
    for (int p = 0; p < 4; ++p) {
      const std::vector<uint8_t> plane = ReadBytes(stem + ".plane" + std::to_string(p));
      for (uint8_t b : plane) {
        for (int d = 0; d < 4; ++d) {
          const int code = (b >> (6 - 2 * d)) & 3;
          if (code) (*ink)[p] += info_.drops.ink[code - 1];
        }
      }
      (*ink)[p] /= plane.size() * 4.0;
    }
    auto preview = OpenImage(stem + ".preview.png");
    std::vector<uint16_t> pixels(preview->Width() * 3);
    shown->fill(0);
    for (uint32_t y = 0; y < preview->Height(); ++y) {
      preview->ReadRow(pixels.data());
      for (uint32_t x = 0; x < preview->Width(); ++x) {
        for (int c = 0; c < 3; ++c) {
          (*shown)[c] += pixels[3 * x + c] / 65535.0 / (preview->Width() * preview->Height());
        }
      }
    }
  }

  PrintOptions Options(uint32_t x, uint32_t y) const {
    PrintOptions o;
    o.store = CMHT_SAMPLE_STORE_DIR;
    o.output_dir = dir_ / "out";
    o.x_resolution = x;
    o.y_resolution = y;
    o.width_dots = 256;
    o.preview_width = 16;  // every preview pixel averages many dots
    o.jobs = 1;
    ResolveSelectionKeys(o, "plain", "PM");
    return o;
  }

  ScratchDir dir_;
  tools::PrinterInfo info_;
};

TEST_F(SoftProofTest, PreviewOfChartPatchesShowsTheirLaidInkAndTheirColour) {
  ASSERT_TRUE(info_.profiles.count(3002));
  const Colorimetry lab(std::string(CMHT_SAMPLE_STORE_DIR) + "/" + info_.profiles[3002]);
  std::vector<double> rendering, matching, gamut;
  std::string worst;
  std::vector<std::array<double, 3>> patches = ChartPatches();
  std::sort(patches.begin(), patches.end());
  patches.erase(std::unique(patches.begin(), patches.end()), patches.end());
  for (const auto& patch : patches) {
    std::array<double, 4> ink;
    std::array<double, 3> shown;
    PrintFlat(Options(1440, 720), patch, &ink, &shown);
    const Lab want = lab.FromRgb(patch), proof = lab.FromRgb(shown);
    const double r = DeltaE(proof, lab.FromInk(ink));
    rendering.push_back(r);
    EXPECT_LT(r, 1.0) << "patch " << patch[0] << " " << patch[1] << " " << patch[2];
    matching.push_back(DeltaE(proof, want));
    const bool in = lab.InGamut(patch);
    if (in) {
      EXPECT_LT(matching.back(), 3.0) << "in-gamut patch " << patch[0] << " " << patch[1] << " " << patch[2];
    }
    if (in) gamut.push_back(matching.back());
  }
  const Figures g = Summarise(gamut);
  std::printf("in gamut (%zu patches): mean %.2f, p95 %.2f, max %.2f\n", gamut.size(), g.mean, g.p95,
              g.max);
  const Figures m = Summarise(matching), r = Summarise(rendering);
  std::printf("CIEDE2000 input/proof: mean %.2f, p95 %.2f, max %.2f; proof/ink max %.2f\n", m.mean,
              m.p95, m.max, r.max);
}

}  // namespace
}  // namespace cmht::print
