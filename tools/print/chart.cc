#include "print/chart.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <numbers>
#include <utility>

#include "print/text_drawing.h"

namespace cmht::print {
namespace {

struct Rgb {
  double r, g, b;
};

Rgb Mix(Rgb a, Rgb b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

constexpr Rgb kWhite{1, 1, 1}, kBlack{0, 0, 0};

enum class Part {
  kGrayRamp,
  kGraySteps,
  kColourRamps,
  kPatches,
  kSkin,
  kLines,
  kText,
  kPhoto
};

// A part of a chart page: the share of the height it starts and ends at.
struct Section {
  Part part;
  double top, bottom;
};

// The whole chart's parts, as bands of the height; a page of its own
// stretches the bands of its parts over the whole height.
constexpr double kGraySteps = 0.06, kColourRamps = 0.10, kPatches = 0.28,
                 kSkin = 0.36, kLines = 0.42, kText = 0.52, kPhoto = 0.62;
constexpr Section kAllSections[] = {
    {Part::kGrayRamp, 0, kGraySteps},
    {Part::kGraySteps, kGraySteps, kColourRamps},
    {Part::kColourRamps, kColourRamps, kPatches},
    {Part::kPatches, kPatches, kSkin},
    {Part::kSkin, kSkin, kLines},
    {Part::kLines, kLines, kText},
    {Part::kText, kText, kPhoto},
    {Part::kPhoto, kPhoto, 1}};

std::vector<Section> SectionsOf(ChartPage page) {
  std::vector<Section> all(std::begin(kAllSections), std::end(kAllSections));
  if (page == ChartPage::kAll) return all;
  const auto [first, last] = page == ChartPage::kRamps     ? std::pair{0, 2}
                             : page == ChartPage::kPatches ? std::pair{3, 4}
                             : page == ChartPage::kLines   ? std::pair{5, 6}
                                                           : std::pair{7, 7};
  const double top = all[first].top, span = all[last].bottom - top;
  std::vector<Section> v;
  for (int i = first; i <= last; ++i) {
    v.push_back({all[i].part, (all[i].top - top) / span,
                 i == last ? 1.0 : (all[i].bottom - top) / span});
  }
  return v;
}

// The photo's own proportions on the whole A4 chart: height over width.
constexpr double kPhotoAspect =
    (1 - kPhoto) * kChartHeight / double(kChartWidth);

// The text: one line per size, each size's label then a sentence with two
// coloured words, figures and signs; the 10-point line white on black.
constexpr double kTextSizes[] = {4, 5, 6, 7, 8, 10, 12, 14, 18, 24};
constexpr double kLineSpacing = 1.25;  // line height over the size
constexpr Rgb kTextRed{0.8, 0.05, 0.1}, kTextBlue{0.05, 0.2, 0.7};

class Chart final : public RowSource {
 public:
  Chart(uint32_t width, uint32_t height, ChartPage page, double width_mm)
      : width_(std::max<uint32_t>(width, 64)),
        height_(std::max<uint32_t>(height, 64)),
        width_mm_(width_mm > 0 ? width_mm : 210),
        sections_(SectionsOf(page)) {
    // On a page of its own the photo keeps the shapes it has on the whole
    // chart, whatever the page's proportions.
    if (page == ChartPage::kPhoto)
      photo_stretch_ = double(height_) / width_ / kPhotoAspect;
  }

  uint32_t Width() const override { return width_; }
  uint32_t Height() const override { return height_; }
  int Channels() const override { return 3; }
  // The chart is drawn at the size it prints at, so it states no
  // resolution of its own: the page decides its size.

  void ReadRow(uint16_t* row) override {
    const uint32_t y = row_++;
    for (uint32_t x = 0; x < width_; ++x) {
      const Rgb c = Pixel(x, y);
      row[3 * x + 0] = To16(c.r);
      row[3 * x + 1] = To16(c.g);
      row[3 * x + 2] = To16(c.b);
    }
  }

 private:
  static uint16_t To16(double v) {
    return static_cast<uint16_t>(std::lround(std::clamp(v, 0.0, 1.0) * 65535));
  }

  friend std::vector<std::array<double, 3>> print::ChartPatches();

  Rgb Pixel(uint32_t x, uint32_t y) {
    const double u = (x + 0.5) / width_, v = (y + 0.5) / height_;
    const Section* s = &sections_.back();
    for (const Section& c : sections_) {
      if (v < c.bottom) {
        s = &c;
        break;
      }
    }
    const double t = (v - s->top) / (s->bottom - s->top);
    switch (s->part) {
      case Part::kGrayRamp:
        return Gray(1 - u);
      case Part::kGraySteps: {
        const double step = std::floor(u * 11) / 10;  // 0, 10, ... 100 %
        return Gray(1 - std::min(step, 1.0));
      }
      case Part::kColourRamps:
        return ColourRamp(u, t);
      case Part::kPatches:
        return Patch(u, t);
      case Part::kSkin:
        return Skin(u);
      case Part::kLines:
        return Lines(x, y, u, *s);
      case Part::kText:
        return Text(x, y, *s);
      case Part::kPhoto:
        break;
    }
    return Photo(u, t, photo_stretch_);
  }

  static Rgb Gray(double g) { return {g, g, g}; }

  // Six rows: red, yellow, green, cyan, blue, magenta, each from white
  // through the full colour (middle) to black.
  static Rgb ColourRamp(double u, double t) {
    static constexpr Rgb kHues[6] = {{1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                     {0, 1, 1}, {0, 0, 1}, {1, 0, 1}};
    const Rgb hue = kHues[std::min(5, static_cast<int>(t * 6))];
    return u < 0.5 ? Mix(kWhite, hue, u * 2) : Mix(hue, kBlack, (u - 0.5) * 2);
  }

  // Two rows of eight patches: the primaries, secondaries, black and white;
  // then the same hues at half strength and a mid gray.
  static Rgb Patch(double u, double t) {
    static constexpr Rgb kFull[8] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1},
                                     {0, 1, 1}, {1, 0, 1}, {1, 1, 0},
                                     {0, 0, 0}, {1, 1, 1}};
    const int i = std::min(7, static_cast<int>(u * 8));
    if (t < 0.5) return kFull[i];
    if (i == 7) return Gray(0.5);
    return Mix(kFull[i], kWhite, 0.5);
  }

  // Eight skin tones from pale to deep.
  static Rgb Skin(double u) {
    static constexpr Rgb kTones[8] = {{0.99, 0.89, 0.80}, {0.96, 0.80, 0.69},
                                      {0.92, 0.74, 0.60}, {0.86, 0.64, 0.50},
                                      {0.78, 0.55, 0.41}, {0.63, 0.43, 0.30},
                                      {0.48, 0.31, 0.21}, {0.33, 0.21, 0.15}};
    return kTones[std::min(7, static_cast<int>(u * 8))];
  }

  // Left half: black and white line pairs 1 to 4 pixels wide, vertical then
  // horizontal. Right half: a star of 64 wedges, finest at its centre.
  Rgb Lines(uint32_t x, uint32_t y, double u, const Section& s) const {
    const uint32_t top = static_cast<uint32_t>(s.top * height_);
    const uint32_t band = static_cast<uint32_t>((s.bottom - s.top) * height_);
    const uint32_t ly = y - top;
    if (u < 0.5) {
      const uint32_t w = 1 + static_cast<uint32_t>(u * 8);  // 1..4
      const bool vertical = ly < band / 2;
      const uint32_t pos = vertical ? x : ly;
      return Gray((pos / w) % 2 ? 1.0 : 0.0);
    }
    const double cx = width_ * 0.75, cy = top + band / 2.0;
    const double a = std::atan2(y - cy, x - cx);
    const int wedge = static_cast<int>(
        std::floor((a + std::numbers::pi) / (2 * std::numbers::pi) * 64));
    return Gray(wedge % 2 ? 1.0 : 0.0);
  }

  // The text, set by Cairo over the whole part when its first row is
  // asked for.
  Rgb Text(uint32_t x, uint32_t y, const Section& s) {
    if (text_.empty()) SetText(s);
    if (y < text_top_ || y >= text_top_ + text_rows_) return kWhite;
    const uint8_t* p = &text_[(size_t{y - text_top_} * width_ + x) * 3];
    return {p[0] / 255.0, p[1] / 255.0, p[2] / 255.0};
  }

  void SetText(const Section& s) {
    text_top_ = static_cast<uint32_t>(std::floor(s.top * height_));
    const uint32_t bottom = std::min<uint32_t>(
        height_, static_cast<uint32_t>(std::ceil(s.bottom * height_)));
    text_rows_ = std::max<uint32_t>(bottom - text_top_, 1);
    text_.assign(size_t{3} * width_ * text_rows_, 255);
    const std::lock_guard<std::mutex> lock(CairoLock());
    const Surface surface(
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(width_),
                                   static_cast<int>(text_rows_)));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return;
    {
      const Context cr(cairo_create(surface.get()));
      DrawText(cr.get());
    }
    SurfaceToRgb(surface.get(), width_, text_rows_, text_.data());
  }

