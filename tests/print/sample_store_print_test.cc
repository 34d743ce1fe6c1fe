// cmht print end to end on the sample printer's store that the build makes:
// both negotiations and every engine through the real library.
#include <cups/raster.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "print/directory_names.h"
#include "print/print_job.h"
#include "print/store_entries.h"
#include "print_fixtures.h"

namespace cmht::print {
namespace {

using test::ReadBytes;
using test::ScratchDir;

struct Entry {
  bool colour;
  uint32_t x, y, mode;
  const char* cls = "PM";
  uint32_t colour_mode = 0;
  const char* group = "plain";
};

// Entries of the sample store's directory that reach every engine (and the
// hue and density corrections): the selection keys that choose each.
const Entry kEntries[] = {
    {true, 360, 360, 2},
    {true, 720, 360, 2},
    {true, 1440, 720, 2},
    {true, 2880, 1440, 2},
    {true, 180, 180, 18, "PL", 3},
    {true, 720, 720, 2, "PM", 4},             // vivid: hue correction
    {true, 720, 720, 2, "PM", 0, "density"},  // density correction
    {false, 180, 180, 18, "PL"},
    {false, 360, 360, 2},
    {false, 360, 720, 2},
    {false, 720, 360, 2},
    {false, 1440, 360, 2},
    {false, 1440, 720, 2},
    {false, 2880, 1440, 2},
    {false, 720, 720, 1},
    {false, 720, 360, 1},
    {false, 720, 360, 2, "PM", 0, "density"},
};

class SampleStorePrintTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::exists(CMHT_SAMPLE_STORE_DIR "/0"))
        << "the build makes the sample store before this test";
  }

  PrintOptions Options(const Entry& e, uint32_t width = 96) const {
    PrintOptions o;
    o.store = CMHT_SAMPLE_STORE_DIR;
    o.output_dir = dir_ / "out";
    o.colour = e.colour;
    o.x_resolution = e.x;
    o.y_resolution = e.y;
    o.halftone_mode = e.mode;
    o.width_dots = width;
    o.preview_width = 64;
    o.jobs = 1;
    o.colour_mode = e.colour_mode;
    ResolveSelectionKeys(o, e.group, e.cls);
    return o;
  }

  int Run(const PrintOptions& o, std::string* log) const {
    std::ostringstream out, err;
    const int status = RunPrint(o, LibraryFactory(), out, err);
    *log = out.str() + err.str();
    return status;
  }

  std::string Flat(const std::string& name, uint8_t level, uint32_t w = 24,
                   uint32_t h = 24) const {
    const std::string path = dir_ / (name + ".png");
    std::vector<std::vector<uint8_t>> rows(h,
                                           std::vector<uint8_t>(w * 3, level));
    test::WriteRawPng(path, w, h, PNG_COLOR_TYPE_RGB, 8, rows);
    return path;
  }

  ScratchDir dir_;
};

// Per page: the share of dot positions with a dot in any plane, and the
// ink laid (small, middle, large drops as 1, 2, 3), summed over planes.
struct Ink {
  double covered = 0, amount = 0;
};

Ink PageInk(const std::string& stem, int planes, int bits) {
  std::vector<std::vector<uint8_t>> p;
  for (int i = 0; i < planes; ++i)
    p.push_back(ReadBytes(stem + ".plane" + std::to_string(i)));
  Ink ink;
  if (p[0].empty()) return {-1, -1};
  const int per = 8 / bits;
  for (size_t b = 0; b < p[0].size(); ++b) {
    for (int d = 0; d < per; ++d) {
      bool any = false;
      for (int i = 0; i < planes; ++i) {
        const int code = (p[i][b] >> (8 - bits * (d + 1))) & ((1 << bits) - 1);
        any |= code != 0;
        ink.amount += bits == 1 ? 3 * code : code;
      }
      ink.covered += any;
    }
  }
  const double dots = double(p[0].size()) * per;
  ink.covered /= dots;
  ink.amount /= dots;
  return ink;
}

