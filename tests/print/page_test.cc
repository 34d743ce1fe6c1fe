#include "print/page.h"

#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <utility>

#include "print/chart.h"
#include "print/image_input.h"
#include "print/preview.h"
#include "print_fixtures.h"

namespace cmht::print {
namespace {

using test::FakeHalftoner;
using test::ScratchDir;

class FlatSource final : public RowSource {
 public:
  FlatSource(uint32_t w, uint32_t h, uint16_t level, int fail_at = -1)
      : w_(w), h_(h), level_(level), fail_at_(fail_at) {}
  uint32_t Width() const override { return w_; }
  uint32_t Height() const override { return h_; }
  int Channels() const override { return 3; }
  void ReadRow(uint16_t* row) override {
    if (int(row_++) == fail_at_) throw PrintError("flat: broken row");
    std::fill(row, row + 3 * w_, level_);
  }

 private:
  uint32_t w_, h_, row_ = 0;
  uint16_t level_;
  int fail_at_;
};

void PngSize(const std::string& path, uint32_t* w, uint32_t* h) {
  auto src = OpenImage(path);
  *w = src->Width();
  *h = src->Height();
}

PageSetup PageAt(const ScratchDir& dir, uint32_t w, uint32_t h) {
  PageSetup s;
  s.width = w;
  s.height = h;
  s.x_resolution = 1440;
  s.y_resolution = 720;
  s.stem = dir / "page";
  s.preview_width = 100;
  s.sidecar = {{"input", "flat \"page\""}};
  return s;
}

// The outputs have the sizes the sidecar states, white prints nothing and
// black prints large dots everywhere.
TEST(PageTest, PlanesPreviewAndSidecarAgree) {
  const struct {
    uint16_t level;
    uint64_t large_per_plane;  // of 203 x 50
  } cases[] = {{65535, 0}, {0, 203 * 50}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    ScratchDir dir;
    FlatSource src(40, 30, c.level);
    FakeHalftoner ht(true);
    uint32_t last_progress = 0;
    const PageFigures f =
        PrintPage(src, PageAt(dir, 203, 50), ht,
                  [&](uint32_t rows) { last_progress = rows; });
    EXPECT_EQ(last_progress, 50u);
    const uint64_t row_bytes = (203 * 2 + 7) / 8;  // 51
    for (int p = 0; p < 4; ++p) {
      EXPECT_EQ(
          std::filesystem::file_size(dir / ("page.plane" + std::to_string(p))),
          row_bytes * 50);
      EXPECT_EQ(f.counts[p][3], c.large_per_plane);
      EXPECT_EQ(f.counts[p][1] + f.counts[p][2], 0u);
      EXPECT_DOUBLE_EQ(f.ink[p], c.large_per_plane ? 1.0 : 0.0);
    }
    const std::string text = cmht::test::ReadText(dir / "page.json");
    const nlohmann::json sidecar = nlohmann::json::parse(text, nullptr, false);
    ASSERT_FALSE(sidecar.is_discarded()) << text;
    const std::pair<const char*, nlohmann::json> fields[] = {
        {"width", 203},       {"height", 50},
        {"bitsPerDot", 2},    {"planes", 4},
        {"rowBytes", 51},     {"xResolution", 1440},
        {"yResolution", 720}, {"input", "flat \"page\""},
        {"entry", nullptr},   {"preview", "51x25"}};
    for (const auto& [key, value] : fields) {
      EXPECT_EQ(sidecar.value(key, nlohmann::json("missing")), value)
          << key << "\n"
          << text;
    }
    // Preview: 203 dots into at most 100 pixels, whole bytes per pixel
    // (fx = 4), 1440 x 720 keeps a pixel square with fy = 2.
    uint32_t w = 0, h = 0;
    PngSize(dir / "page.preview.png", &w, &h);
    EXPECT_EQ(w, 51u);
    EXPECT_EQ(h, 25u);
    PngSize(dir / "page.crop.png", &w, &h);
    EXPECT_EQ(w, 203u);
    EXPECT_EQ(h, 50u);
    // Only finished files are left: no temporary names.
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.str())) {
      EXPECT_EQ(e.path().string().find(".tmp"), std::string::npos) << e.path();
      ++files;
    }
    EXPECT_EQ(files, 7);
  }
}