  // Lines of text down the part in the sizes of kTextSizes, as many as
  // fit, starting again at the smallest on a tall page.
  void DrawText(cairo_t* cr) const {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    // The build's DejaVu Sans; without it, whatever sans-serif font
    // fontconfig finds.
    FontFace face;
    try {
      face = LoadFont();
      cairo_set_font_face(cr, face.get());
    } catch (const std::exception&) {
      cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL,
                             CAIRO_FONT_WEIGHT_NORMAL);
    }
    // Outlines as drawn, the same on every machine: no hinting.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);

    const double pixels_per_point = width_ / (width_mm_ / 25.4 * 72);
    const double left = 0.03 * width_;
    double top = 0.4 * kTextSizes[0] * pixels_per_point;
    for (size_t i = 0;; ++i) {
      const double size =
          kTextSizes[i % std::size(kTextSizes)] * pixels_per_point;
      const double line = size * kLineSpacing;
      if (top + line > text_rows_) break;
      const bool reversed = kTextSizes[i % std::size(kTextSizes)] == 10;
      if (reversed) {
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_rectangle(cr, 0, top, width_, line);
        cairo_fill(cr);
      }
      cairo_set_font_size(cr, size);
      cairo_move_to(cr, left, top + size);
      const Rgb ink = reversed ? kWhite : kBlack;
      char label[32];
      std::snprintf(label, sizeof label, "%g pt  ",
                    kTextSizes[i % std::size(kTextSizes)]);
      const std::pair<const char*, Rgb> runs[] = {
          {label, ink},
          {"The quick ", ink},
          {"brown fox", reversed ? Rgb{1, 0.85, 0.2} : kTextRed},
          {" jumps over the ", ink},
          {"lazy dog", reversed ? Rgb{0.5, 0.8, 1} : kTextBlue},
          {". 0123456789", ink},
          {" (12.5% & 3/4) @ #1, \xc3\xa9t\xc3\xa9 "
           "na\xc3\xafve \xe2\x80\x94 \xc3\x84\xc3\x96\xc3\x9c \xc3\x9f",
           ink}};
      // Whole runs only: a line ends before the run that would cross the
      // right margin.
      double pen = left;
      for (const auto& [text, colour] : runs) {
        cairo_text_extents_t e;
        cairo_text_extents(cr, text, &e);
        if (pen + e.x_advance > width_ - left) break;
        cairo_set_source_rgb(cr, colour.r, colour.g, colour.b);
        cairo_show_text(cr, text);
        pen += e.x_advance;
      }
      top += line;
    }
  }

