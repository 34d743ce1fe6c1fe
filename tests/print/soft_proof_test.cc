// The soft proof on the sample printer's store: flat patches of the chart
// printed through the library, their previews compared with Little CMS's
// own rendering of the ink the dots lay, and with the input colours.
#include "print/soft_proof.h"

#include <cups/raster.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <lcms2.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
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

// Three doubles in the order L*, a*, b*, because FromRgb hands the address of one to a
// TYPE_Lab_DBL transform that writes them straight in. Adding or reordering fields would break
// that.
struct Lab {
  double l, a, b;
};

// CIEDE2000 with all three weights at 1. Both colours must be relative to the same white, which
// holds as long as they come from FromRgb or FromInk.
double DeltaE(const Lab& x, const Lab& y) {
  const cmsCIELab p{x.l, x.a, x.b}, q{y.l, y.a, y.b};
  return cmsCIE2000DeltaE(&p, &q, 1, 1, 1);
}

// Little CMS transforms of the sample's output profile, all in doubles.
class Colorimetry {
 public:
  // Builds a measuring path and a pair of inverse paths. FromRgb and FromInk both end in
  // rgb_to_lab_, so their results compare directly. The object owns the profiles and transforms
  // until it is destroyed.
  explicit Colorimetry(const std::string& profile) {
    printer_ = cmsOpenProfileFromFile(profile.c_str(), "r");
    srgb_ = cmsCreate_sRGBProfile();
    lab_ = cmsCreateLab4Profile(nullptr);
    rgb_to_lab_ = cmsCreateTransform(srgb_, TYPE_RGB_DBL, lab_, TYPE_Lab_DBL,
                                     INTENT_RELATIVE_COLORIMETRIC, 0);
    // This transform and rgb_to_ink_ share intent and black point compensation. InGamut sends a
    // colour through both, so a setting changed in one alone would show up as a colour difference
    // and put printable colours out of gamut.
    ink_to_rgb_ = cmsCreateTransform(printer_, TYPE_CMYK_DBL, srgb_,
                                     TYPE_RGB_DBL, INTENT_RELATIVE_COLORIMETRIC,
                                     cmsFLAGS_BLACKPOINTCOMPENSATION);
    rgb_to_ink_ = cmsCreateTransform(
        srgb_, TYPE_RGB_DBL, printer_, TYPE_CMYK_DBL,
        INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_BLACKPOINTCOMPENSATION);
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
    // Little CMS takes CMYK doubles as percentages, so a plane with mean ink 0.25 goes in as 25.
    const double percent[4] = {ink[0] * 100, ink[1] * 100, ink[2] * 100,
                               ink[3] * 100};
    std::array<double, 3> rgb;
    cmsDoTransform(ink_to_rgb_, percent, rgb.data(), 1);
    // A transform in doubles can leave 0..1, while the samples of the preview cannot. Clamping
    // before the step to Lab keeps the two comparable for strong inks.
    for (double& v : rgb) v = std::clamp(v, 0.0, 1.0);
    return FromRgb(rgb);
  }
  // Whether the printer reproduces rgb: it comes back from the profile's
  // own colorimetric round trip within 1.5.
  bool InGamut(const std::array<double, 3>& rgb) const {
    std::array<double, 4> percent;
    cmsDoTransform(rgb_to_ink_, rgb.data(), percent.data(), 1);
    // The transform gives percentages and FromInk takes 0..1, multiplying by 100 again itself.
    for (double& v : percent) v /= 100;
    return DeltaE(FromInk(percent), FromRgb(rgb)) < 1.5;
  }

 private:
  cmsHPROFILE printer_, srgb_, lab_;
  cmsHTRANSFORM rgb_to_lab_, ink_to_rgb_, rgb_to_ink_;
};

// Figures for a set of colour differences; all stay zero for an empty set.
struct Figures {
  double mean = 0, p95 = 0, max = 0;
};

// Takes its values by copy because it sorts them; p95 and max are then read by position.
Figures Summarise(std::vector<double> v) {
  Figures f;
  // Without this return, size() - 1 below would wrap round and back() would be undefined. The
  // in-gamut list is empty when no patch passes InGamut.
  if (v.empty()) return f;
  std::sort(v.begin(), v.end());
  for (double x : v) f.mean += x / v.size();
  // The nearest-rank percentile: for 30 values 0.95 * 30 = 28.5, rounded up to rank 29, which is
  // index 28. The min keeps the index on the last value.
  f.p95 = v[std::min(v.size() - 1,
                     static_cast<size_t>(std::ceil(0.95 * v.size())) - 1)];
  f.max = v.back();
  return f;
}

