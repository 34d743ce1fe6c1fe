#include "print/print_job.h"

#include <cups/raster.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "print/driver_ppd.h"
#include "print/raster_filter.h"
#include "print_fixtures.h"

namespace cmht::print {
namespace {

using test::ReadBytes;
using test::ScratchDir;

struct Picture {
  uint32_t w, h;
  std::vector<uint8_t> rgb;  // w * h * 3
};

Picture MakePicture(uint32_t w, uint32_t h, uint32_t seed) {
  Picture p{w, h, {}};
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      for (uint32_t c = 0; c < 3; ++c) {
        p.rgb.push_back(static_cast<uint8_t>(
            (x * (3 + c) + y * 5 + seed * 71 + c * 40) % 256));
      }
    }
  }
  return p;
}

void SavePng(const std::string& path, const Picture& p) {
  std::vector<std::vector<uint8_t>> rows(p.h);
  for (uint32_t y = 0; y < p.h; ++y) {
    rows[y].assign(p.rgb.begin() + y * p.w * 3,
                   p.rgb.begin() + (y + 1) * p.w * 3);
  }
  test::WriteRawPng(path, p.w, p.h, PNG_COLOR_TYPE_RGB, 8, rows);
}

// Writes the pages as one CUPS raster stream through libcups, 8-bit sRGB at
// 360 dpi (gray pages as 8-bit W when gray is set); edit changes each
// header before it is written.
void SaveRaster(const std::string& path, const std::vector<Picture>& pages,
                bool gray = false, void (*edit)(cups_page_header2_t&) = nullptr,
                int bits = 8) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  cups_raster_t* r = cupsRasterOpen(fd, CUPS_RASTER_WRITE);
  ASSERT_NE(r, nullptr);
  for (const Picture& p : pages) {
    cups_page_header2_t h{};
    h.cupsWidth = p.w;
    h.cupsHeight = p.h;
    const uint32_t channels = gray ? 1 : 3, bytes = bits / 8;
    h.cupsBitsPerColor = bits;
    h.cupsBitsPerPixel = channels * bits;
    h.cupsBytesPerLine = p.w * channels * bytes;
    h.cupsColorOrder = CUPS_ORDER_CHUNKED;
    h.cupsColorSpace = gray ? CUPS_CSPACE_W : CUPS_CSPACE_SRGB;
    h.HWResolution[0] = h.HWResolution[1] = 360;
    h.PageSize[0] = p.w * 72 / 360;
    h.PageSize[1] = p.h * 72 / 360;
    if (edit) edit(h);
    ASSERT_TRUE(cupsRasterWriteHeader2(r, &h));
    // An edited header may state more or fewer bytes than the picture has.
    std::vector<uint8_t> line(std::max<size_t>(h.cupsBytesPerLine, p.w * 3));
    for (uint32_t y = 0; y < p.h; ++y) {
      for (uint32_t x = 0; x < p.w; ++x) {
        for (uint32_t c = 0; c < channels; ++c) {
          const uint8_t v = p.rgb[(y * p.w + x) * 3 + c];
          if (bytes == 2) {
            const uint16_t v16 = static_cast<uint16_t>(v * 257);  // host order
            std::memcpy(&line[(x * channels + c) * 2], &v16, 2);
          } else {
            line[x * channels + c] = v;
          }
        }
      }
      ASSERT_EQ(cupsRasterWritePixels(r, line.data(), h.cupsBytesPerLine),
                h.cupsBytesPerLine);
    }
  }
  cupsRasterClose(r);
  close(fd);
}

PrintOptions Options(const std::string& out) {
  PrintOptions o;
  o.output_dir = out;
  o.x_resolution = o.y_resolution = 360;
  o.width_dots = 150;
  o.preview_width = 64;
  return o;
}

std::string RunJob(const PrintOptions& o, int* status) {
  std::ostringstream out, err;
  *status = RunPrint(o, test::FakeFactory(), out, err);
  return out.str() + err.str();
}