  // A smooth scene: a sky gradient with a soft sun, rolling hills, and
  // a soft-edged reddish ball, all without hard edges.
  // stretch: the page's proportions over the photo's own (1 on the whole
  // chart), so that the sun and the ball stay round.
  static Rgb Photo(double u, double t, double stretch) {
    const Rgb sky = Mix({0.25, 0.45, 0.85}, {0.85, 0.90, 0.98}, t * 1.6);
    const double sun = std::exp(
        -((u - 0.7) * (u - 0.7) + (t - 0.2) * (t - 0.2) * stretch * stretch) /
        0.004);
    Rgb c = Mix(sky, {1.0, 0.95, 0.7}, std::min(1.0, sun));
    const double hill =
        0.55 + 0.08 * std::sin(u * 9.0) + 0.05 * std::sin(u * 23.0 + 1);
    const double edge = std::clamp((t - hill) / 0.02 + 0.5, 0.0, 1.0);
    const Rgb grass =
        Mix({0.35, 0.62, 0.22}, {0.12, 0.30, 0.08}, (t - hill) * 2.5);
    c = Mix(c, grass, edge);
    const double d = std::hypot(u - 0.28, (t - 0.72) * 1.3 * stretch);
    const double ball = std::clamp((0.16 - d) / 0.01, 0.0, 1.0);
    const double shade =
        std::clamp(1.1 - std::hypot(u - 0.24, (t - 0.66) * 1.3 * stretch) * 4.5,
                   0.15, 1.0);
    c = Mix(c, {0.85 * shade, 0.25 * shade, 0.18 * shade}, ball);
    return c;
  }