// Each test writes an input into dir_, prints it through RunPrint and reads the planes and the
// preview back from dir_/out. The drop sizes in info_ turn dot codes into ink, and its profile
// names lead to the Colorimetry that judges the result.
class SoftProofTest : public testing::Test {
 protected:
  // A failed assertion here keeps the test body from running, so the tests can use info_ without
  // checking that it was read.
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
    // Each call overwrites the same picture and the same output stem, so a result has to be read
    // before the next patch is printed. Print does that before it returns.
    const std::string png = dir_ / "flat.png";
    test::WriteRawPng(png, 8, 8, PNG_COLOR_TYPE_RGB, 8,
                      std::vector(8, Row(rgb)));
    Print(base, png, "flat", ink, shown);
  }

  // One row of eight equal RGB pixels, 24 bytes, to match the width of 8 its callers state.
  // Components are rounded to the nearest level: 0.45 * 255 = 114.75 becomes 115.
  static std::vector<uint8_t> Row(const std::array<double, 3>& rgb) {
    std::vector<uint8_t> row;
    for (int x = 0; x < 8; ++x) {
      for (double c : rgb)
        row.push_back(static_cast<uint8_t>(std::lround(c * 255)));
    }
    return row;
  }

  // Prints input (its output stem `name`) and reads back as PrintFlat does.
  void Print(const PrintOptions& base, const std::string& input,
             const std::string& name, std::array<double, 4>* ink,
             std::array<double, 3>* shown) {
    PrintOptions o = base;
    o.inputs = {input};
    std::ostringstream out, err;
    // The ASSERT macros need a function returning void, so the results go out through pointers. A
    // failure leaves only this function; the calling test carries on.
    ASSERT_EQ(RunPrint(o, LibraryFactory(), out, err), 0) << err.str();
    const std::string stem = o.output_dir + "/" + name;
    ink->fill(0);
    for (int p = 0; p < 4; ++p) {
      const std::vector<uint8_t> plane =
          ReadBytes(stem + ".plane" + std::to_string(p));
      for (uint8_t b : plane) {
        for (int d = 0; d < 4; ++d) {
          // Four dots to a byte, two bits each, the leftmost in the high bits: 0xB1 holds the
          // codes 2, 3, 0, 1. Code 0 is no dot, and codes 1 to 3 pick entries 0 to 2 of the drop
          // inks.
          const int code = (b >> (6 - 2 * d)) & 3;
          if (code) (*ink)[p] += info_.drops.ink[code - 1];
        }
      }
      (*ink)[p] /= plane.size() * 4.0;
    }
    // OpenImage gives 16-bit samples, hence the division by 65535. The buffer and the indexing
    // count on three channels. Each pixel adds its share of the mean, taken over the sample values
    // as they are read.
    auto preview = OpenImage(stem + ".preview.png");
    std::vector<uint16_t> pixels(preview->Width() * 3);
    shown->fill(0);
    for (uint32_t y = 0; y < preview->Height(); ++y) {
      // Each call delivers the next row, so y only counts the calls.
      preview->ReadRow(pixels.data());
      for (uint32_t x = 0; x < preview->Width(); ++x) {
        for (int c = 0; c < 3; ++c) {
          (*shown)[c] += pixels[3 * x + c] / 65535.0 /
                         (preview->Width() * preview->Height());
        }
      }
    }
  }

  // Base options for the plain group and class PM. A test that changes the modes afterwards
  // resolves the selection keys again, as the gray ramp test does.
  PrintOptions Options(uint32_t x, uint32_t y) const {
    PrintOptions o;
    o.store = CMHT_SAMPLE_STORE_DIR;
    o.output_dir = dir_ / "out";
    o.x_resolution = x;
    o.y_resolution = y;
    // At four dots to a byte 256 dots fill whole bytes, so the mean in Print counts no padding.
    // With 16 preview pixels, each one spans 16 dots across.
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
  // The profile is fixed here, not read from the sidecar, so the comparison means something only
  // while the 1440 x 720 options print through table 3002.
  const Colorimetry lab(std::string(CMHT_SAMPLE_STORE_DIR) + "/" +
                        info_.profiles[3002]);
  std::vector<double> rendering, matching, gamut;
  std::string worst;
  std::vector<std::array<double, 3>> patches = ChartPatches();
  // std::unique drops only neighbouring duplicates, so the patches are sorted first. A repeated
  // patch would cost another print run and count twice in the figures.
  std::sort(patches.begin(), patches.end());
  patches.erase(std::unique(patches.begin(), patches.end()), patches.end());
  for (const auto& patch : patches) {
    std::array<double, 4> ink;
    std::array<double, 3> shown;
    PrintFlat(Options(1440, 720), patch, &ink, &shown);
    const Lab want = lab.FromRgb(patch), proof = lab.FromRgb(shown);
    // Both sides come from the same printed dots, so an error in choosing the inks does not show
    // here; it shows in the comparison with the input colour below.
    const double r = DeltaE(proof, lab.FromInk(ink));
    rendering.push_back(r);
    EXPECT_LT(r, 1.0) << "patch " << patch[0] << " " << patch[1] << " "
                      << patch[2];
    matching.push_back(DeltaE(proof, want));
    const bool in = lab.InGamut(patch);
    if (in) {
      EXPECT_LT(matching.back(), 3.0) << "in-gamut patch " << patch[0] << " "
                                      << patch[1] << " " << patch[2];
    }
    if (in) gamut.push_back(matching.back());
  }
  const Figures g = Summarise(gamut);
  std::printf("in gamut (%zu patches): mean %.2f, p95 %.2f, max %.2f\n",
              gamut.size(), g.mean, g.p95, g.max);
  // These figures include patches out of gamut, whose distance from the input has no limit in this
  // test; they are printed for information.
  const Figures m = Summarise(matching), r = Summarise(rendering);
  std::printf(
      "CIEDE2000 input/proof: mean %.2f, p95 %.2f, max %.2f; proof/ink max "
      "%.2f\n",
      m.mean, m.p95, m.max, r.max);
}