// White paper with a mid-gray square at the given place.
class SquareSource final : public RowSource {
 public:
  SquareSource(uint32_t w, uint32_t h, uint32_t x, uint32_t y, uint32_t side)
      : w_(w), h_(h), x_(x), y_(y), side_(side) {}
  uint32_t Width() const override { return w_; }
  uint32_t Height() const override { return h_; }
  int Channels() const override { return 3; }
  void ReadRow(uint16_t* row) override {
    const bool in_rows = row_ >= y_ && row_ < y_ + side_;
    for (uint32_t x = 0; x < w_; ++x) {
      const bool in = in_rows && x >= x_ && x < x_ + side_;
      std::fill_n(row + 3 * x, 3, in ? 30000 : 65535);
    }
    ++row_;
  }

 private:
  uint32_t w_, h_, x_, y_, side_, row_ = 0;
};

// The 1:1 crop is taken where the page has ink, read back from the planes
// at the place the sidecar names; on a blank page it sits in the middle.
TEST(PageTest, TheCropIsTakenWhereThePageHasInk) {
  const struct {
    uint32_t side;  // of the square; 0: a blank page
    bool busiest;
  } cases[] = {{300, true}, {0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.side);
    ScratchDir dir;
    SquareSource src(1600, 1200, 1150, 820, c.side);
    FakeHalftoner ht(true);
    PrintPage(src, PageAt(dir, 1600, 1200), ht, {});
    const nlohmann::json crop =
        nlohmann::json::parse(cmht::test::ReadText(dir / "page.json"))
            .at("crop");
    const uint32_t x = crop.at("x"), y = crop.at("y");
    EXPECT_EQ(crop.at("width"), 512);
    EXPECT_EQ(crop.at("height"), 512);
    EXPECT_EQ(crop.at("placed").get<std::string>().find("busiest") !=
                  std::string::npos,
              c.busiest);
    auto png = OpenImage(dir / "page.crop.png");
    std::vector<uint16_t> row(3 * 512);
    uint64_t inked = 0, expected = 0;
    for (uint32_t r = 0; r < 512; ++r) {
      png->ReadRow(row.data());
      for (uint32_t i = 0; i < 512; ++i) {
        // The crop shows the dots at its place on the page.
        const bool in = c.side && y + r >= 820 && y + r < 1120 &&
                        x + i >= 1150 && x + i < 1450;
        const bool dark = row[3 * i] < 60000;
        inked += dark;
        expected += in;
        if (dark != in) {
          ADD_FAILURE() << "dot " << x + i << ", " << y + r;
          return;
        }
      }
    }
    if (c.side) {
      EXPECT_EQ(inked, 300u * 300u);  // the whole square is in the crop
    } else {
      EXPECT_EQ(x, (1600u - 512) / 2);
      EXPECT_EQ(y, (1200u - 512) / 2);
    }
    EXPECT_EQ(inked, expected);
  }
}

// The sidecar is JSON whatever the names in it: quotes and control
// characters escaped, bytes that are not UTF-8 replaced.
TEST(PageTest, SidecarParsesWhateverTheNames) {
  ScratchDir dir;
  FlatSource src(40, 30, 0);
  FakeHalftoner ht(true);
  PageSetup setup = PageAt(dir, 16, 8);
  setup.sidecar["input"] = "scan \"1\"\t\x01 \xff\xfe.png";
  PrintPage(src, setup, ht, {});
  const std::vector<uint8_t> bytes = test::ReadBytes(dir / "page.json");
  const nlohmann::json json = nlohmann::json::parse(bytes.begin(), bytes.end());
  EXPECT_EQ(json.at("input"), "scan \"1\"\t\x01 \xef\xbf\xbd\xef\xbf\xbd.png");
  EXPECT_EQ(json.at("width"), 16);
  EXPECT_EQ(json.at("inks").size(), 4u);
  EXPECT_TRUE(json.at("entry").is_null());
}

