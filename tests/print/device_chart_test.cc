// Device charts through the sample store: ink amounts reach the dots as
// they are, each pixel a block of dots, each plane from its own ink alone.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <array>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "print/directory_names.h"
#include "print/print_job.h"
#include "print_fixtures.h"

namespace cmht::print {
namespace {

using test::ReadBytes;
using test::ScratchDir;

using Cmyk = std::array<uint8_t, 4>;

// A separated (CMYK) TIFF of one column of square patches, side pixels
// each, at dpi.
void WriteCmykTiff(const std::string& path, const std::vector<Cmyk>& patches,
                   uint32_t side, float dpi) {
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  // A fatal assertion in a helper returns from the helper alone, so after a failed open the
  // calling test still runs on, without its chart.
  ASSERT_NE(tif, nullptr);
  const uint32_t h = side * static_cast<uint32_t>(patches.size());
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, side);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 4);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_SEPARATED);
  TIFFSetField(tif, TIFFTAG_INKSET, INKSET_CMYK);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_XRESOLUTION, dpi);
  TIFFSetField(tif, TIFFTAG_YRESOLUTION, dpi);
  TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 1);
  std::vector<uint8_t> row(side * 4);
  // Integer division picks the patch: with side 8, rows 0 to 7 come from patch 0 and row 8 starts
  // patch 1.
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < side; ++x)
      std::copy(patches[y / side].begin(), patches[y / side].end(),
                &row[x * 4]);
    TIFFWriteScanline(tif, row.data(), y, 0);
  }
  // Closing writes out the TIFF directory, so it has to happen before a print job opens the file.
  TIFFClose(tif);
}

// Holds the scratch directory for charts and output, and the options the tests start from.
// GoogleTest builds a new fixture for each test, so no files are shared between them.
class DeviceChartTest : public testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so a store that was not built shows as
  // this message instead of as print errors.
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::exists(CMHT_SAMPLE_STORE_DIR "/0"))
        << "the build makes the sample store before this test";
  }
  // Gives options with no inputs yet; each test adds its own and may override the rest before
  // calling Run.
  PrintOptions Options(uint32_t x, uint32_t y, const std::string& out) const {
    PrintOptions o;
    o.store = CMHT_SAMPLE_STORE_DIR;
    o.output_dir = dir_ / out;
    o.x_resolution = x;
    o.y_resolution = y;
    o.halftone_mode = 2;
    o.device = true;
    o.preview_width = 64;
    o.jobs = 1;
    ResolveSelectionKeys(o, "plain", "PM");
    return o;
  }
  // Returns the print status and joins both streams in log, so a test can search for a message
  // without knowing which stream carried it.
  int Run(const PrintOptions& o, std::string* log) const {
    std::ostringstream out, err;
    const int status = RunPrint(o, DeviceFactory(), out, err);
    *log = out.str() + err.str();
    return status;
  }
  ScratchDir dir_;
};

// Mean ink (small, middle, large as 1/3, 2/3, 1) of each plane over each
// patch of a one-column chart, inner half of the patch only.
void PatchInk(const std::string& stem, uint32_t width, uint32_t patch_rows,
              size_t patches, std::vector<std::array<double, 4>>* ink) {
  std::vector<std::vector<uint8_t>> planes;
  for (int p = 0; p < 4; ++p)
    planes.push_back(ReadBytes(stem + ".plane" + std::to_string(p)));
  // Two bits a dot, rounded up to whole bytes: 32 dots take 8 bytes.
  const uint32_t row_bytes = (width * 2 + 7) / 8;
  ink->assign(patches, {});
  for (size_t i = 0; i < patches; ++i) {
    double n = 0;
    // Skips a quarter of the patch at both ends, so that neighbouring patches do not count. With
    // 32 rows a patch, patch 1 covers rows 32 to 63 and is read from 40 to 55.
    for (uint32_t y = i * patch_rows + patch_rows / 4;
         y < i * patch_rows + 3 * patch_rows / 4; ++y) {
      // n goes up once per dot position, not once per plane, so it divides each plane's sum
      // correctly below.
      for (uint32_t x = width / 4; x < 3 * width / 4; ++x, ++n) {
        for (int p = 0; p < 4; ++p) {
          // The leftmost dot sits in the top bits: x % 4 of 0 shifts by 6, and 3 shifts by 0. The
          // shift binds tighter than the mask, so the code ends up as 0 to 3.
          const int code =
              planes[p][y * row_bytes + x / 4] >> (6 - 2 * (x % 4)) & 3;
          (*ink)[i][p] += code / 3.0;
        }
      }
    }
    for (double& v : (*ink)[i]) v /= n;
  }
}