// Every colour entry of the sample, at its resolution and mode, prints a
// neutral gray ramp: a* and b* of the soft proof within 2 at each step, or,
// where the entry prints black on black ink alone, the colour of that ink.
TEST_F(SoftProofTest, EveryColourEntryPrintsANeutralGrayRamp) {
  struct Entry {
    uint32_t x, y, mode;
    const char* cls;
    uint32_t colour_mode;
    const char* group;
  };
  // Three entries share 720 x 720 and mode 2 and differ only in colour mode or group, so those
  // fields are needed to reach each of them.
  const Entry entries[] = {
      {360, 360, 2, "PM", 0, "plain"},  {720, 720, 2, "PM", 4, "plain"},
      {720, 360, 2, "PM", 0, "plain"},  {1440, 720, 2, "PM", 0, "plain"},
      {180, 180, 18, "PL", 3, "plain"}, {720, 720, 2, "PM", 0, "density"},
      {720, 720, 2, "PM", 0, "plain"},  {2880, 1440, 2, "PM", 0, "plain"},
  };
  constexpr int kSteps = 9, kBand = 8;
  const std::string png = dir_ / "ramp.png";
  std::vector<uint8_t> row;
  for (int s = 0; s < kSteps; ++s) {
    // Runs from white down to black: step 0 is 255, step 4 is 1020 / 8 = 127 after truncation,
    // step 8 is 0.
    const uint8_t v =
        static_cast<uint8_t>(255 * (kSteps - 1 - s) / (kSteps - 1));
    for (int x = 0; x < kBand; ++x) row.insert(row.end(), {v, v, v});
  }
  test::WriteRawPng(png, kSteps * kBand, 16, PNG_COLOR_TYPE_RGB, 8,
                    std::vector(16, row));
  for (const Entry& e : entries) {
    SCOPED_TRACE(testing::Message() << e.x << "x" << e.y << " " << e.group
                                    << " mode " << e.colour_mode);
    PrintOptions o = Options(e.x, e.y);
    o.halftone_mode = e.mode;
    o.colour_mode = e.colour_mode;
    // Options resolved the keys for plain and PM before the modes were changed, so they are
    // resolved again for this entry's own group and class.
    ResolveSelectionKeys(o, e.group, e.cls);
    // 576 dots give each step 64, and the 36 preview pixels below give it four, each 16 dots wide.
    o.width_dots = kSteps * 64;
    o.preview_width = kSteps * 4;  // four preview pixels per step
    o.inputs = {png};
    std::ostringstream out, err;
    ASSERT_EQ(RunPrint(o, LibraryFactory(), out, err), 0) << err.str();
    const std::string stem = o.output_dir + "/ramp";
    std::ifstream sidecar(stem + ".json");
    const std::string json{std::istreambuf_iterator<char>(sidecar),
                           std::istreambuf_iterator<char>()};
    // The sidecar names the table this run used, so each entry is judged by its own profile. The
    // searched text is 18 characters long, which is the offset stoul starts from; it stops at the
    // first character that is not a digit.
    const size_t at = json.find("\"colourResource\": ");
    ASSERT_NE(at, std::string::npos);
    const uint32_t table =
        static_cast<uint32_t>(std::stoul(json.substr(at + 18)));
    ASSERT_TRUE(info_.profiles.count(table)) << table;
    const Colorimetry lab(std::string(CMHT_SAMPLE_STORE_DIR) + "/" +
                          info_.profiles[table]);
    auto preview = OpenImage(stem + ".preview.png");
    // The sampling below finds a step by its pixel position, which is right only at exactly four
    // pixels per step.
    ASSERT_EQ(preview->Width(), uint32_t{kSteps * 4});
    // The vector value-initialises its arrays, so the sums start at zero.
    std::vector<std::array<double, 3>> sum(kSteps);
    std::vector<uint16_t> pixels(preview->Width() * 3);
    for (uint32_t y = 0; y < preview->Height(); ++y) {
      preview->ReadRow(pixels.data());
      for (int s = 0; s < kSteps; ++s) {
        // Takes the middle two of a step's four pixels: step 2 covers pixels 8 to 11 and uses 9
        // and 10. Hence the divisor of two per row.
        for (int x = 4 * s + 1; x <= 4 * s + 2;
             ++x) {  // away from the steps' edges
          for (int c = 0; c < 3; ++c)
            sum[s][c] += pixels[3 * x + c] / 65535.0 / (2 * preview->Height());
        }
      }
    }
    const Lab black_ink = lab.FromInk({0, 0, 0, 1});
    for (int s = 0; s < kSteps; ++s) {
      const Lab l = lab.FromRgb(sum[s]);
      const bool neutral = std::fabs(l.a) < 2 && std::fabs(l.b) < 2;
      // Only solid black ink is excused from being neutral. A lighter tint of the same ink still
      // has to keep a* and b* within 2.
      const bool black_alone = DeltaE(l, black_ink) < 1;
      EXPECT_TRUE(neutral || black_alone)
          << "table " << table << " step " << s << ": L* " << l.l << " a* "
          << l.a << " b* " << l.b;
    }
  }
}