TEST_F(SampleStorePrintTest,
       EveryEngineGivesNoDotsForWhiteAndFullCoverageForBlack) {
  const std::string white = Flat("white", 255), black = Flat("black", 0);
  for (const Entry& e : kEntries) {
    SCOPED_TRACE(testing::Message()
                 << (e.colour ? "colour " : "mono ") << e.x << "x" << e.y
                 << " mode " << e.mode << " " << e.group << " " << e.cls);
    PrintOptions o = Options(e);
    o.inputs = {white, black};
    std::string log;
    EXPECT_EQ(Run(o, &log), 0) << log;
    const int planes = e.colour ? 4 : 1;
    const int bits = !e.colour && e.mode != 2 && e.mode != 18 ? 1 : 2;
    EXPECT_EQ(PageInk(dir_ / "out/white", planes, bits).covered, 0.0) << log;
    // ToneEngineQuad counts every dot twice: it fills half the cells at most.
    const bool quad = !e.colour && e.x == 4 * e.y;
    EXPECT_GT(PageInk(dir_ / "out/black", planes, bits).covered,
              quad ? 0.49 : 0.97)
        << log;
  }
}

// --list names the engine of each entry; these are the entries whose
// resolution and halftone mode leave the library one engine to choose.
TEST_F(SampleStorePrintTest, ListNamesTheEngineOfEachEntry) {
  std::ostringstream out;
  ListStore(CMHT_SAMPLE_STORE_DIR, out);
  const std::string list = out.str();
  EXPECT_NE(list.find("halftone mode            engine "), std::string::npos)
      << list;
  const std::pair<const char*, const char*> kLines[] = {
      {"360x360    colour         PM     plain        0  2: 3 drop sizes",
       "ColourEngineSquare"},
      {"720x360    colour         PM     plain        0  2: 3 drop sizes",
       "ColourEngineDouble"},
      {"180x180    colour draft", "ColourEngine180"},
      {"360x720    mono", "JitterEngineTall"},
      {"1440x360   mono", "ToneEngineQuad"},
      {"720x720    mono           PM     plain        0  1: 1 bit",
       "BinaryEngine "},
      {"720x360    mono           PM     plain        0  1: 1 bit",
       "BinaryEngineDouble"},
  };
  for (const auto& [entry, engine] : kLines) {
    const size_t at = list.find(entry);
    ASSERT_NE(at, std::string::npos) << entry << "\n" << list;
    const std::string line = list.substr(at, list.find('\n', at) - at);
    EXPECT_NE(line.find(engine), std::string::npos) << line;
  }
}

TEST_F(SampleStorePrintTest, ParametersNoEntryFitsAreNamed) {
  Entry e = kEntries[0];
  e.mode = 7;
  PrintOptions o = Options(e);
  o.inputs = {Flat("white", 255)};
  std::string log;
  EXPECT_EQ(Run(o, &log), 1);
  // What was asked, then the entries that come nearest, with the options
  // that choose them: those at the asked resolution first.
  EXPECT_NE(
      log.find(
          "no entry of the colour directory fits colour, colour mode 0, 360 x "
          "360 "
          "dpi, halftone mode 7, class 100, group 1, media 0; the nearest "
          "entries:\n"
          "  -r 360x360 --halftone-mode 2   (entry 1: colour colour, class PM, "
          "group plain)\n"
          "  --mono -r 360x360 --halftone-mode 2   (entry 10:"),
      std::string::npos)
      << log;
  EXPECT_FALSE(std::filesystem::exists(dir_ / "out/white.json"));
}