void ExpectSameFiles(const std::string& a, const std::string& b,
                     const std::vector<std::string>& names) {
  for (const std::string& n : names) {
    SCOPED_TRACE(n);
    const std::vector<uint8_t> x = ReadBytes(a + "/" + n),
                               y = ReadBytes(b + "/" + n);
    ASSERT_FALSE(x.empty());
    EXPECT_TRUE(x == y);
  }
}

std::vector<std::string> PlaneNames(const std::string& stem, int planes = 4) {
  std::vector<std::string> v;
  for (int p = 0; p < planes; ++p)
    v.push_back(stem + ".plane" + std::to_string(p));
  return v;
}

// Every file of a page: its planes, sidecar, preview and crop.
std::vector<std::string> PageFiles(const std::string& stem) {
  std::vector<std::string> v = PlaneNames(stem);
  for (const char* suffix : {".json", ".preview.png", ".crop.png"})
    v.push_back(stem + suffix);
  return v;
}

mode_t FileMode(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// -j 1 prints everything on one thread; -j 2 and -j 4 print pages at once,
// each on threads of its own for its stages. Every file is the same.
TEST(PrintJobTest, ManyThreadsGiveTheSameBytesAsOne) {
  ScratchDir dir;
  PrintOptions o = Options("");
  for (uint32_t i = 0; i < 5; ++i) {
    const std::string path = dir / ("in" + std::to_string(i) + ".png");
    SavePng(path, MakePicture(30 + i * 7, 20 + i * 3, i));
    o.inputs.push_back(path);
  }
  // A raster stream: printed as read with one thread, spooled with four.
  SaveRaster(dir / "job.ras", {MakePicture(40, 30, 7), MakePicture(33, 20, 8),
                               MakePicture(50, 10, 9)});
  o.inputs.push_back(dir / "job.ras");
  o.chart = true;
  std::vector<std::string> names;
  for (const std::string stem : {"in0", "in1", "in2", "in3", "in4", "chart",
                                 "job-p1", "job-p2", "job-p3"}) {
    for (const std::string& n : PageFiles(stem)) names.push_back(n);
  }
  std::string one;
  for (int jobs : {1, 2, 4}) {
    SCOPED_TRACE("-j " + std::to_string(jobs));
    o.output_dir = dir / ("j" + std::to_string(jobs));
    o.jobs = jobs;
    int status = 0;
    const std::string text = RunJob(o, &status);
    ASSERT_EQ(status, 0) << text;
    EXPECT_NE(text.find("9 pages printed, 0 failed"), std::string::npos)
        << text;
    if (jobs == 1) {
      one = text;
    } else {
      ExpectSameFiles(dir / "j1", o.output_dir, names);
    }
  }
  // The figures lines come in input order, the chart first.
  EXPECT_EQ(one.find("chart:"), 0u) << one;
  EXPECT_LT(one.find("in3.png:"), one.find("in4.png:"));
  EXPECT_LT(one.find("in4.png:"), one.find("job.ras page 3:"));
}

// --chart=ramps,photo,A6: a page each, named for the page, printed at the
// size of the sheet named (A6 at 72 dpi: 297.6 x 419.5 dots).
TEST(PrintJobTest, ChartPagesPrintAtTheirSheetsSize) {
  ScratchDir dir;
  PrintOptions o = Options(dir / "out");
  o.x_resolution = o.y_resolution = 72;
  o.width_dots = 0;
  o.chart = true;
  o.chart_pages = {ChartPage::kRamps, ChartPage::kPhoto};
  o.chart_size = PageSize{105, 148};
  int status = 0;
  const std::string log = RunJob(o, &status);
  ASSERT_EQ(status, 0) << log;
  EXPECT_NE(log.find("chart ramps: 298 x 419 dots"), std::string::npos) << log;
  EXPECT_NE(log.find("chart photo: 298 x 419 dots"), std::string::npos) << log;
  EXPECT_TRUE(std::filesystem::exists(dir / "out/chart-photo.plane3"));
  EXPECT_FALSE(std::filesystem::exists(dir / "out/chart.json"));
}

// Every page of a raster stream prints the planes of the same picture given
// as PNG, for colour and gray pages.
TEST(PrintJobTest, RasterPagesEqualTheSamePicturesAsPng) {
  const struct {
    bool gray;
    int bits;
  } kinds[] = {{false, 8}, {true, 8}, {false, 16}, {true, 16}};
  for (const auto [gray, bits] : kinds) {
    SCOPED_TRACE(testing::Message() << (gray ? "gray " : "colour ") << bits);
    ScratchDir dir;
    std::vector<Picture> pages = {MakePicture(150, 40, 1),
                                  MakePicture(150, 33, 2)};
    if (gray) {
      for (Picture& p : pages) {
        for (size_t i = 0; i < p.rgb.size(); i += 3)
          p.rgb[i + 1] = p.rgb[i + 2] = p.rgb[i];
      }
    }
    SaveRaster(dir / "job.ras", pages, gray, nullptr, bits);
    PrintOptions o = Options(dir / "out");
    o.inputs = {dir / "job.ras"};
    for (size_t i = 0; i < pages.size(); ++i) {
      const std::string png = dir / ("page" + std::to_string(i + 1) + ".png");
      SavePng(png, pages[i]);
      o.inputs.push_back(png);
    }
    int status = 0;
    const std::string log = RunJob(o, &status);
    ASSERT_EQ(status, 0) << log;
    for (int i = 1; i <= 2; ++i) {
      const std::string page = "page" + std::to_string(i);
      for (const std::string& n : PlaneNames("")) {
        SCOPED_TRACE(page + n);
        const std::vector<uint8_t> from_raster =
            ReadBytes(dir / ("out/job-p" + std::to_string(i) + n));
        ASSERT_FALSE(from_raster.empty());
        EXPECT_TRUE(from_raster == ReadBytes(dir / ("out/" + page + n)));
      }
    }
  }
}

TEST(PrintJobTest, DashReadsARasterStreamFromStandardInput) {
  ScratchDir dir;
  SaveRaster(dir / "job.ras",
             {MakePicture(150, 20, 1), MakePicture(150, 10, 2)});
  PrintOptions o = Options(dir / "out");
  o.inputs = {"-", dir / "job.ras"};
  const int saved = dup(0);
  const int fd = open((dir / "job.ras").c_str(), O_RDONLY);
  ASSERT_EQ(dup2(fd, 0), 0);
  close(fd);
  int status = 0;
  const std::string log = RunJob(o, &status);
  dup2(saved, 0);
  close(saved);
  ASSERT_EQ(status, 0) << log;
  EXPECT_NE(log.find("standard input page 2: 150 x 10 dots"), std::string::npos)
      << log;
  for (const char* page : {"-p1", "-p2"}) {
    for (const std::string& n : PlaneNames(page)) {
      const std::vector<uint8_t> from_stdin =
          ReadBytes(dir / ("out/stdin" + n));
      ASSERT_FALSE(from_stdin.empty()) << n;
      EXPECT_TRUE(from_stdin == ReadBytes(dir / ("out/job" + n))) << n;
    }
  }
}

TEST(PrintJobTest, BadInputsGiveClearMessagesAndOtherPagesPrint) {
  ScratchDir dir;
  SavePng(dir / "good.png", MakePicture(20, 20, 0));
  test::WriteBytes(dir / "bad.png", {'n', 'o', 'p', 'e'});
  SaveRaster(dir / "short.ras", {MakePicture(40, 30, 3)});
  std::vector<uint8_t> ras = ReadBytes(dir / "short.ras");
  ras.resize(ras.size() - 500);
  test::WriteBytes(dir / "short.ras", ras);
  // Pages the pipeline cannot print: the header says what is wrong.
  SaveRaster(dir / "cmyk.ras", {MakePicture(8, 8, 0)}, false,
             [](cups_page_header2_t& h) {
               h.cupsColorSpace = CUPS_CSPACE_CMYK;
               h.cupsBitsPerPixel = 32;
               h.cupsBytesPerLine = 32;
             });
  SaveRaster(dir / "line.ras", {MakePicture(8, 8, 0)}, false,
             [](cups_page_header2_t& h) { h.cupsBytesPerLine = 23; });
  SaveRaster(dir / "huge.ras", {MakePicture(8, 8, 0)}, false,
             [](cups_page_header2_t& h) {
               h.cupsWidth = 4000000;
               h.cupsBytesPerLine = 12000000;
             });
  PrintOptions o = Options(dir / "out");
  o.inputs = {dir / "bad.png",     dir / "good.png", dir / "short.ras",
              dir / "missing.png", dir / "cmyk.ras", dir / "line.ras",
              dir / "huge.ras"};
  int status = 0;
  const std::string log = RunJob(o, &status);
  EXPECT_EQ(status, 1);
  EXPECT_NE(log.find(dir / "bad.png: not a picture this tool reads"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find(dir / "short.ras page 1: stream ends inside row"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find(dir / "missing.png: cannot open"), std::string::npos)
      << log;
  EXPECT_NE(log.find("good.png: 150 x 150 dots"), std::string::npos) << log;
  EXPECT_NE(
      log.find(dir / "cmyk.ras page 1: colour space 6 (CMYK) is not printable"),
      std::string::npos)
      << log;
  EXPECT_NE(log.find(dir / "line.ras: no valid page header"), std::string::npos)
      << log;
  EXPECT_NE(
      log.find(dir / "huge.ras page 1: page size 4000000 x 8 out of range"),
      std::string::npos)
      << log;
  EXPECT_TRUE(std::filesystem::exists(dir / "out/good.json"));
  EXPECT_FALSE(std::filesystem::exists(dir / "out/short-p1.json"));
  EXPECT_FALSE(std::filesystem::exists(dir / "out/short-p1.plane0"));
}

TEST(PrintJobTest, AFailedRasterPageCountsOnceAndTheResultIsTheSameForEveryJ) {
  ScratchDir dir;
  // Page 1 states 1 dpi across: printed at 360 dpi it would be far too
  // wide. It is refused before anything of it is read or spooled, and the
  // stream goes on to page 2.
  SaveRaster(dir / "wide.ras",
             {MakePicture(3000, 2, 0), MakePicture(40, 30, 1)}, false,
             [](cups_page_header2_t& h) {
               if (h.cupsWidth == 3000) h.HWResolution[0] = 1;
             });
  // Page 2 is cut short: the stream ends there.
  SaveRaster(dir / "short.ras",
             {MakePicture(40, 30, 2), MakePicture(40, 30, 3)});
  std::vector<uint8_t> ras = ReadBytes(dir / "short.ras");
  ras.resize(ras.size() - 500);
  test::WriteBytes(dir / "short.ras", ras);
  const struct {
    const char* input;
    const char* failure;  // the one error line
    const char* printed;  // the page that prints
  } cases[] = {
      {"wide.ras",
       "wide.ras page 1: printed size over 1048576 x 2 dots is too large",
       "wide-p2.json"},
      {"short.ras", "short.ras page 2: stream ends inside row",
       "short-p1.json"},
  };
  for (const auto& c : cases) {
    for (int jobs : {1, 2, 4}) {
      SCOPED_TRACE(testing::Message() << c.input << " -j " << jobs);
      PrintOptions o = Options(dir / ("out" + std::to_string(jobs)));
      o.inputs = {dir / c.input};
      o.jobs = jobs;
      o.width_dots = 0;  // each page at the size it states
      std::ostringstream out, err;
      EXPECT_EQ(RunPrint(o, test::FakeFactory(), out, err), 1);
      // One line, naming the page and what is wrong.
      const std::string e = err.str();
      EXPECT_TRUE(e.starts_with("cmht print: " + (dir / c.failure))) << e;
      EXPECT_EQ(std::count(e.begin(), e.end(), '\n'), 1) << e;
      EXPECT_NE(out.str().find("1 page printed, 1 failed"), std::string::npos)
          << out.str();
      EXPECT_TRUE(std::filesystem::exists(
          dir / ("out" + std::to_string(jobs) + "/" + c.printed)));
    }
  }
}

TEST(PrintJobTest, OutputStemsAreUniqueAcrossPicturesAndRasterPages) {
  ScratchDir dir;
  std::filesystem::create_directories(dir / "a");
  SaveRaster(dir / "x.ras", {MakePicture(20, 20, 0), MakePicture(20, 20, 1)});
  SavePng(dir / "x-p1.png", MakePicture(20, 20, 2));
  SavePng(dir / "a/x.png", MakePicture(20, 20, 3));
  // In either order every page keeps a stem of its own: the later input
  // gives way.
  const struct {
    std::vector<std::string> inputs;
    std::vector<std::pair<std::string, std::string>>
        stems;  // stem, input in its sidecar
  } cases[] = {
      {{dir / "x.ras", dir / "x-p1.png", dir / "a/x.png"},
       {{"x-p1", "x.ras page 1"},
        {"x-p2", "x.ras page 2"},
        {"x-p1-2", "x-p1.png"},
        {"x-2", "a/x.png"}}},
      {{dir / "x-p1.png", dir / "a/x.png", dir / "x.ras"},
       {{"x-p1", "x-p1.png"},
        {"x", "a/x.png"},
        {"x-2-p1", "x.ras page 1"},
        {"x-2-p2", "x.ras page 2"}}},
  };
  for (const auto& c : cases) {
    ScratchDir out;
    PrintOptions o = Options(out.str());
    o.inputs = c.inputs;
    o.jobs = 4;
    int status = 0;
    const std::string log = RunJob(o, &status);
    EXPECT_EQ(status, 0) << log;
    for (const auto& [stem, input] : c.stems) {
      const std::vector<uint8_t> j = ReadBytes(out / (stem + ".json"));
      EXPECT_NE(std::string(j.begin(), j.end()).find(input), std::string::npos)
          << stem << ": " << input;
    }
  }
}

// Raises a signal on the given row of the second page it halftones.
class SignallingHalftoner final : public RowHalftoner {
 public:
  SignallingHalftoner(std::unique_ptr<RowHalftoner> inner, bool raise,
                      int signal)
      : inner_(std::move(inner)), raise_(raise), signal_(signal) {}
  int Planes() const override { return inner_->Planes(); }
  int BitsPerDot() const override { return inner_->BitsPerDot(); }
  void HalftoneRow(const uint8_t* s, uint32_t w, uint32_t row, uint8_t* p,
                   uint64_t stride) override {
    if (raise_ && row == 5) std::raise(signal_);
    inner_->HalftoneRow(s, w, row, p, stride);
  }

 private:
  std::unique_ptr<RowHalftoner> inner_;
  bool raise_;
  int signal_;
};

TEST(PrintJobTest, ASignalEndsAMultiPagePrintAndLeavesNoTemporaryFile) {
  ScratchDir dir;
  SaveRaster(dir / "job.ras", {MakePicture(40, 30, 0), MakePicture(40, 30, 1),
                               MakePicture(40, 30, 2)});
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    ScratchDir out;
    PrintOptions o = Options(out.str());
    o.inputs = {dir / "job.ras"};
    o.jobs = 1;
    int pages = 0;
    const HalftonerFactory fake = test::FakeFactory();
    const HalftonerFactory factory = [&](const PrintOptions& po,
                                         uint32_t width) {
      return std::make_unique<SignallingHalftoner>(fake(po, width),
                                                   ++pages == 2, signal);
    };
    std::ostringstream log, err;
    EXPECT_EQ(RunPrint(o, factory, log, err), 128 + signal);
    EXPECT_NE(err.str().find("cmht print: cancelled by " +
                             std::string(signal == SIGINT    ? "SIGINT"
                                         : signal == SIGTERM ? "SIGTERM"
                                                             : "SIGHUP") +
                             ": 1 page printed"),
              std::string::npos)
        << err.str();
    EXPECT_EQ(pages, 2);  // the third page never started
    // The first page is whole; nothing of the second is left, not even a
    // temporary file.
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(out.str()))
      names.push_back(e.path().filename());
    for (const std::string& n : names)
      EXPECT_TRUE(n.starts_with("job-p1.")) << n;
    EXPECT_TRUE(std::filesystem::exists(out / "job-p1.json"));
  }
}

TEST(PrintJobTest, OptionsOutOfRangeAreRefusedByName) {
  ScratchDir dir;
  const struct {
    void (*set)(PrintOptions&);
    const char* message;
  } cases[] = {
      {[](PrintOptions& o) { o.brightness = 51; },
       "--brightness 51 is outside -50..50"},
      {[](PrintOptions& o) { o.gamma = 99; }, "--gamma 99 is outside 100..300"},
      {[](PrintOptions& o) { o.inputs.clear(); }, "nothing to print"},
      {[](PrintOptions& o) { o.band_dots = 4; }, "--band 4"},
  };
  for (const auto& c : cases) {
    PrintOptions o = Options(dir / "out");
    o.inputs = {dir / "x.png"};
    c.set(o);
    int status = 0;
    const std::string log = RunJob(o, &status);
    EXPECT_EQ(status, 1);
    EXPECT_NE(log.find(c.message), std::string::npos) << log;
  }
}

// The filter reads the stream from a file or from standard input and
// reports each page the way CUPS expects.
TEST(RasterFilterTest, PrintsEveryPageWithPageLines) {
  ScratchDir dir;
  SaveRaster(dir / "job.ras", {MakePicture(64, 20, 4), MakePicture(64, 12, 5)});
  for (const bool from_stdin : {false, true}) {
    SCOPED_TRACE(from_stdin ? "stdin" : "file");
    const std::string out = dir / (from_stdin ? "stdin" : "file");
    std::vector<std::string> args = {"42", "user", "title", "2",
                                     "cmht-output=" + out};
    int fd = 0;
    if (from_stdin) {
      fd = open((dir / "job.ras").c_str(), O_RDONLY);
    } else {
      args.push_back(dir / "job.ras");
    }
    std::ostringstream err;
    EXPECT_EQ(
        RunRasterFilter(args, fd, "", test::FakeFactory(), std::cout, err), 0)
        << err.str();
    if (from_stdin) close(fd);
    const std::string log = err.str();
    EXPECT_NE(log.find("PAGE: 1 2\n"), std::string::npos) << log;
    EXPECT_NE(log.find("PAGE: 2 2\n"), std::string::npos) << log;
    EXPECT_NE(log.find("INFO: "), std::string::npos);
    // Printed at the page's own resolution and size.
    const std::vector<uint8_t> json = ReadBytes(out + "/job42-p2.json");
    const std::string text(json.begin(), json.end());
    EXPECT_NE(text.find("\"width\": 64"), std::string::npos) << text;
    EXPECT_NE(text.find("\"height\": 12"), std::string::npos) << text;
    EXPECT_NE(text.find("\"xResolution\": 360"), std::string::npos) << text;
  }
  ExpectSameFiles(dir / "file", dir / "stdin", PlaneNames("job42-p1"));

  // Without an output directory the pages go to standard output: a header
  // line, the sidecar, then the planes; nothing is left behind.
  unsetenv("CMHT_OUTPUT");
  setenv("TMPDIR", dir.str().c_str(), 1);
  std::ostringstream out, err;
  ASSERT_EQ(RunRasterFilter({"42", "user", "title", "1", "", dir / "job.ras"},
                            0, "", test::FakeFactory(), out, err),
            0)
      << err.str();
  unsetenv("TMPDIR");
  const std::string stream = out.str();
  size_t pos = 0;
  for (int page = 1; page <= 2; ++page) {
    SCOPED_TRACE(page);
    const size_t eol = stream.find('\n', pos);
    ASSERT_NE(eol, std::string::npos);
    ASSERT_EQ(stream.compare(pos, 10, "cmht-page "), 0);
    const size_t json_size =
        std::stoul(stream.substr(pos + 10, eol - pos - 10));
    const std::string stem = dir / ("file/job42-p" + std::to_string(page));
    const std::vector<uint8_t> json = ReadBytes(stem + ".json");
    ASSERT_EQ(json_size, json.size());
    pos = eol + 1 + json_size;
    for (int p = 0; p < 4; ++p) {
      const std::vector<uint8_t> plane =
          ReadBytes(stem + ".plane" + std::to_string(p));
      ASSERT_LE(pos + plane.size(), stream.size());
      EXPECT_EQ(stream.compare(pos, plane.size(),
                               std::string(plane.begin(), plane.end())),
                0);
      pos += plane.size();
    }
  }
  EXPECT_EQ(pos, stream.size());
  int left = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.str())) {
    left += e.path().filename().string().rfind("rastertocmht-", 0) == 0;
  }
  EXPECT_EQ(left, 0);
}