// A wide-gamut picture (an Adobe RGB raster page, a PNG carrying a
// ProPhoto-like profile) prints as its own colours, not as sRGB numbers.
TEST_F(SoftProofTest, TaggedInputPrintsInItsOwnColours) {
  const Colorimetry lab(std::string(CMHT_SAMPLE_STORE_DIR) + "/" +
                        info_.profiles[3002]);
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  // The wanted colour passes through sRGB and then FromRgb, the same last step as the measured
  // preview. The source profile stays the caller's to close; only the transform is freed here.
  auto expected = [&](cmsHPROFILE from, const std::array<double, 3>& v) {
    cmsHTRANSFORM t = cmsCreateTransform(from, TYPE_RGB_DBL, srgb, TYPE_RGB_DBL,
                                         INTENT_PERCEPTUAL, 0);
    std::array<double, 3> rgb;
    cmsDoTransform(t, v.data(), rgb.data(), 1);
    cmsDeleteTransform(t);
    return lab.FromRgb(rgb);
  };
  const std::array<double, 3> patch = {0.62, 0.45, 0.30};  // a muted brown
  std::array<double, 4> ink;
  std::array<double, 3> shown;

  // Adobe RGB (1998) raster page.
  const cmsCIExyY d65 = {0.3127, 0.3290, 1};
  const cmsCIExyYTRIPLE adobe_primaries = {
      {0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}};
  cmsToneCurve* g = cmsBuildGamma(nullptr, 563.0 / 256);
  // One curve serves all three channels, so it is freed once, through g.
  cmsToneCurve* curves[3] = {g, g, g};
  cmsHPROFILE adobe = cmsCreateRGBProfile(&d65, &adobe_primaries, curves);
  {
    const std::string path = dir_ / "adobe.ras";
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    cups_raster_t* r = cupsRasterOpen(fd, CUPS_RASTER_WRITE);
    cups_page_header2_t h{};
    h.cupsWidth = h.cupsHeight = 8;
    h.cupsBitsPerColor = 8;
    h.cupsBitsPerPixel = 24;
    h.cupsBytesPerLine = 24;
    h.cupsColorOrder = CUPS_ORDER_CHUNKED;
    // This field alone says that the numbers are Adobe RGB; the pixel bytes are the same as those
    // of an sRGB page with this patch.
    h.cupsColorSpace = CUPS_CSPACE_ADOBERGB;
    h.HWResolution[0] = h.HWResolution[1] = 72;
    ASSERT_TRUE(cupsRasterWriteHeader2(r, &h));
    std::vector<uint8_t> rows;
    for (int y = 0; y < 8; ++y) {
      const std::vector<uint8_t> row = Row(patch);
      rows.insert(rows.end(), row.begin(), row.end());
    }
    // Eight rows of 24 bytes, as the header states.
    ASSERT_EQ(cupsRasterWritePixels(r, rows.data(), 192), 192u);
    // Closing the raster stream leaves the descriptor open, so it is closed separately. Both come
    // before Print, which reads the file by its path.
    cupsRasterClose(r);
    close(fd);
    // A raster file can hold several pages, so its output stem carries the page number, here -p1.
    Print(Options(1440, 720), path, "adobe-p1", &ink, &shown);
    const double e = DeltaE(lab.FromRgb(shown), expected(adobe, patch));
    EXPECT_LT(e, 3.0) << "Adobe RGB raster";
    // Printed as sRGB numbers it would be far off.
    EXPECT_GT(DeltaE(lab.FromRgb(patch), expected(adobe, patch)), 4.0);
  }

  // A PNG with an embedded wide-gamut profile.
  const cmsCIExyY d50 = {0.3457, 0.3585, 1};
  const cmsCIExyYTRIPLE wide_primaries = {
      {0.7347, 0.2653, 1}, {0.1596, 0.8404, 1}, {0.0366, 0.0001, 1}};
  cmsToneCurve* g18 = cmsBuildGamma(nullptr, 1.8);
  cmsToneCurve* curves18[3] = {g18, g18, g18};
  cmsHPROFILE wide = cmsCreateRGBProfile(&d50, &wide_primaries, curves18);
  {
    cmsUInt32Number n = 0;
    // The first call, without a buffer, only reports the size; the second fills the buffer of that
    // size.
    cmsSaveProfileToMem(wide, nullptr, &n);
    std::vector<uint8_t> icc(n);
    cmsSaveProfileToMem(wide, icc.data(), &n);
    const std::string path = dir_ / "wide.png";
    // The last argument is a callback that adds the profile to the PNG. It captures icc by
    // reference, so the buffer has to outlive this call.
    test::WriteRawPng(path, 8, 8, PNG_COLOR_TYPE_RGB, 8,
                      std::vector(8, Row(patch)), {}, false,
                      [&](png_structp png, png_infop info) {
                        png_set_iCCP(png, info, "wide", 0, icc.data(), n);
                      });
    Print(Options(1440, 720), path, "wide", &ink, &shown);
    EXPECT_LT(DeltaE(lab.FromRgb(shown), expected(wide, patch)), 3.0)
        << "wide-gamut PNG";
    // The control for the check above: if ignoring the profile gave nearly the same colour,
    // passing the 3.0 limit would prove nothing about it being used.
    EXPECT_GT(DeltaE(lab.FromRgb(patch), expected(wide, patch)), 4.0);
  }
  cmsFreeToneCurve(g);
  cmsFreeToneCurve(g18);
  cmsCloseProfile(adobe);
  cmsCloseProfile(wide);
  cmsCloseProfile(srgb);
}

}  // namespace
}  // namespace cmht::print