// The driver's adjustments reach the table: more brightness lays less ink,
// and a calibration record runs the calibration chain to its end.
TEST_F(SampleStorePrintTest, AdjustmentsAndCalibrationChangeTheInk) {
  const std::string mid = Flat("mid", 128, 32, 32);
  const std::string cal = dir_ / "cal.bin";
  // "CW:", key 1, one value per ink, the end marker.
  test::WriteBytes(cal, {'C', 'W', ':', 1, 65, 65, 65, 65, 0xFE, 0xFF});
  PrintOptions o = Options(kEntries[0], 128);
  o.inputs = {mid};
  std::string log;
  ASSERT_EQ(Run(o, &log), 0) << log;
  const Ink plain = PageInk(dir_ / "out/mid", 4, 2);
  o.output_dir = dir_ / "bright";
  o.brightness = 40;
  ASSERT_EQ(Run(o, &log), 0) << log;
  EXPECT_LT(PageInk(dir_ / "bright/mid", 4, 2).amount, plain.amount - 0.1)
      << log;
  o.brightness = 0;
  o.output_dir = dir_ / "cal";
  o.calibration_file = cal;
  ASSERT_EQ(Run(o, &log), 0) << log;
  EXPECT_GT(std::abs(PageInk(dir_ / "cal/mid", 4, 2).amount - plain.amount),
            0.1)
      << log;
  const std::vector<uint8_t> json = ReadBytes(dir_ / "cal/mid.json");
  EXPECT_NE(std::string(json.begin(), json.end()).find(cal), std::string::npos);
}

TEST_F(SampleStorePrintTest, InkRisesAlongAGrayRamp) {
  for (const Entry& e : {kEntries[0], kEntries[5]}) {
    SCOPED_TRACE(e.colour ? "colour" : "mono");
    PrintOptions o = Options(e, 128);
    for (int i = 0; i <= 16; ++i) {
      o.inputs.push_back(Flat("level" + std::to_string(i),
                              static_cast<uint8_t>(255 - i * 255 / 16), 16,
                              16));
    }
    std::string log;
    ASSERT_EQ(Run(o, &log), 0) << log;
    double previous = 0;
    for (int i = 0; i <= 16; ++i) {
      const double amount =
          PageInk(dir_ / ("out/level" + std::to_string(i)), e.colour ? 4 : 1, 2)
              .amount;
      // Monotone within a tolerance for the dither's noise on small pages.
      EXPECT_GE(amount, previous - 0.03) << "level " << i << "\n" << log;
      previous = std::max(previous, amount);
    }
    EXPECT_GT(previous, 0.5);
  }
}

// A tone-table engine starts every Halftone call without the error carried
// along the row, so a light flat halftoned in bands of 2048 dots leaves the
// band's first column empty; whole rows, the default, leave no seam.
TEST_F(SampleStorePrintTest, WholeRowsLeaveNoBandSeam) {
  constexpr uint32_t kW = 2600;
  const Entry& e = kEntries[10];  // mono 720 x 360: ToneEngineDouble
  PrintOptions o = Options(e, kW);
  o.inputs = {Flat("light", 239, kW, 400)};
  auto dots_in_column = [&](const std::string& dir, uint32_t col) {
    const std::vector<uint8_t> p = ReadBytes(dir + "/light.plane0");
    const size_t row_bytes = kW / 4;
    int n = 0;
    for (size_t r = 0; r * row_bytes < p.size(); ++r) {
      n += ((p[r * row_bytes + col / 4] >> (6 - 2 * (col % 4))) & 3) != 0;
    }
    return n;
  };
  std::string log;
  o.output_dir = dir_ / "rows";
  ASSERT_EQ(Run(o, &log), 0) << log;
  o.output_dir = dir_ / "bands";
  o.band_dots = 2048;
  ASSERT_EQ(Run(o, &log), 0) << log;
  EXPECT_EQ(dots_in_column(dir_ / "bands", 2048), 0);
  // About six dots per column over the 200 rows; none would be a seam.
  EXPECT_GE(dots_in_column(dir_ / "rows", 2048), 2);
  EXPECT_GE(dots_in_column(dir_ / "bands", 2047) +
                dots_in_column(dir_ / "bands", 2049),
            2);
}