  uint32_t width_, height_;
  double width_mm_;
  std::vector<Section> sections_;
  double photo_stretch_ = 1;
  uint32_t row_ = 0;
  // The text part's rows, RGB, from row text_top_.
  std::vector<uint8_t> text_;
  uint32_t text_top_ = 0, text_rows_ = 0;
};

}  // namespace

const char* ChartPageName(ChartPage page) {
  switch (page) {
    case ChartPage::kAll:
      return "all";
    case ChartPage::kRamps:
      return "ramps";
    case ChartPage::kPatches:
      return "patches";
    case ChartPage::kLines:
      return "lines";
    case ChartPage::kPhoto:
      break;
  }
  return "photo";
}

ChartRequest ParseChartRequest(const std::string& text) {
  ChartRequest r;
  size_t start = 0;
  while (start <= text.size()) {
    const size_t comma = std::min(text.find(',', start), text.size());
    const std::string item = text.substr(start, comma - start);
    start = comma + 1;
    if (item.empty()) {
      if (text.empty()) break;
      throw PrintError("--chart " + text + ": an empty item");
    }
    bool named = false;
    for (const ChartPage p :
         {ChartPage::kAll, ChartPage::kRamps, ChartPage::kPatches,
          ChartPage::kLines, ChartPage::kPhoto}) {
      if (item == ChartPageName(p)) {
        if (std::find(r.pages.begin(), r.pages.end(), p) == r.pages.end())
          r.pages.push_back(p);
        named = true;
      }
    }
    if (named) continue;
    if (r.size) {
      throw PrintError("--chart " + text + ": \"" + item +
                       "\" is a second page size or not a chart page (all, "
                       "ramps, patches, lines, photo)");
    }
    try {
      r.size = ParsePageSize(item);
    } catch (const PrintError&) {
      throw PrintError(
          "--chart " + text + ": \"" + item +
          "\" is neither a chart page (all, ramps, patches, lines, photo) nor "
          "one page size (A3, A4, A5, A6, Letter, Legal or WxHmm)");
    }
  }
  if (r.pages.empty()) r.pages.push_back(ChartPage::kAll);
  return r;
}

std::unique_ptr<RowSource> MakeChart(uint32_t width, uint32_t height,
                                     ChartPage page, double width_mm) {
  return std::make_unique<Chart>(width, height, page, width_mm);
}

std::vector<std::array<double, 3>> ChartPatches() {
  std::vector<std::array<double, 3>> v;
  for (int step = 0; step <= 10; ++step) {
    const double g = 1 - step / 10.0;
    v.push_back({g, g, g});
  }
  for (double t : {0.25, 0.75}) {
    for (int i = 0; i < 8; ++i) {
      const Rgb c = Chart::Patch((i + 0.5) / 8, t);
      v.push_back({c.r, c.g, c.b});
    }
  }
  for (int i = 0; i < 8; ++i) {
    const Rgb c = Chart::Skin((i + 0.5) / 8);
    v.push_back({c.r, c.g, c.b});
  }
  return v;
}

}  // namespace cmht::print
