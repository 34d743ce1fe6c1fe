#include "print/chart.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace cmht::print {
namespace {

struct Rgb {
  double r, g, b;
};

Rgb Mix(Rgb a, Rgb b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

uint32_t Hash(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352du;
  x ^= x >> 15;
  x *= 0x846ca68bu;
  return x ^ (x >> 16);
}

constexpr Rgb kWhite{1, 1, 1}, kBlack{0, 0, 0};

// The chart's sections, as bands of the height (top edge of each, 0..1).
constexpr double kGraySteps = 0.06, kColourRamps = 0.10, kPatches = 0.28,
                 kSkin = 0.36, kLines = 0.42, kText = 0.52, kPhoto = 0.62;

class Chart final : public RowSource {
 public:
  Chart(uint32_t width, uint32_t height)
      : width_(std::max<uint32_t>(width, 64)),
        height_(std::max<uint32_t>(height, 64)) {}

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

  Rgb Pixel(uint32_t x, uint32_t y) const {
    const double u = (x + 0.5) / width_, v = (y + 0.5) / height_;
    // A thin white gutter between sections keeps them apart.
    if (v < kGraySteps) return Gray(1 - u);
    if (v < kColourRamps) {
      const double step = std::floor(u * 11) / 10;  // 0, 10, ... 100 %
      return Gray(1 - std::min(step, 1.0));
    }
    if (v < kPatches)
      return ColourRamp(u, (v - kColourRamps) / (kPatches - kColourRamps));
    if (v < kSkin) return Patch(u, (v - kPatches) / (kSkin - kPatches));
    if (v < kLines) return Skin(u);
    if (v < kText) return Lines(x, y, u);
    if (v < kPhoto) return Text(x, y);
    return Photo(u, (v - kPhoto) / (1 - kPhoto));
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
  Rgb Lines(uint32_t x, uint32_t y, double u) const {
    const uint32_t top = static_cast<uint32_t>(kLines * height_);
    const uint32_t band = static_cast<uint32_t>((kText - kLines) * height_);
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

  // Lines of glyph-like marks (5 x 7 cells, spaced 6 x 9) at pixel sizes 1
  // to 4, black on white, with a few coloured words.
  Rgb Text(uint32_t x, uint32_t y) const {
    const uint32_t top = static_cast<uint32_t>(kText * height_);
    const uint32_t ly = y - top;
    uint32_t line_top = 0;
    for (uint32_t size = 1; size <= 4; ++size) {
      const uint32_t line_h = 9 * size;
      const uint32_t lines = 2;
      if (ly < line_top + lines * line_h) {
        const uint32_t in = ly - line_top;
        const uint32_t line = in / line_h;
        const uint32_t cy = (in % line_h) / size;  // 0..8
        const uint32_t cx = (x / size) % 6;        // 0..5
        const uint32_t glyph = (x / size) / 6;
        if (cy >= 7 || cx >= 5) return kWhite;
        // Every seventh glyph is a space.
        const uint32_t id = Hash(glyph * 977 + line * 31 + size);
        if (id % 7 == 0) return kWhite;
        const bool on = (Hash(id % 64 * 35 + cy * 5 + cx) & 3) == 0 ||
                        (cx == 0 && (id & 16)) || (cy == 6 && (id & 32));
        if (!on) return kWhite;
        const uint32_t word = glyph / 6;
        if (Hash(word + size * 101) % 5 == 0) return {0.8, 0.05, 0.1};
        if (Hash(word + size * 103) % 7 == 0) return {0.05, 0.2, 0.7};
        return kBlack;
      }
      line_top += lines * line_h + 4 * size;
    }
    return kWhite;
  }

  // A smooth scene: a sky gradient with a soft sun, rolling hills, and
  // a soft-edged reddish ball, all without hard edges.
  static Rgb Photo(double u, double t) {
    const Rgb sky = Mix({0.25, 0.45, 0.85}, {0.85, 0.90, 0.98}, t * 1.6);
    const double sun =
        std::exp(-((u - 0.7) * (u - 0.7) + (t - 0.2) * (t - 0.2)) / 0.004);
    Rgb c = Mix(sky, {1.0, 0.95, 0.7}, std::min(1.0, sun));
    const double hill =
        0.55 + 0.08 * std::sin(u * 9.0) + 0.05 * std::sin(u * 23.0 + 1);
    const double edge = std::clamp((t - hill) / 0.02 + 0.5, 0.0, 1.0);
    const Rgb grass =
        Mix({0.35, 0.62, 0.22}, {0.12, 0.30, 0.08}, (t - hill) * 2.5);
    c = Mix(c, grass, edge);
    const double d = std::hypot(u - 0.28, (t - 0.72) * 1.3);
    const double ball = std::clamp((0.16 - d) / 0.01, 0.0, 1.0);
    const double shade = std::clamp(
        1.1 - std::hypot(u - 0.24, (t - 0.66) * 1.3) * 4.5, 0.15, 1.0);
    c = Mix(c, {0.85 * shade, 0.25 * shade, 0.18 * shade}, ball);
    return c;
  }

  uint32_t width_, height_;
  uint32_t row_ = 0;
};

}  // namespace

std::unique_ptr<RowSource> MakeChart(uint32_t width, uint32_t height) {
  return std::make_unique<Chart>(width, height);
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
