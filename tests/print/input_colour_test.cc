// The input colour stage: what pictures state about their colours reaches
// the conversion, sRGB and untagged pictures pass unchanged, other spaces
// are converted, and unusable profiles are refused with the reason.
#include "print/input_colour.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <cmath>

#include "print/image_input.h"
#include "print_fixtures.h"

namespace cmht::print {
namespace {

using test::ScratchDir;

// A 2 x 1 picture of fixed 16-bit samples that states `colour`.
class TaggedSource final : public RowSource {
 public:
  TaggedSource(int channels, std::vector<uint16_t> row, SourceColour colour)
      : channels_(channels), row_(std::move(row)), colour_(std::move(colour)) {}
  uint32_t Width() const override {
    return static_cast<uint32_t>(row_.size()) / channels_;
  }
  uint32_t Height() const override { return 1; }
  int Channels() const override { return channels_; }
  SourceColour Colour() const override { return colour_; }
  void ReadRow(uint16_t* row) override {
    std::copy(row_.begin(), row_.end(), row);
  }

 private:
  int channels_;
  std::vector<uint16_t> row_;
  SourceColour colour_;
};

std::vector<uint16_t> Converted(RowSource& src,
                                const InputColourSetup& setup = {}) {
  InputColour in(src, setup, "picture");
  std::vector<uint16_t> row(uint64_t{in.Width()} * in.Channels());
  in.ReadRow(row.data());
  return row;
}

// ProPhoto-like wide-gamut RGB: D50 white, gamma 1.8.
std::vector<uint8_t> WideGamutProfile() {
  const cmsCIExyY white = {0.3457, 0.3585, 1};
  const cmsCIExyYTRIPLE primaries = {
      {0.7347, 0.2653, 1}, {0.1596, 0.8404, 1}, {0.0366, 0.0001, 1}};
  cmsToneCurve* g = cmsBuildGamma(nullptr, 1.8);
  cmsToneCurve* curves[3] = {g, g, g};
  cmsHPROFILE p = cmsCreateRGBProfile(&white, &primaries, curves);
  cmsFreeToneCurve(g);
  cmsUInt32Number n = 0;
  cmsSaveProfileToMem(p, nullptr, &n);
  std::vector<uint8_t> bytes(n);
  cmsSaveProfileToMem(p, bytes.data(), &n);
  cmsCloseProfile(p);
  return bytes;
}

TEST(InputColourTest, SrgbAndUntaggedPicturesPassUnchanged) {
  const std::vector<uint16_t> row = {1000, 30000, 65535, 0, 12345, 54321};
  SourceColour srgb_gamma;
  srgb_gamma.gamma = 0.45455;  // how many programs tag sRGB
  SourceColour srgb_chunk;
  srgb_chunk.srgb = true;
  SourceColour device;
  device.space = SourceColour::Space::kDeviceRgb;
  for (const SourceColour& c :
       {SourceColour{}, srgb_gamma, srgb_chunk, device}) {
    TaggedSource src(3, row, c);
    EXPECT_EQ(Converted(src), row);
    InputColour in(src, {}, "picture");
    EXPECT_FALSE(in.Converts()) << in.Description();
  }
}

TEST(InputColourTest, StatedSpacesAreConvertedToSrgb) {
  // Linear gray (gAMA 1.0): half the light is sRGB level 0.7354.
  SourceColour linear;
  linear.gamma = 1.0;
  TaggedSource gray(1, {32768, 65535}, linear);
  const std::vector<uint16_t> g = Converted(gray);
  EXPECT_NEAR(g[0] / 65535.0, 0.7354, 0.002);
  EXPECT_NEAR(g[1], 65535, 2);

  // Adobe RGB shares sRGB's red primary; its pure green lies outside sRGB
  // and clips, with red and blue at 0.
  SourceColour adobe;
  adobe.space = SourceColour::Space::kAdobeRgb;
  TaggedSource a(3, {65535, 0, 0, 0, 65535, 0}, adobe);
  const std::vector<uint16_t> rgb = Converted(a);
  EXPECT_NEAR(rgb[0], 65535, 300);
  EXPECT_LT(rgb[1], 1500);
  EXPECT_LT(rgb[3], 1500);
  EXPECT_NEAR(rgb[4], 65535, 300);
  EXPECT_LT(rgb[5], 1500);

  // CIE L*a*b* raster samples: L* 50, a* = b* = 0 is a mid gray.
  SourceColour lab;
  lab.space = SourceColour::Space::kCieLab;
  const uint16_t mid = 32768, zero = static_cast<uint16_t>(128 * 257);
  TaggedSource l(3, {mid, zero, zero}, lab);
  const std::vector<uint16_t> lrgb = Converted(l);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(lrgb[c] / 257.0, 119, 2) << c;
}

TEST(InputColourTest, EmbeddedProfileOfAPngIsApplied) {
  ScratchDir dir;
  const std::string path = dir / "wide.png";
  const std::vector<uint8_t> icc = WideGamutProfile();
  test::WriteRawPng(path, 1, 1, PNG_COLOR_TYPE_RGB, 8, {{180, 90, 40}}, {},
                    false, [&](png_structp png, png_infop info) {
                      png_set_iCCP(png, info, "wide", 0, icc.data(),
                                   static_cast<png_uint_32>(icc.size()));
                    });
  auto src = OpenImage(path);
  ASSERT_EQ(src->Colour().icc, icc);
  InputColour in(*src, {}, path);
  EXPECT_NE(in.Description().find("embedded profile"), std::string::npos);
  uint16_t row[3];
  in.ReadRow(row);
  // The same colour converted by Little CMS on its own.
  cmsHPROFILE from = cmsOpenProfileFromMem(icc.data(), icc.size());
  cmsHPROFILE to = cmsCreate_sRGBProfile();
  cmsHTRANSFORM t =
      cmsCreateTransform(from, TYPE_RGB_8, to, TYPE_RGB_16, INTENT_PERCEPTUAL,
                         cmsFLAGS_BLACKPOINTCOMPENSATION);
  const uint8_t in8[3] = {180, 90, 40};
  uint16_t want[3];
  cmsDoTransform(t, in8, want, 1);
  cmsDeleteTransform(t);
  cmsCloseProfile(from);
  cmsCloseProfile(to);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(row[c], want[c], 64) << c;
  // A wide-gamut orange is a deeper red in sRGB than its numbers say.
  EXPECT_GT(row[0], 180 * 257);
}

TEST(InputColourTest, UnusableProfilesAreRefusedWithTheReason) {
  std::vector<uint8_t> cut = WideGamutProfile();
  cut.resize(cut.size() / 2);
  SourceColour damaged;
  damaged.icc = cut;
  TaggedSource src(3, {0, 0, 0}, damaged);
  try {
    InputColour in(src, {}, "cut.png");
    FAIL() << "a profile cut in half was taken";
  } catch (const PrintError& e) {
    EXPECT_NE(std::string(e.what()).find("cut.png: the embedded colour "
                                         "profile is damaged"),
              std::string::npos)
        << e.what();
  }
  SourceColour rgb_on_gray;
  rgb_on_gray.icc = WideGamutProfile();
  TaggedSource gray(1, {0}, rgb_on_gray);
  EXPECT_THROW(InputColour(gray, {}, "gray.png"), PrintError);

  InputColourSetup setup;
  try {
    LoadInputProfile(CMHT_DEFAULT_CMYK_PROFILE, &setup);
    FAIL() << "a CMYK profile was taken for input";
  } catch (const PrintError& e) {
    EXPECT_NE(std::string(e.what()).find("CMYK"), std::string::npos)
        << e.what();
  }
}

}  // namespace
}  // namespace cmht::print