// A halftoner that fails at one row.
class FailingHalftoner final : public RowHalftoner {
 public:
  explicit FailingHalftoner(uint32_t fail_at) : fail_at_(fail_at) {}
  int Planes() const override { return 4; }
  int BitsPerDot() const override { return 2; }
  void HalftoneRow(const uint8_t* s, uint32_t w, uint32_t y, uint8_t* d,
                   uint64_t stride) override {
    if (y == fail_at_) throw PrintError("halftoning row " + std::to_string(y));
    inner_.HalftoneRow(s, w, y, d, stride);
  }

 private:
  uint32_t fail_at_;
  FakeHalftoner inner_{true};
};

// A page that fails in any of its stages (the picture breaks, the
// halftoning fails, the writing side stops it), on one thread or on its
// stage threads, ends with that stage's error and leaves nothing behind.
TEST(PageTest, FailedPageLeavesNothing) {
  const struct {
    const char* what;
    int picture_row, halftone_row, written_rows;
  } cases[] = {
      {"flat: broken row", 17, -1, -1},
      {"halftoning row 33", -1, 33, -1},
      {"stopped after 45 rows", -1, -1, 45},
  };
  for (const auto& c : cases) {
    for (bool threads : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (threads ? ", threads" : ""));
      ScratchDir dir;
      FlatSource src(40, 30, 0, c.picture_row);
      FailingHalftoner ht(c.halftone_row < 0 ? ~0u : c.halftone_row);
      PageSetup setup = PageAt(dir, 100, 300);
      setup.stage_threads = threads;
      try {
        PrintPage(src, setup, ht, [&](uint32_t rows) {
          if (int(rows) == c.written_rows) {
            throw PrintError("stopped after " + std::to_string(rows) + " rows");
          }
        });
        ADD_FAILURE() << "printed";
      } catch (const PrintError& e) {
        EXPECT_EQ(std::string(e.what()), c.what);
      }
      EXPECT_TRUE(std::filesystem::is_empty(dir.str()));
    }
  }
  {
    ScratchDir dir;  // the sidecar, written last, cannot be put in place
    std::filesystem::create_directory(dir / "page.json");
    FlatSource src(40, 30, 0);
    FakeHalftoner ht(true);
    EXPECT_THROW(PrintPage(src, PageAt(dir, 100, 60), ht, {}), PrintError);
    int left = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.str())) {
      EXPECT_EQ(e.path().filename(), "page.json");
      ++left;
    }
    EXPECT_EQ(left, 1);
  }
}

// The preview shows ink on paper: white paper stays white, a full cyan
// plane takes away most red, and the four inks together are near black.
TEST(PageTest, PreviewCombinesInksSubtractively) {
  ScratchDir dir;
  PreviewSetup s;
  s.width = 8;
  s.height = 1;
  s.planes = 4;
  s.bits = 2;
  s.x_resolution = s.y_resolution = 360;
  s.drops.cover = {0.45, 0.75, 1.0};  // small drops cover 45% of a cell
  const struct {
    uint8_t c, m, y, k;
    int r_lo, r_hi, g_lo, g_hi, b_lo, b_hi;
  } cases[] = {
      {0x00, 0x00, 0x00, 0x00, 255, 255, 255, 255, 255, 255},
      {0xFF, 0x00, 0x00, 0x00, 0, 10, 150, 190, 220, 245},
      {0xFF, 0xFF, 0xFF, 0xFF, 0, 10, 0, 10, 0, 10},
      {0x55, 0x00, 0x00, 0x00, 130, 150, 210, 235, 240, 255},  // small dots
  };
  for (const auto& c : cases) {
    Preview p(s);
    const uint8_t rows[4][2] = {{c.c, c.c}, {c.m, c.m}, {c.y, c.y}, {c.k, c.k}};
    const uint8_t* ptrs[4] = {rows[0], rows[1], rows[2], rows[3]};
    p.AddRow(ptrs);
    p.Write(dir / "p.png", dir / "c.png");
    auto src = OpenImage(dir / "p.png");
    std::vector<uint16_t> px(8 * 3);
    src->ReadRow(px.data());
    EXPECT_GE(px[0] / 257, c.r_lo);
    EXPECT_LE(px[0] / 257, c.r_hi);
    EXPECT_GE(px[1] / 257, c.g_lo);
    EXPECT_LE(px[1] / 257, c.g_hi);
    EXPECT_GE(px[2] / 257, c.b_lo);
    EXPECT_LE(px[2] / 257, c.b_hi);
  }
}

