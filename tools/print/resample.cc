#include "print/resample.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstring>

namespace cmht::print {
namespace {

// Keys' cubic with a = -0.5 (Catmull-Rom): 1 at 0, 0 at every other
// integer, support (-2, 2).
double Cubic(double x) {
  x = std::fabs(x);
  if (x < 1) return (1.5 * x - 2.5) * x * x + 1;
  if (x < 2) return ((-0.5 * x + 2.5) * x - 4) * x + 2;
  return 0;
}

// The first pass of a large reduction in height: `rows` rows, row j the
// average of source rows [j * in / rows, (j + 1) * in / rows), so that the
// rows stay evenly spaced over the picture whatever the ratio.
class AveragedRows final : public RowSource {
 public:
  AveragedRows(RowSource& source, uint32_t rows)
      : source_(source),
        rows_(rows),
        raw_(uint64_t{source.Width()} * source.Channels()),
        sum_(raw_.size()) {}
  uint32_t Width() const override { return source_.Width(); }
  uint32_t Height() const override { return rows_; }
  int Channels() const override { return source_.Channels(); }
  uint32_t XResolution() const override { return source_.XResolution(); }
  uint32_t YResolution() const override { return source_.YResolution(); }
  void ReadRow(uint16_t* row) override {
    const uint64_t end = (next_ + 1) * uint64_t{source_.Height()} / rows_;
    const uint64_t n = end - read_;
    std::fill(sum_.begin(), sum_.end(), 0);
    for (; read_ < end; ++read_) {
      source_.ReadRow(raw_.data());
      for (size_t s = 0; s < raw_.size(); ++s) sum_[s] += raw_[s];
    }
    for (size_t s = 0; s < sum_.size(); ++s)
      row[s] = static_cast<uint16_t>((sum_[s] + n / 2) / n);
    ++next_;
  }

