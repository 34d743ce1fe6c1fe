#include "print/page_layout.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

namespace cmht::print {
namespace {

std::string Lower(std::string s) {
  for (char& c : s)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

uint32_t Dots(double mm, uint32_t dpi) {
  const double d = std::round(mm / 25.4 * dpi);
  if (!(d >= 1)) return 1;
  return d > kMaxSide ? kMaxSide + 1 : static_cast<uint32_t>(d);
}

// The picture's rows and columns, spread over the page's, in source pixels.
class PlacedSource final : public RowSource {
 public:
  PlacedSource(RowSource& picture, uint32_t w, uint32_t h, int64_t left,
               int64_t top)
      : picture_(picture),
        width_(w),
        height_(h),
        left_(left),
        top_(top),
        channels_(picture.Channels()),
        inner_(uint64_t{picture.Width()} * channels_) {}

  uint32_t Width() const override { return width_; }
  uint32_t Height() const override { return height_; }
  int Channels() const override { return channels_; }

  void ReadRow(uint16_t* row) override {
    const int64_t y = next_++ - top_;
    std::fill(row, row + uint64_t{width_} * channels_, uint16_t{65535});
    if (y < 0 || y >= picture_.Height()) return;
    // Rows above the page (a negative top) are read and dropped.
    while (read_ <= y) {
      picture_.ReadRow(inner_.data());
      ++read_;
    }
    const int64_t from = std::max<int64_t>(0, -left_);
    const int64_t to = std::min<int64_t>(picture_.Width(), width_ - left_);
    for (int64_t x = from; x < to; ++x) {
      for (int c = 0; c < channels_; ++c) {
        row[(x + left_) * channels_ + c] = inner_[x * channels_ + c];
      }
    }
  }

 private:
  RowSource& picture_;
  uint32_t width_, height_;
  int64_t left_, top_;
  int channels_;
  std::vector<uint16_t> inner_;
  int64_t next_ = 0, read_ = 0;
};

}  // namespace

PageSize ParsePageSize(const std::string& text) {
  struct Named {
    const char* name;
    double w, h;
  };
  static const Named kSizes[] = {
      {"a3", 297, 420}, {"a4", 210, 297},         {"a5", 148, 210},
      {"a6", 105, 148}, {"letter", 215.9, 279.4}, {"legal", 215.9, 355.6}};
  const std::string t = Lower(text);
  for (const Named& n : kSizes) {
    if (t == n.name) return {n.w, n.h};
  }
  // WxHmm
  if (t.size() > 2 && t.compare(t.size() - 2, 2, "mm") == 0) {
    const std::string body = t.substr(0, t.size() - 2);
    const size_t x = body.find('x');
    if (x != std::string::npos) {
      char* end = nullptr;
      const double w = std::strtod(body.c_str(), &end);
      const bool w_ok = end == body.c_str() + x;
      const double h = std::strtod(body.c_str() + x + 1, &end);
      if (w_ok && *end == 0 && w >= 10 && h >= 10 && w <= 5000 && h <= 5000) {
        return {w, h};
      }
    }
  }
  throw PrintError("--page " + text +
                   ": not a page size (A3, A4, A5, A6, Letter, Legal, or "
                   "WxHmm from 10 to 5000 mm, such as 100x150mm)");
}

Fit ParseFit(const std::string& text) {
  const std::string t = Lower(text);
  if (t == "auto") return Fit::kAuto;
  if (t == "page") return Fit::kPage;
  if (t == "width") return Fit::kWidth;
  if (t == "none") return Fit::kNone;
  throw PrintError("--fit " + text + ": not a fit (auto, page, width or none)");
}

Layout LayOut(const LayoutRequest& r, uint32_t w, uint32_t h, uint32_t x_dpi,
              uint32_t y_dpi) {
  const double area_w = r.page.width_mm - 2 * r.margin_mm;
  const double area_h = r.page.height_mm - 2 * r.margin_mm;
  if (!(area_w >= 1 && area_h >= 1)) {
    throw PrintError("--margin " + std::to_string(r.margin_mm) +
                     " mm leaves no printable area on the page");
  }
  // The picture's size in millimetres.
  const bool stated = x_dpi && y_dpi;
  const double own_w = stated ? w * 25.4 / x_dpi : 0;
  const double own_h = stated ? h * 25.4 / y_dpi : 0;
  // Without a stated resolution, pixels are taken square.
  const double aspect = stated ? own_h / own_w : double(h) / w;
  double pw = 0;
  const double whole = std::min(area_w, area_h / aspect);
  if (r.width_dots) {
    pw = r.width_dots * 25.4 / r.x_resolution;
  } else if (r.width_mm > 0) {
    pw = r.width_mm;
  } else {
    switch (r.fit) {
      case Fit::kAuto:
        pw = stated ? std::min(own_w, whole) : whole;
        break;
      case Fit::kPage:
        pw = whole;
        break;
      case Fit::kWidth:
        pw = area_w;
        break;
      case Fit::kNone:
        pw = stated ? own_w : whole;
        break;
    }
  }
  Layout l;
  l.picture_width = r.width_dots ? r.width_dots : Dots(pw, r.x_resolution);
  l.picture_height = Dots(pw * aspect, r.y_resolution);
  if (!r.on_page) {
    l.width = l.picture_width;
    l.height = l.picture_height;
    return l;
  }
  l.width = Dots(area_w, r.x_resolution);
  l.height = Dots(area_h, r.y_resolution);
  l.left = (int64_t{l.width} - l.picture_width) / 2;
  l.top = (int64_t{l.height} - l.picture_height) / 2;
  return l;
}

std::unique_ptr<RowSource> PlaceOnPage(RowSource& picture, const Layout& l) {
  // Source pixels per dot, across and down.
  const double sx = double(picture.Width()) / l.picture_width;
  const double sy = double(picture.Height()) / l.picture_height;
  const double w = std::round(l.width * sx), h = std::round(l.height * sy);
  if (w > kMaxSide || h > kMaxSide ||
      w * picture.Channels() > double(kMaxSamplesPerRow)) {
    throw PrintError("the page is too large for a picture of " +
                     std::to_string(picture.Width()) + " x " +
                     std::to_string(picture.Height()) + " pixels at this size");
  }
  return std::make_unique<PlacedSource>(
      picture, static_cast<uint32_t>(std::max(1.0, w)),
      static_cast<uint32_t>(std::max(1.0, h)), std::llround(l.left * sx),
      std::llround(l.top * sy));
}

}  // namespace cmht::print