// Run by CUPS: the queue's PPD says which store, which folder and which
// entry keys (here the Draft preset the job marks); a job cannot name a
// folder; a page at a resolution the store lacks prints at the nearest.
TEST(RasterFilterTest, ThePpdChoosesAndTheJobCannotNameFolders) {
  ScratchDir dir;
  SaveRaster(dir / "job.ras", {MakePicture(60, 30, 4)}, false,
             [](cups_page_header2_t& h) {
               h.HWResolution[0] = h.HWResolution[1] = 300;
             });
  PpdSettings ppd;
  ppd.store = CMHT_SAMPLE_STORE_DIR;
  ppd.output_dir = dir / "admin";
  test::WriteBytes(dir / "cmht.ppd", [&] {
    const std::string text = MakePpd(ppd);
    return std::vector<uint8_t>(text.begin(), text.end());
  }());
  setenv("PPD", (dir / "cmht.ppd").c_str(), 1);
  setenv("DEVICE_URI", "ipp://me:secret@printer.local/q", 1);
  setenv("CONTENT_TYPE", "application/pdf", 1);
  // cupsd runs its filters with a umask that keeps files to lp alone.
  const mode_t caller_umask = umask(077);
  std::ostringstream err;
  const int status = RunRasterFilter(
      {"9", "u", "t", "1",
       "cmhtQuality=Draft cmht-output-mode=0666 cmht-output=" + (dir / "mine"),
       dir / "job.ras"},
      0, "", test::FakeFactory(), std::cout, err);
  EXPECT_EQ(umask(caller_umask), 077u);
  const std::string log = err.str();
  EXPECT_EQ(status, 0) << log;
  EXPECT_NE(log.find("WARNING: option cmht-output is ignored"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find(", from application/pdf, for ipp://printer.local/q\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("secret"), std::string::npos) << log;
  EXPECT_NE(
      log.find(
          "INFO: page 1: the store has no entry for 300 x 300 dpi; printing at "
          "180 x 180 dpi, scaled"),
      std::string::npos)
      << log;
  EXPECT_NE(log.find("WARNING: option cmht-output-mode is ignored"),
            std::string::npos)
      << log;
  EXPECT_FALSE(std::filesystem::exists(dir / "mine"));
  // The people printing can read their pages: the PPD's mode, 0644, and
  // the folder the filter made can be entered.
  EXPECT_EQ(FileMode(dir / "admin"), 0755u);
  for (const std::string& name : PageFiles("job9-p1"))
    EXPECT_EQ(FileMode(dir / ("admin/" + name)), 0644u) << name;
  const std::vector<uint8_t> json = ReadBytes(dir / "admin/job9-p1.json");
  const std::string text(json.begin(), json.end());
  for (const char* key :
       {"\"width\": 36", "\"xResolution\": 180", "\"halftoneMode\": 18",
        "\"classKey\": 101", "\"colourMode\": 3"}) {
    EXPECT_NE(text.find(key), std::string::npos) << key << "\n" << text;
  }

  unsetenv("CONTENT_TYPE");
  unsetenv("DEVICE_URI");
  unsetenv("PPD");
}

// By hand, cmht-output-mode sets the page files' mode; a mode that lets
// others write, runs a file or keeps it from its owner is refused.
TEST(RasterFilterTest, OutputModeSetsTheModeOfThePageFiles) {
  ScratchDir dir;
  SaveRaster(dir / "job.ras", {MakePicture(16, 4, 4)});
  const struct {
    const char* mode;
    mode_t file;  // 0: refused
  } cases[] = {{"0640", 0640}, {"664", 0664}, {"0600", 0600}, {"0666", 0},
               {"0755", 0},    {"0400", 0},   {"64x", 0},     {"", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    const std::string out = dir / ("out" + std::string(c.mode));
    std::ostringstream err;
    const int status = RunRasterFilter(
        {"3", "u", "t", "1",
         "cmht-output-mode=" + std::string(c.mode) + " cmht-output=" + out,
         dir / "job.ras"},
        0, "", test::FakeFactory(), std::cout, err);
    if (c.file == 0) {
      EXPECT_EQ(status, 1);
      EXPECT_NE(err.str().find("ERROR: output mode "), std::string::npos)
          << err.str();
      EXPECT_FALSE(std::filesystem::exists(out));
      continue;
    }
    ASSERT_EQ(status, 0) << err.str();
    for (const std::string& name : PageFiles("job3-p1"))
      EXPECT_EQ(FileMode(out + "/" + name), c.file) << name;
  }
}

TEST(RasterFilterTest, CancelledJobLeavesNoPage) {
  ScratchDir dir;
  SaveRaster(dir / "job.ras", {MakePicture(64, 20, 4)});
  // SIGTERM arrives while the page is set up, as CUPS sends it.
  const HalftonerFactory fake = test::FakeFactory();
  const HalftonerFactory terminated = [&fake](const PrintOptions& o,
                                              uint32_t width) {
    std::raise(SIGTERM);
    return fake(o, width);
  };
  std::ostringstream err;
  const int status = RunRasterFilter(
      {"7", "u", "t", "1", "cmht-output=" + (dir / "out"), dir / "job.ras"}, 0,
      "", terminated, std::cout, err);
  EXPECT_EQ(status, 1);
  EXPECT_NE(err.str().find("ERROR: job cancelled"), std::string::npos)
      << err.str();
  EXPECT_TRUE(std::filesystem::is_empty(dir / "out"));
}

// The installed program: wrong arguments and a broken stream give a usage
// or ERROR: line on stderr and a non-zero status.
TEST(RasterFilterTest, AReaderThatGoesAwayLeavesNoScratchDirectory) {
  ScratchDir dir;
  // Large enough that the stream outgrows the pipe's buffer.
  SaveRaster(dir / "job.ras", {MakePicture(600, 400, 0)});
  std::filesystem::create_directories(dir / "tmp");
  // The reader exits without reading: the filter's writes fail.
  const std::string cmd =
      "(TMPDIR=" + (dir / "tmp") + " CMHT_STORE=" CMHT_SAMPLE_STORE_DIR " " +
      CMHT_RASTERTOCMHT + " 1 u t 1 '' " + (dir / "job.ras") + " 2>" +
      (dir / "err") + "; echo $? >" + (dir / "status") + ") | true";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  const std::vector<uint8_t> status = ReadBytes(dir / "status"),
                             e = ReadBytes(dir / "err");
  EXPECT_EQ(std::string(status.begin(), status.end()), "1\n")
      << std::string(e.begin(), e.end());
  EXPECT_NE(std::string(e.begin(), e.end()).find("ERROR: "), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_empty(dir / "tmp"));
}

TEST(RasterFilterTest, ProgramReportsErrorsOnStderr) {
  ScratchDir dir;
  test::WriteBytes(dir / "garbage", std::vector<uint8_t>(100, 'x'));
  const struct {
    std::string command;
    const char* expect;
  } cases[] = {
      {std::string(CMHT_RASTERTOCMHT) + " 1 u t", "Usage: rastertocmht"},
      {std::string(CMHT_RASTERTOCMHT) + " 1 u t 1 '' " + (dir / "garbage"),
       "ERROR: "},
      {std::string(CMHT_RASTERTOCMHT) + " 1 u t 1 'cmht-output=" + (dir / "o") +
           "' < " + (dir / "garbage"),
       "ERROR: standard input"},
      {std::string(CMHT_RASTERTOCMHT) + " 1 u t zero ''", "ERROR: copies"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    const std::string cmd = c.command + " 2>" + (dir / "err");
    const int rc = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 1) << rc;
    const std::vector<uint8_t> e = ReadBytes(dir / "err");
    EXPECT_NE(std::string(e.begin(), e.end()).find(c.expect), std::string::npos)
        << std::string(e.begin(), e.end());
  }
}

}  // namespace
}  // namespace cmht::print