TEST_F(SampleStorePrintTest, ManyJobsGiveTheSameBytesAsOne) {
  PrintOptions o = Options(kEntries[2], 300);
  o.chart = true;
  o.inputs = {Flat("mid", 128), Flat("light", 200)};
  std::string log;
  o.output_dir = dir_ / "one";
  ASSERT_EQ(Run(o, &log), 0) << log;
  o.output_dir = dir_ / "four";
  o.jobs = 4;
  ASSERT_EQ(Run(o, &log), 0) << log;
  for (const char* stem : {"chart", "mid", "light"}) {
    for (int p = 0; p < 4; ++p) {
      const std::string n =
          std::string("/") + stem + ".plane" + std::to_string(p);
      SCOPED_TRACE(n);
      const auto a = ReadBytes(dir_ / "one" + n);
      ASSERT_FALSE(a.empty());
      EXPECT_TRUE(a == ReadBytes(dir_ / "four" + n));
    }
  }
}

// The same picture stored as 16-bit, gray, palette or with an opaque alpha
// channel prints the same dots as its 8-bit RGB form, and a CUPS raster
// page of it the same planes; through both negotiations and a colour and a
// monochrome engine.
TEST_F(SampleStorePrintTest, StoredFormsAndRasterPagesPrintTheSameDots) {
  constexpr uint32_t kW = 40, kH = 30;
  auto level = [](uint32_t x, uint32_t y) {
    return static_cast<uint8_t>((x * 6 + y * 3) % 256);
  };
  std::vector<std::vector<uint8_t>> rgb(kH), rgb16(kH), gray(kH), rgba(kH),
      pal(kH);
  std::vector<uint8_t> palette, raster_rows;
  for (uint32_t y = 0; y < kH; ++y) {
    for (uint32_t x = 0; x < kW; ++x) {
      const uint8_t v = level(x, y);
      for (int c = 0; c < 3; ++c) {
        rgb[y].push_back(v);
        rgb16[y].insert(rgb16[y].end(), {v, v});
        rgba[y].push_back(v);
        raster_rows.push_back(v);
      }
      rgba[y].push_back(255);
      gray[y].push_back(v);
      pal[y].push_back(v);  // palette entry v is gray v
    }
  }
  for (int i = 0; i < 256; ++i)
    palette.insert(palette.end(), {uint8_t(i), uint8_t(i), uint8_t(i)});
  test::WriteRawPng(dir_ / "rgb.png", kW, kH, PNG_COLOR_TYPE_RGB, 8, rgb);
  test::WriteRawPng(dir_ / "rgb16.png", kW, kH, PNG_COLOR_TYPE_RGB, 16, rgb16);
  test::WriteRawPng(dir_ / "gray.png", kW, kH, PNG_COLOR_TYPE_GRAY, 8, gray);
  test::WriteRawPng(dir_ / "rgba.png", kW, kH, PNG_COLOR_TYPE_RGBA, 8, rgba);
  test::WriteRawPng(dir_ / "pal.png", kW, kH, PNG_COLOR_TYPE_PALETTE, 8, pal,
                    palette);
  {
    const int fd =
        open((dir_ / "page.ras").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    cups_raster_t* r = cupsRasterOpen(fd, CUPS_RASTER_WRITE);
    cups_page_header2_t h{};
    h.cupsWidth = kW;
    h.cupsHeight = kH;
    h.cupsBitsPerColor = 8;
    h.cupsBitsPerPixel = 24;
    h.cupsBytesPerLine = kW * 3;
    h.cupsColorOrder = CUPS_ORDER_CHUNKED;
    h.cupsColorSpace = CUPS_CSPACE_SRGB;
    h.HWResolution[0] = h.HWResolution[1] = 72;
    ASSERT_TRUE(cupsRasterWriteHeader2(r, &h));
    ASSERT_EQ(cupsRasterWritePixels(r, raster_rows.data(), kW * 3 * kH),
              kW * 3 * kH);
    cupsRasterClose(r);
    close(fd);
  }
  for (const Entry& e : {kEntries[0], kEntries[8]}) {
    SCOPED_TRACE(e.colour ? "colour" : "mono");
    PrintOptions o = Options(e, 200);
    o.inputs = {dir_ / "rgb.png",  dir_ / "rgb16.png", dir_ / "gray.png",
                dir_ / "rgba.png", dir_ / "pal.png",   dir_ / "page.ras"};
    o.jobs = 3;
    std::string log;
    ASSERT_EQ(Run(o, &log), 0) << log;
    for (const char* stem : {"rgb16", "gray", "rgba", "pal", "page-p1"}) {
      for (int p = 0; p < (e.colour ? 4 : 1); ++p) {
        const std::string plane = ".plane" + std::to_string(p);
        SCOPED_TRACE(stem + plane);
        const std::vector<uint8_t> want = ReadBytes(dir_ / ("out/rgb" + plane));
        ASSERT_FALSE(want.empty());
        EXPECT_TRUE(ReadBytes(dir_ / ("out/" + std::string(stem) + plane)) ==
                    want);
      }
    }
  }
}

// The filter program on a raster stream through the sample store: pages on
// standard output, PAGE: lines on standard error.
TEST_F(SampleStorePrintTest, FilterProgramPrintsAQueuedJob) {
  {
    const int fd =
        open((dir_ / "job.ras").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    cups_raster_t* r = cupsRasterOpen(fd, CUPS_RASTER_WRITE);
    cups_page_header2_t h{};
    h.cupsWidth = 64;
    h.cupsHeight = 16;
    h.cupsBitsPerColor = 8;
    h.cupsBitsPerPixel = 24;
    h.cupsBytesPerLine = 64 * 3;
    h.cupsColorOrder = CUPS_ORDER_CHUNKED;
    h.cupsColorSpace = CUPS_CSPACE_SRGB;
    h.HWResolution[0] = h.HWResolution[1] = 360;
    std::vector<uint8_t> line(64 * 3, 90);
    for (int page = 0; page < 2; ++page) {
      ASSERT_TRUE(cupsRasterWriteHeader2(r, &h));
      for (int y = 0; y < 16; ++y)
        cupsRasterWritePixels(r, line.data(), 64 * 3);
    }
    cupsRasterClose(r);
    close(fd);
  }
  const std::string cmd = std::string("CMHT_STORE=") + CMHT_SAMPLE_STORE_DIR +
                          " " + CMHT_RASTERTOCMHT + " 9 user title 1 '' < " +
                          (dir_ / "job.ras") + " > " + (dir_ / "out.bin") +
                          " 2> " + (dir_ / "err.txt");
  const int status = std::system(cmd.c_str());
  const std::vector<uint8_t> err = ReadBytes(dir_ / "err.txt");
  const std::string log(err.begin(), err.end());
  ASSERT_EQ(status, 0) << log;
  EXPECT_NE(log.find("PAGE: 1 1"), std::string::npos) << log;
  EXPECT_NE(log.find("PAGE: 2 1"), std::string::npos) << log;
  const std::vector<uint8_t> out = ReadBytes(dir_ / "out.bin");
  const std::string text(out.begin(), out.end());
  EXPECT_EQ(text.rfind("cmht-page ", 0), 0u);
  // Two pages of 64 x 16 dots: header, sidecar and four planes of 16 rows
  // of 16 bytes each.
  const size_t second = text.find("cmht-page ", 1);
  ASSERT_NE(second, std::string::npos);
  const size_t json1 = std::stoul(text.substr(10));
  EXPECT_EQ(second, text.find('\n') + 1 + json1 + 4 * 16 * 16);
}

}  // namespace
}  // namespace cmht::print