// A one-bit black plane: every set bit is a full dot of black ink, and the
// counts see each dot once.
TEST(PageTest, OneBitMonochromePreview) {
  ScratchDir dir;
  PreviewSetup s;
  s.width = 16;
  s.height = 2;
  s.planes = 1;
  s.bits = 1;
  s.x_resolution = s.y_resolution = 720;
  Preview p(s);
  const uint8_t full[2] = {0xFF, 0xFF}, half[2] = {0xAA, 0x0F};
  const uint8_t* rows[1] = {full};
  p.AddRow(rows);
  rows[0] = half;
  p.AddRow(rows);
  EXPECT_EQ(p.Counts()[0][1], 16u + 8u);
  EXPECT_DOUBLE_EQ(p.InkLaid()[0], 24.0 / 32.0);
  const Preview::CropWindow crop = p.ChooseCrop();
  EXPECT_EQ(crop.x + crop.y, 0u);  // the whole page
  rows[0] = full;
  p.AddCropRow(crop, 0, rows);
  rows[0] = half;
  p.AddCropRow(crop, 1, rows);
  p.Write(dir / "p.png", dir / "c.png");
  auto src = OpenImage(dir / "c.png");
  std::vector<uint16_t> px(16 * 3);
  src->ReadRow(px.data());
  EXPECT_NEAR(px[0] / 257, 33, 2);  // black ink
  src->ReadRow(px.data());
  EXPECT_EQ(px[3] / 257, 255);  // bit 1 of 0xAA is clear: paper
}

TEST(PageTest, FiguresLineNamesEveryPlane) {
  PageFigures f;
  f.name = "a.png";
  f.width = 10;
  f.height = 2;
  f.x_resolution = f.y_resolution = 360;
  f.planes = 4;
  f.bits = 2;
  f.counts = {{0, 1, 2, 3}, {0, 0, 0, 20}, {}, {}};
  f.ink = {0.25, 1, 0, 0};
  f.seconds = 0.5;
  f.halftone_seconds = 0.25;
  EXPECT_EQ(
      FiguresLine(f),
      "a.png: 10 x 2 dots at 360 x 360 dpi; drops small/middle/large and ink: "
      "C 1/2/3 25.0%, M 0/0/20 100.0%, Y 0/0/0 0.0%, K 0/0/0 0.0%; 0.50 s");
  f.planes = 1;
  f.bits = 1;
  f.counts = {{0, 7, 0, 0}};
  f.ink = {0.35};
  EXPECT_EQ(
      FiguresLine(f),
      "a.png: 10 x 2 dots at 360 x 360 dpi; dots and ink: K 7 35.0%; 0.50 s");
  EXPECT_EQ(
      FiguresJson(f),
      "{\"name\":\"a.png\",\"width\":10,\"height\":2,\"xResolution\":360,"
      "\"yResolution\":360,\"bitsPerDot\":1,\"planes\":[{\"ink\":\"black\","
      "\"dots\":7,\"inkLaid\":0.35}],\"seconds\":0.5,"
      "\"halftoneSeconds\":0.25}");
}

// The chart holds white paper, full black, saturated colours and mid tones,
// and is the same every time.
TEST(ChartTest, HoldsItsSectionsAndIsRepeatable) {
  auto a = MakeChart(400, 560), b = MakeChart(400, 560);
  std::vector<uint16_t> ra(400 * 3), rb(400 * 3);
  bool white = false, black = false, red = false, mid = false;
  for (uint32_t y = 0; y < 560; ++y) {
    a->ReadRow(ra.data());
    b->ReadRow(rb.data());
    ASSERT_EQ(ra, rb);
    for (uint32_t x = 0; x < 400; ++x) {
      const uint16_t r = ra[3 * x], g = ra[3 * x + 1], bl = ra[3 * x + 2];
      white |= r == 65535 && g == 65535 && bl == 65535;
      black |= r == 0 && g == 0 && bl == 0;
      red |= r == 65535 && g == 0 && bl == 0;
      mid |= r > 20000 && r < 45000 && g > 20000 && g < 45000;
    }
  }
  EXPECT_TRUE(white && black && red && mid);
}

