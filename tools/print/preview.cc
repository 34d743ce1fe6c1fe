#include "print/preview.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "print/png_writer.h"
#include "print/row_source.h"

namespace cmht::print {
namespace {

// Reflectance of each ink in red, green and blue (paper = 1): a cyan absorbs
// most red, and so on. Fully covered cells of one ink show these colours.
constexpr float kInkColour[4][3] = {
    {0.00f, 0.66f, 0.93f},  // cyan
    {0.93f, 0.00f, 0.55f},  // magenta
    {1.00f, 0.95f, 0.00f},  // yellow
    {0.13f, 0.12f, 0.12f},  // black
};

}  // namespace

static_assert(kMaxSide < (uint64_t{1} << Preview::kCountBits),
              "a row's dots of one code fit their field");

Preview::Preview(const PreviewSetup& setup)
    : s_(setup), dots_per_byte_(8 / setup.bits) {
  assert(s_.bits == 1 || s_.bits == 2);
  assert(s_.planes == 1 || s_.planes == 4);
  // Vertical reduction keeps the physical aspect of a preview pixel square.
  const double ratio = s_.x_resolution && s_.y_resolution
                           ? double(s_.y_resolution) / s_.x_resolution
                           : 1.0;
  // Horizontal reduction: enough for the widest and the tallest preview
  // allowed; 1 when the page fits, else a whole number of packed bytes per
  // preview pixel so that a byte never straddles two.
  uint64_t f = (uint64_t{s_.width} + s_.max_width - 1) / s_.max_width;
  if (s_.max_height != 0) {
    const double tall = std::ceil(double(s_.height) / (ratio * s_.max_height));
    f = std::max<uint64_t>(f, static_cast<uint64_t>(tall));
  }
  if (f <= 1) {
    fx_ = 1;
  } else {
    fx_ = static_cast<uint32_t>((f + dots_per_byte_ - 1) / dots_per_byte_ *
                                dots_per_byte_);
  }
  fy_ = std::max<uint32_t>(1, static_cast<uint32_t>(std::lround(fx_ * ratio)));
  out_width_ = (s_.width + fx_ - 1) / fx_;
  out_height_ = (s_.height + fy_ - 1) / fy_;
  acc_.assign(size_t{4} * out_width_, 0.0f);
  rgb_.resize(size_t{3} * out_width_);
  crop_w_ = std::min(s_.crop, s_.width);
  crop_h_ = std::min(s_.crop, s_.height);
  crop_.assign(size_t{3} * crop_w_ * crop_h_, 255);
  cells_x_ = (s_.width + kCropCell - 1) / kCropCell;
  cells_y_ = (s_.height + kCropCell - 1) / kCropCell;
  cell_ink_.assign(size_t{cells_x_} * s_.planes, 0.0f);
  // Windows of whole cells: as many as the crop spans, at most the page.
  window_x_ = std::min(cells_x_, (crop_w_ + kCropCell - 1) / kCropCell);
  window_y_ = std::min(cells_y_, (crop_h_ + kCropCell - 1) / kCropCell);
  sums_.assign((size_t{window_y_} + 1) * (size_t{cells_x_} + 1), 0.0);
  counts_.assign(s_.planes, DotCounts{});
  const std::array<double, 4> cover = s_.drops.CoverOfCode(s_.bits);
  const std::array<double, 4> ink = s_.drops.InkOfCode(s_.bits);
  for (int c = 0; c < 4; ++c) {
    code_value_[c] = static_cast<float>(s_.proof ? ink[c] : cover[c]);
  }
  for (int b = 0; b < 256; ++b) {
    for (int d = 0; d < dots_per_byte_; ++d) {
      const int shift = 8 - s_.bits * (d + 1);
      const int code = (b >> shift) & ((1 << s_.bits) - 1);
      if (code) {
        byte_packed_codes_[b] += uint64_t{1} << (kCountBits * (code - 1));
      }
      byte_value_[b] += code_value_[code];
      byte_ink_[b] += ink[code];
    }
  }
  // Every combination of codes across the planes, for the crop: 4^planes
  // (or 2^planes) colours, plane 0 in the lowest bits of the index.
  const int codes = 1 << s_.bits;
  int combos = 1;
  for (int p = 0; p < s_.planes; ++p) combos *= codes;
  std::vector<float> inks(size_t(combos) * s_.planes);
  for (int i = 0; i < combos; ++i) {
    int rest = i;
    for (int p = 0; p < s_.planes; ++p) {
      inks[size_t(i) * s_.planes + p] = code_value_[rest % codes];
      rest /= codes;
    }
  }
  crop_colours_.resize(size_t{3} * combos);
  if (s_.proof) {
    s_.proof->Render(inks.data(), s_.planes, combos, crop_colours_.data());
  } else {
    for (int i = 0; i < combos; ++i) {
      RenderInks(&inks[size_t(i) * s_.planes], &crop_colours_[3 * size_t(i)]);
    }
  }
  inks_.resize(size_t{4} * out_width_);
}

void Preview::RenderInks(const float* inks, uint8_t* rgb) const {
  for (int c = 0; c < 3; ++c) {
    float r = 1.0f;
    for (int p = 0; p < s_.planes; ++p) {
      const int ink = s_.planes == 1 ? 3 : p;
      r *= 1.0f - inks[p] * (1.0f - kInkColour[ink][c]);
    }
    rgb[c] = static_cast<uint8_t>(std::lround(std::clamp(r, 0.0f, 1.0f) * 255));
  }
}

void Preview::AddRow(const uint8_t* const* rows) {
  assert(row_ < s_.height);
  const uint32_t bytes = (s_.width + dots_per_byte_ - 1) / dots_per_byte_;
  const uint32_t mask = (1u << s_.bits) - 1;
  for (int p = 0; p < s_.planes; ++p) {
    const uint8_t* r = rows[p];
    float* acc = &acc_[static_cast<size_t>(p) * out_width_];
    // Bytes past the row's last dot hold 0 (no dot), so whole bytes count.
    // A cell is a whole number of bytes wide.
    const uint32_t cell_bytes = kCropCell / dots_per_byte_;
    float* cells = &cell_ink_[size_t{cells_x_} * p];
    uint64_t packed = 0;
    for (uint32_t start = 0, cell_x = 0; start < bytes;
         start += cell_bytes, ++cell_x) {
      const uint32_t end = std::min(bytes, start + cell_bytes);
      double cell = 0;
      for (uint32_t i = start; i < end; ++i) {
        const uint8_t b = r[i];
        packed += byte_packed_codes_[b];
        cell += byte_ink_[b];
      }
      cells[cell_x] += static_cast<float>(cell);
    }
    DotCounts& counts = counts_[p];
    for (int c = 1; c < 4; ++c) {
      counts[c] += (packed >> (kCountBits * (c - 1))) &
                   ((uint64_t{1} << kCountBits) - 1);
    }
    if (fx_ == 1) {
      for (uint32_t x = 0; x < s_.width; ++x) {
        const uint32_t code = (r[x / dots_per_byte_] >>
                               (8 - s_.bits * (x % dots_per_byte_ + 1))) &
                              mask;
        acc[x] += code_value_[code];
      }
    } else {
      // Each pixel's bytes summed in the order they come, one pixel after
      // the other.
      const uint32_t per = fx_ / dots_per_byte_;
      const uint32_t whole = bytes / per;
      for (uint32_t x = 0; x < whole; ++x) {
        float a = acc[x];
        for (uint32_t j = 0; j < per; ++j) a += byte_value_[r[x * per + j]];
        acc[x] = a;
      }
      for (uint32_t i = whole * per; i < bytes; ++i) {
        acc[whole] += byte_value_[r[i]];
      }
    }
  }
  ++row_;
  if (row_ % kCropCell == 0 || row_ == s_.height) ScoreCells();
  if (++band_rows_ == fy_ || row_ == s_.height) EmitRow();
}

// A cell's score: summed over the planes, m(1 - m) of its mean ink m. Each
// finished row of cells adds a row to the table of sums from the top left
// corner, and once the table reaches a window's height below a row of
// window positions, those windows are compared: only the last wy + 1 rows
// of the table are kept, so the choice takes the same memory for any page
// height.
void Preview::ScoreCells() {
  const uint32_t cy = cell_rows_;
  const double rows = std::min(kCropCell, s_.height - cy * kCropCell);
  const size_t stride = size_t{cells_x_} + 1;
  const size_t ring = size_t{window_y_} + 1;
  const double* above = &sums_[(cy % ring) * stride];
  double* row = &sums_[((cy + 1) % ring) * stride];
  row[0] = 0;
  double across = 0;
  for (uint32_t cx = 0; cx < cells_x_; ++cx) {
    const double dots = rows * std::min(kCropCell, s_.width - cx * kCropCell);
    double score = 0;
    for (int p = 0; p < s_.planes; ++p) {
      const double m = cell_ink_[size_t{cells_x_} * p + cx] / dots;
      score += m * (1 - m);
    }
    across += static_cast<float>(score);
    row[cx + 1] = above[cx + 1] + across;
  }
  std::fill(cell_ink_.begin(), cell_ink_.end(), 0.0f);
  ++cell_rows_;
  if (cell_rows_ >= window_y_) CompareWindows(cell_rows_ - window_y_);
}

// The windows whose top row of cells is cy, left to right: the best so far
// is kept, and among scores within a millionth the one nearest the middle.
void Preview::CompareWindows(uint32_t cy) {
  const size_t stride = size_t{cells_x_} + 1;
  const size_t ring = size_t{window_y_} + 1;
  const double* top = &sums_[(cy % ring) * stride];
  const double* bottom = &sums_[((cy + window_y_) % ring) * stride];
  const uint32_t wx = window_x_;
  const double mid_x = (s_.width - crop_w_) / 2.0;
  const double mid_y = (s_.height - crop_h_) / 2.0;
  for (uint32_t cx = 0; cx + wx <= cells_x_; ++cx) {
    const double score = bottom[cx + wx] - top[cx + wx] - bottom[cx] + top[cx];
    const uint32_t x = std::min(cx * kCropCell, s_.width - crop_w_);
    const uint32_t y = std::min(cy * kCropCell, s_.height - crop_h_);
    const double distance = std::hypot(x - mid_x, y - mid_y);
    const double tolerance = 1e-6 * std::max(1.0, best_score_);
    if (score > best_score_ + tolerance ||
        (score >= best_score_ - tolerance && distance < best_distance_)) {
      best_score_ = std::max(score, best_score_);
      best_distance_ = distance;
      best_x_ = x;
      best_y_ = y;
    }
  }
}

Preview::CropWindow Preview::ChooseCrop() const {
  assert(cell_rows_ == cells_y_);
  CropWindow best;
  best.width = crop_w_;
  best.height = crop_h_;
  best.x = best_x_;
  best.y = best_y_;
  best.busiest = best_score_ > 1e-9;
  if (!best.busiest) {
    best.x = static_cast<uint32_t>((s_.width - crop_w_) / 2.0);
    best.y = static_cast<uint32_t>((s_.height - crop_h_) / 2.0);
  }
  return best;
}

void Preview::AddCropRow(const CropWindow& window, uint32_t row,
                         const uint8_t* const* rows) {
  assert(row < crop_h_ && window.x + crop_w_ <= s_.width);
  const uint32_t mask = (1u << s_.bits) - 1;
  uint8_t* out = &crop_[size_t{3} * crop_w_ * row];
  for (uint32_t x = window.x; x < window.x + crop_w_; ++x) {
    uint32_t combo = 0;
    for (int p = s_.planes - 1; p >= 0; --p) {
      const uint32_t code = (rows[p][x / dots_per_byte_] >>
                             (8 - s_.bits * (x % dots_per_byte_ + 1))) &
                            mask;
      combo = (combo << s_.bits) | code;
    }
    std::copy_n(&crop_colours_[3 * size_t{combo}], 3, out);
    out += 3;
  }
}

void Preview::EmitRow() {
  for (uint32_t x = 0; x < out_width_; ++x) {
    const uint32_t cols = std::min(fx_, s_.width - x * fx_);
    const float n = float(cols) * float(band_rows_);
    float* inks = &inks_[size_t{x} * s_.planes];
    for (int p = 0; p < s_.planes; ++p) {
      inks[p] = acc_[static_cast<size_t>(p) * out_width_ + x] / n;
    }
    if (!s_.proof) RenderInks(inks, &rgb_[size_t{3} * x]);
  }
  if (s_.proof) {
    s_.proof->Render(inks_.data(), s_.planes, out_width_, rgb_.data());
  }
  if (preview_png_) {
    preview_png_->WriteRow(rgb_.data());
  } else {
    pixels_.insert(pixels_.end(), rgb_.begin(), rgb_.end());
  }
  std::fill(acc_.begin(), acc_.end(), 0.0f);
  band_rows_ = 0;
}

void Preview::Open(const std::string& preview_path,
                   const std::string& crop_path) {
  assert(!preview_png_);
  const uint32_t px = s_.x_resolution / fx_, py = s_.y_resolution / fy_;
  preview_png_ = std::make_unique<PngWriter>(
      preview_path, out_width_, out_height_, 3, px, py, PngDeflate::kRuns);
  crop_png_ = std::make_unique<PngWriter>(crop_path, crop_w_, crop_h_, 3,
                                          s_.x_resolution, s_.y_resolution);
  for (size_t i = 0; i < pixels_.size(); i += size_t{3} * out_width_) {
    preview_png_->WriteRow(&pixels_[i]);
  }
  pixels_ = {};
}

void Preview::Finish() {
  assert(row_ == s_.height && preview_png_);
  for (uint32_t y = 0; y < crop_h_; ++y) {
    crop_png_->WriteRow(&crop_[size_t{3} * crop_w_ * y]);
  }
  preview_png_->End();
  crop_png_->End();
  preview_png_->Commit();
  crop_png_->Commit();
}

void Preview::Write(const std::string& preview_path,
                    const std::string& crop_path) {
  Open(preview_path, crop_path);
  Finish();
}

std::vector<double> Preview::InkLaid() const {
  const std::array<double, 4> ink = s_.drops.InkOfCode(s_.bits);
  std::vector<double> v(s_.planes);
  const double cells = double(s_.width) * s_.height;
  for (int p = 0; p < s_.planes; ++p) {
    double sum = 0;
    for (int c = 1; c < 4; ++c) sum += double(counts_[p][c]) * ink[c];
    v[p] = sum / cells;
  }
  return v;
}

}  // namespace cmht::print