// In its own plane each ink must rise strictly from step to step, while the other three planes
// stay empty.
TEST_F(DeviceChartTest, EachInkAloneFollowsItsValueOnEveryColourEngine) {
  // One wedge per ink: 0, 64, 128, 192, 255 of that ink alone.
  std::vector<Cmyk> patches;
  for (int ink = 0; ink < 4; ++ink) {
    for (int v : {0, 64, 128, 192, 255}) {
      Cmyk c{};
      c[ink] = static_cast<uint8_t>(v);
      patches.push_back(c);
    }
  }
  const std::string chart = dir_ / "wedges.tif";
  WriteCmykTiff(chart, patches, 8, 90);
  struct Case {
    uint32_t x, y;
  };
  // At 90 dpi a chart pixel becomes 4x4, 8x4 and 2x2 dots in these cases, so the 8 pixel patches
  // are 32, 64 and 16 dots wide.
  for (const Case c : {Case{360, 360}, Case{720, 360}, Case{180, 180}}) {
    SCOPED_TRACE(std::to_string(c.x) + "x" + std::to_string(c.y));
    PrintOptions o = Options(c.x, c.y, "out" + std::to_string(c.x));
    // This case replaces the print mode and the selection that Options has already resolved.
    if (c.x == 180) {
      o.halftone_mode = 18;
      ResolveSelectionKeys(o, "plain", "PL");
      o.colour_mode = 3;
    }
    o.inputs = {chart};
    std::string log;
    ASSERT_EQ(Run(o, &log), 0) << log;
    const std::string stem = o.output_dir + "/wedges";
    const std::vector<uint8_t> text = ReadBytes(stem + ".json");
    const auto j = nlohmann::json::parse(text.begin(), text.end());
    EXPECT_TRUE(j["device"].get<bool>());
    const uint32_t fx = c.x / 90, fy = c.y / 90;
    EXPECT_EQ(j["deviceChart"]["dotsPerPixel"],
              nlohmann::json::array({fx, fy}));
    ASSERT_EQ(j["width"].get<uint32_t>(), 8 * fx);
    ASSERT_EQ(j["height"].get<uint32_t>(), 8 * fy * patches.size());
    std::vector<std::array<double, 4>> ink;
    PatchInk(stem, 8 * fx, 8 * fy, patches.size(), &ink);
    for (int k = 0; k < 4; ++k) {
      SCOPED_TRACE("ink " + std::to_string(k));
      for (int step = 0; step < 5; ++step) {
        // Patches lie ink by ink, five steps each: ink 2 at step 3 is patch 13, the value 192.
        const auto& got = ink[k * 5 + step];
        for (int other = 0; other < 4; ++other) {
          if (other != k) {
            // Compared exactly, since a single stray dot in the measured area would make the mean
            // more than 0.
            EXPECT_EQ(got[other], 0) << "step " << step;
          }
        }
        // Step 0 is bare paper and has no earlier step of the same ink to compare with; for ink 0
        // the index would be -1.
        if (step == 0) {
          EXPECT_EQ(got[k], 0);
        } else {
          EXPECT_GT(got[k], ink[k * 5 + step - 1][k]) << "step " << step;
        }
      }
      // Full ink need not fill every dot with the large size, but the mean has to come close to 1.
      EXPECT_GT(ink[k * 5 + 4][k], 0.9);
    }
  }
}