// --chart's pages and sheet: names in the order given, each once, with at
// most one size; anything else is refused saying what is accepted.
TEST(ChartTest, RequestsNamePagesAndOneSize) {
  using enum ChartPage;
  const struct {
    const char* text;
    std::vector<ChartPage> pages;
    double width_mm;  // 0: no size; -1: refused
  } cases[] = {
      {"", {kAll}, 0},
      {"all", {kAll}, 0},
      {"photo,ramps,photo", {kPhoto, kRamps}, 0},
      {"lines,A5", {kLines}, 148},
      {"Letter", {kAll}, 215.9},
      {"patches,100x150mm,all", {kPatches, kAll}, 100},
      {"ramps,,photo", {}, -1},
      {"A4,A5", {}, -1},
      {"ramp", {}, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    if (c.width_mm < 0) {
      EXPECT_THROW(ParseChartRequest(c.text), PrintError);
      continue;
    }
    const ChartRequest r = ParseChartRequest(c.text);
    EXPECT_EQ(r.pages, c.pages);
    EXPECT_EQ(r.size ? r.size->width_mm : 0, c.width_mm);
  }
}

// What each chart page holds, read back row by row: the whole chart has
// text (black, the two coloured words and white on black) between its
// lines and its photo; each page of its own starts with its first part
// and holds what that part is for.
TEST(ChartTest, PagesHoldTheirPartsAndTheTextIsSet) {
  struct Seen {
    uint64_t white = 0, black = 0, red = 0, dark_rows = 0;
  };
  auto read = [](ChartPage page, uint32_t w, uint32_t h, uint32_t from,
                 uint32_t to, std::vector<uint16_t>* first_row) {
    auto chart = MakeChart(w, h, page, 210);
    std::vector<uint16_t> row(size_t{3} * w);
    Seen seen;
    for (uint32_t y = 0; y < to; ++y) {
      chart->ReadRow(row.data());
      if (y == 0 && first_row) *first_row = row;
      if (y < from) continue;
      uint64_t dark = 0;
      for (uint32_t x = 0; x < w; ++x) {
        const uint16_t r = row[3 * x], g = row[3 * x + 1], b = row[3 * x + 2];
        seen.white += r == 65535 && g == 65535 && b == 65535;
        seen.black += r < 2000 && g < 2000 && b < 2000;
        seen.red += r > 40000 && g < 10000 && b < 15000;
        dark += r < 20000 && g < 20000 && b < 20000;
      }
      seen.dark_rows += dark > 0;
    }
    return seen;
  };
  // The whole chart at 150 pixels per inch: its text part, 52% to 62% of
  // the height.
  const Seen text = read(ChartPage::kAll, 1240, 1754, 913, 1087, nullptr);
  EXPECT_GT(text.black, 3000u);  // letters and the reversed line's bar
  EXPECT_GT(text.red, 100u);     // "brown fox"
  EXPECT_GT(text.white, 100000u);
  // Lines of text with white between them, not one dark block.
  EXPECT_GT(text.dark_rows, 60u);
  EXPECT_LT(text.dark_rows, 174u);

  std::vector<uint16_t> top;
  read(ChartPage::kRamps, 200, 280, 0, 1, &top);
  EXPECT_GT(top[0], 65000);       // the gray ramp: white at the left
  EXPECT_LT(top[3 * 199], 1000);  // and black at the right
  const Seen patches = read(ChartPage::kPatches, 200, 280, 0, 280, nullptr);
  EXPECT_GT(patches.red, 1000u);
  const Seen lines = read(ChartPage::kLines, 600, 840, 420, 840, nullptr);
  EXPECT_GT(lines.red, 50u);  // its text half
  const Seen photo = read(ChartPage::kPhoto, 200, 280, 0, 280, nullptr);
  EXPECT_EQ(photo.white, 0u);
  EXPECT_EQ(photo.black, 0u);
}

}  // namespace
}  // namespace cmht::print