 private:
  RowSource& source_;
  const uint32_t rows_;
  uint64_t next_ = 0, read_ = 0;
  std::vector<uint16_t> raw_;
  std::vector<uint64_t> sum_;
};

// Beyond a reduction of three times the cubic would need more than
// Resampler::kMaxWindowRows rows: the rows are first averaged down to
// twice the output height.
bool NeedsAveraging(uint32_t in, uint32_t out) {
  return out > 0 && uint64_t{in} > 3 * uint64_t{out};
}

}  // namespace

std::vector<FilterTaps> CubicTaps(uint32_t in, uint32_t out) {
  assert(in > 0 && out > 0);
  std::vector<FilterTaps> taps(out);
  const double scale = static_cast<double>(out) / in;
  const double stretch = scale < 1 ? 1 / scale : 1;  // kernel widening
  const double reach = 2 * stretch;
  for (uint32_t o = 0; o < out; ++o) {
    const double centre = (o + 0.5) / scale - 0.5;
    const auto first = static_cast<int64_t>(std::ceil(centre - reach));
    const auto last = static_cast<int64_t>(std::floor(centre + reach));
    double total = 0;
    std::vector<double> w;
    FilterTaps& t = taps[o];
    for (int64_t i = first; i <= last; ++i) {
      const double v = Cubic((i - centre) / stretch);
      if (v == 0) continue;
      const int64_t clamped = std::clamp<int64_t>(i, 0, int64_t{in} - 1);
      t.index.push_back(static_cast<uint32_t>(clamped));
      w.push_back(v);
      total += v;
    }
    for (double v : w) t.weight.push_back(static_cast<float>(v / total));
  }
  return taps;
}

Resampler::Resampler(RowSource& source, uint32_t out_width, uint32_t out_height,
                     bool colour)
    : averaged_(NeedsAveraging(source.Height(), out_height)
                    ? std::make_unique<AveragedRows>(source, 2 * out_height)
                    : nullptr),
      source_(averaged_ ? *averaged_ : source),
      out_width_(out_width),
      out_height_(out_height),
      colour_(colour),
      source_channels_(source.Channels()),
      work_channels_(colour && source.Channels() == 3 ? 3 : 1) {
  if (out_width == 0 || out_height == 0 || out_width > kMaxSide ||
      out_height > kMaxSide) {
    throw PrintError("printed size out of range: " + std::to_string(out_width) +
                     " x " + std::to_string(out_height) + " dots");
  }
  // The horizontal taps in three flat arrays, read in order by every row.
  x_first_.push_back(0);
  for (const FilterTaps& t : CubicTaps(source_.Width(), out_width)) {
    for (size_t k = 0; k < t.index.size(); ++k) {
      x_index_.push_back(t.index[k] * work_channels_);
      x_weight_.push_back(t.weight[k]);
    }
    x_first_.push_back(static_cast<uint32_t>(x_index_.size()));
  }
  y_taps_ = CubicTaps(source_.Height(), out_height);
  for (const FilterTaps& t : y_taps_) {
    const auto [lo, hi] = std::minmax_element(t.index.begin(), t.index.end());
    ring_rows_ = std::max(ring_rows_, *hi - *lo + 1);
  }
  assert(ring_rows_ <= kMaxWindowRows);
  raw_.resize(uint64_t{source_.Width()} * source_channels_);
  // One spare sample past the row, for FilterRowRgb's fourth lane.
  converted_.resize(uint64_t{source_.Width()} * work_channels_ + 1);
  const uint64_t sum_size = uint64_t{out_width_} * work_channels_;
  ring_.resize(ring_rows_ * sum_size);
  sum_.resize(sum_size);
  if (colour_ && work_channels_ == 3) bytes_.resize(sum_size + 1);
}

namespace {

// One row's horizontal pass, channels interleaved: output o sums the taps
// first[o] .. first[o + 1] - 1 (source offsets already times N), each
// channel from 0 in tap order.
template <int N>
void FilterRow(const float* src, const uint32_t* first, const uint32_t* index,
               const float* weight, uint32_t out_width, float* dst) {
  for (uint32_t o = 0; o < out_width; ++o) {
    float acc[N] = {};
    for (uint32_t k = first[o]; k < first[o + 1]; ++k) {
      const float* s = src + index[k];
      for (int c = 0; c < N; ++c) acc[c] += weight[k] * s[c];
    }
    for (int c = 0; c < N; ++c) dst[uint64_t{o} * N + c] = acc[c];
  }
}

// Four floats in one register (the vector extension of GCC and Clang):
// each lane's sum is the same sequence of single-precision operations as
// FilterRow's.
using Float4 = float __attribute__((vector_size(16)));

// FilterRow<3> a pixel at a time in the first three lanes of a vector. The
// fourth lane reads the next sample (the source row has a spare one) and
// lands on the next output's first, which that output then overwrites; the
// row's last output is summed by FilterRow itself.
void FilterRowRgb(const float* src, const uint32_t* first,
                  const uint32_t* index, const float* weight,
                  uint32_t out_width, float* dst) {
  if (out_width == 0) return;
  const uint32_t last = out_width - 1;
  for (uint32_t o = 0; o < last; ++o) {
    Float4 acc = {0, 0, 0, 0};
    for (uint32_t k = first[o]; k < first[o + 1]; ++k) {
      Float4 s;
      std::memcpy(&s, src + index[k], sizeof s);
      acc += weight[k] * s;
    }
    std::memcpy(dst + uint64_t{o} * 3, &acc, sizeof acc);
  }
  FilterRow<3>(src, first + last, index, weight, 1, dst + uint64_t{last} * 3);
}

}  // namespace

// The horizontally filtered source row, reading the source up to it. The
// vertical taps only move down, so a row leaves the ring only once no later
// output row needs it.
const float* Resampler::FilteredRow(uint32_t source_row) {
  const uint64_t stride = uint64_t{out_width_} * work_channels_;
  while (rows_read_ <= source_row) {
    source_.ReadRow(raw_.data());
    // The samples as floats once (every 16-bit value is exact), rather than
    // at each of the taps that read them.
    const uint32_t w = source_.Width();
    float* row = converted_.data();
    if (work_channels_ == source_channels_) {
      for (size_t i = 0; i < raw_.size(); ++i) row[i] = raw_[i];
    } else {  // colour to gray
      for (uint32_t x = 0; x < w; ++x) {
        const uint16_t* p = &raw_[uint64_t{x} * 3];
        row[x] = static_cast<uint16_t>(
            (19595u * p[0] + 38470u * p[1] + 7471u * p[2] + 32768u) >> 16);
      }
    }
    float* dst = &ring_[(rows_read_ % ring_rows_) * stride];
    if (work_channels_ == 3) {
      FilterRowRgb(row, x_first_.data(), x_index_.data(), x_weight_.data(),
                   out_width_, dst);
    } else {
      FilterRow<1>(row, x_first_.data(), x_index_.data(), x_weight_.data(),
                   out_width_, dst);
    }
    ++rows_read_;
  }
  assert(rows_read_ - source_row <= ring_rows_);
  return &ring_[(source_row % ring_rows_) * stride];
}

void Resampler::NextRow(uint8_t* out) {
  assert(next_out_ < out_height_);
  const FilterTaps& t = y_taps_[next_out_++];
  const uint32_t last = *std::max_element(t.index.begin(), t.index.end());
  FilteredRow(last);  // fills the ring up to the lowest row needed
  // Taps are summed in one pass, four at a time (the enlarging case needs
  // exactly four), so that the row is read and written once per four taps.
  const size_t n = sum_.size(), taps = t.index.size();
  size_t k = 0;
  for (; k + 4 <= taps || k == 0; k += 4) {
    const float* r[4];
    float w[4];
    for (size_t j = 0; j < 4; ++j) {
      const bool real = k + j < taps;
      r[j] = FilteredRow(t.index[real ? k + j : 0]);
      w[j] = real ? t.weight[k + j] : 0.0f;
    }
    // The ring rows and the sum never overlap: restrict lets the compiler
    // vectorise the sum.
    float* __restrict sum = sum_.data();
    const float* __restrict r0 = r[0];
    const float* __restrict r1 = r[1];
    const float* __restrict r2 = r[2];
    const float* __restrict r3 = r[3];
    const float w0 = w[0], w1 = w[1], w2 = w[2], w3 = w[3];
    if (k == 0) {
      for (size_t i = 0; i < n; ++i) {
        sum[i] = w0 * r0[i] + w1 * r1[i] + w2 * r2[i] + w3 * r3[i];
      }
    } else {
      for (size_t i = 0; i < n; ++i) {
        sum[i] += w0 * r0[i] + w1 * r1[i] + w2 * r2[i] + w3 * r3[i];
      }
    }
  }
  for (; k < taps; ++k) {
    const float* row = FilteredRow(t.index[k]);
    const float w = t.weight[k];
    for (size_t i = 0; i < n; ++i) sum_[i] += w * row[i];
  }
  // 16-bit scale to 8 bits: v / 257, rounded and clamped (branch-free, so
  // that the loops below vectorise).
  auto to8 = [](float v) {
    const float q =
        std::min(std::max(v * (1.0f / 257.0f) + 0.5f, 0.0f), 255.0f);
    return static_cast<uint8_t>(static_cast<int>(q));
  };
  // Local pointers that say the output bytes are not the sum (a byte store
  // could otherwise alias anything, the vector's own pointer included).
  const float* __restrict v = sum_.data();
  if (!colour_) {
    uint8_t* __restrict o = out;
    for (uint32_t x = 0; x < out_width_; ++x) o[x] = to8(v[x]);
  } else if (work_channels_ == 3) {
    // Three bytes a pixel first (a plain loop the vectoriser takes), then
    // spread to four, a pixel a word where the byte order allows it.
    uint8_t* __restrict b = bytes_.data();
    for (size_t i = 0; i < n; ++i) b[i] = to8(v[i]);
    if constexpr (std::endian::native == std::endian::little) {
      for (uint32_t x = 0; x < out_width_; ++x) {
        uint32_t word;
        std::memcpy(&word, b + 3 * size_t{x}, 4);  // bytes_ has a spare byte
        word &= 0x00FFFFFFu;
        std::memcpy(out + 4 * size_t{x}, &word, 4);
      }
    } else {
      for (uint32_t x = 0; x < out_width_; ++x) {
        for (int c = 0; c < 3; ++c) out[4 * x + c] = b[3 * x + c];
        out[4 * x + 3] = 0;
      }
    }
  } else {
    uint8_t* __restrict o = out;
    for (uint32_t x = 0; x < out_width_; ++x) {
      const uint8_t g = to8(v[x]);
      o[4 * x] = o[4 * x + 1] = o[4 * x + 2] = g;
      o[4 * x + 3] = 0;
    }
  }
}

}  // namespace cmht::print