// Charts a and b share only the last ink, b and c only the first three, so each comparison holds
// one plane's own ink fixed while others change.
TEST_F(DeviceChartTest, EachPlaneDependsOnItsOwnInkOnly) {
  const std::string a = dir_ / "a.tif", b = dir_ / "b.tif", c = dir_ / "c.tif";
  WriteCmykTiff(a, {{0, 0, 0, 128}}, 24, 180);
  WriteCmykTiff(b, {{200, 50, 100, 128}}, 24, 180);
  WriteCmykTiff(c, {{200, 50, 100, 0}}, 24, 180);
  PrintOptions o = Options(720, 360, "out");
  o.inputs = {a, b, c};
  std::string log;
  ASSERT_EQ(Run(o, &log), 0) << log;
  auto plane = [&](const char* stem, int p) {
    return ReadBytes(o.output_dir + "/" + stem + ".plane" + std::to_string(p));
  };
  EXPECT_EQ(plane("a", 3), plane("b", 3));
  for (int p = 0; p < 3; ++p) EXPECT_EQ(plane("b", p), plane("c", p)) << p;
  // Shows that the equal planes above mean something: 128 against 0 in the last ink must change
  // its plane.
  EXPECT_NE(plane("b", 3), plane("c", 3));
}

TEST_F(DeviceChartTest, CalibrationStillActsOnTheChart) {
  const std::string chart = dir_ / "mid.tif";
  WriteCmykTiff(chart, {{128, 128, 128, 128}}, 16, 90);
  const std::string cal = dir_ / "cal.bin";
  test::WriteBytes(cal, {'C', 'W', ':', 1, 65, 65, 65, 65, 0xFE, 0xFF});
  PrintOptions o = Options(360, 360, "plain");
  o.inputs = {chart};
  std::string log;
  ASSERT_EQ(Run(o, &log), 0) << log;
  // The second run differs only in the calibration file and the output directory, so a change in
  // the plane comes from the calibration.
  o.output_dir = dir_ / "cal";
  o.calibration_file = cal;
  ASSERT_EQ(Run(o, &log), 0) << log;
  EXPECT_NE(ReadBytes(dir_ / "plain/mid.plane0"),
            ReadBytes(dir_ / "cal/mid.plane0"));
}

TEST_F(DeviceChartTest, WhatWouldChangeTheValuesIsRefused) {
  const std::string chart = dir_ / "c.tif";
  // At 360 dpi a 100 dpi pixel would need 3.6 dots, which is no whole block. The first case
  // therefore needs no change to be refused.
  WriteCmykTiff(chart, {{10, 20, 30, 40}}, 8, 100);
  const std::string png = dir_ / "p.png";
  // Two RGB pixels of 8 bits make the 6 bytes of each row.
  test::WriteRawPng(png, 2, 2, PNG_COLOR_TYPE_RGB, 8,
                    {std::vector<uint8_t>(6, 9), std::vector<uint8_t>(6, 9)});
  struct Case {
    const char* what;
    std::function<void(PrintOptions&)> change;
    const char* message;
  };
  const Case cases[] = {
      {"scaled", [](PrintOptions&) {}, "does not divide"},
      {"adjusted", [](PrintOptions& o) { o.brightness = 10; },
       "leave out --input-profile"},
      {"mono", [](PrintOptions& o) { o.colour = false; }, "not --mono"},
      {"resized", [](PrintOptions& o) { o.width_dots = 100; },
       "at its own size"},
      {"picture", [&](PrintOptions& o) { o.inputs = {png}; },
       "unreadable TIFF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PrintOptions o = Options(360, 360, c.what);
    o.inputs = {chart};
    // Runs after the chart is set as input, so that the picture case can put the PNG in its place.
    c.change(o);
    std::string log;
    EXPECT_EQ(Run(o, &log), 1);
    // The status is 1 for each refusal, so the message is what tells whether the intended check
    // spoke up. The later cases use the 100 dpi chart too, or the PNG, and must still name their
    // own reason.
    EXPECT_NE(log.find(c.message), std::string::npos) << log;
  }
}

}  // namespace
}  // namespace cmht::print
