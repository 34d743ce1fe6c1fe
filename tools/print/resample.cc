#include "print/resample.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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

// Bytes past a colour row's three bytes a pixel, read but not used by the
// last shuffle that spreads them to four.
constexpr size_t kSpareBytes = 16;

}  // namespace

FilterTaps CubicTapsAt(uint32_t in, uint32_t out, uint32_t o) {
  assert(in > 0 && out > 0 && o < out);
  const double scale = static_cast<double>(out) / in;
  const double stretch = scale < 1 ? 1 / scale : 1;  // kernel widening
  const double reach = 2 * stretch;
  const double centre = (o + 0.5) / scale - 0.5;
  const auto first = static_cast<int64_t>(std::ceil(centre - reach));
  const auto last = static_cast<int64_t>(std::floor(centre + reach));
  double total = 0;
  std::vector<double> w;
  FilterTaps t;
  for (int64_t i = first; i <= last; ++i) {
    const double v = Cubic((i - centre) / stretch);
    if (v == 0) continue;
    const int64_t clamped = std::clamp<int64_t>(i, 0, int64_t{in} - 1);
    t.index.push_back(static_cast<uint32_t>(clamped));
    w.push_back(v);
    total += v;
  }
  for (double v : w) t.weight.push_back(static_cast<float>(v / total));
  return t;
}

std::vector<FilterTaps> CubicTaps(uint32_t in, uint32_t out) {
  std::vector<FilterTaps> taps(out);
  for (uint32_t o = 0; o < out; ++o) taps[o] = CubicTapsAt(in, out, o);
  return taps;
}

Resampler::Resampler(RowSource& source, uint32_t out_width, uint32_t out_height,
                     bool colour, bool wide)
    : averaged_(NeedsAveraging(source.Height(), out_height)
                    ? std::make_unique<AveragedRows>(source, 2 * out_height)
                    : nullptr),
      source_(averaged_ ? *averaged_ : source),
      out_width_(out_width),
      out_height_(out_height),
      colour_(colour),
      source_channels_(source.Channels()),
      work_channels_(colour && source.Channels() == 3 ? 3 : 1),
      wide_(wide && WideVectors()) {
  if (out_width == 0 || out_height == 0 || out_width > kMaxSide ||
      out_height > kMaxSide) {
    throw PrintError("printed size out of range: " + std::to_string(out_width) +
                     " x " + std::to_string(out_height) + " dots");
  }
  // The horizontal taps in three flat arrays, read in order by every row.
  // Enlarging takes four taps an output (one where an output falls on a
  // sample): those are padded to four with taps of weight 0, which add 0
  // to the sum and leave it as it was, so that every output has four.
  const std::vector<FilterTaps> x_taps = CubicTaps(source_.Width(), out_width);
  size_t most_taps = 0;
  for (const FilterTaps& t : x_taps) {
    most_taps = std::max(most_taps, t.index.size());
  }
  x_four_taps_ = most_taps <= 4;
  x_first_.push_back(0);
  for (const FilterTaps& t : x_taps) {
    for (size_t k = 0; k < t.index.size(); ++k) {
      x_index_.push_back(t.index[k] * work_channels_);
      x_weight_.push_back(t.weight[k]);
    }
    for (size_t k = t.index.size(); x_four_taps_ && k < 4; ++k) {
      x_index_.push_back(t.index[0] * work_channels_);
      x_weight_.push_back(0.0f);
    }
    x_first_.push_back(static_cast<uint32_t>(x_index_.size()));
  }
  if (x_four_taps_ && work_channels_ == 1) {
    x_index_by_tap_.resize(size_t{4} * out_width);
    x_weight_by_tap_.resize(size_t{4} * out_width);
    for (uint32_t o = 0; o < out_width; ++o) {
      for (size_t k = 0; k < 4; ++k) {
        x_index_by_tap_[k * out_width + o] = x_index_[4 * size_t{o} + k];
        x_weight_by_tap_[k * out_width + o] = x_weight_[4 * size_t{o} + k];
      }
    }
  }
  // The vertical taps are made again row by row as the rows go out (kept
  // for the whole page they would grow with its height); here only the
  // window and the taps they need.
  size_t taps = 0;
  for (uint32_t o = 0; o < out_height; ++o) {
    const FilterTaps t = CubicTapsAt(source_.Height(), out_height, o);
    const auto [lo, hi] = std::minmax_element(t.index.begin(), t.index.end());
    ring_rows_ = std::max(ring_rows_, *hi - *lo + 1);
    taps = std::max(taps, t.index.size());
  }
  tap_rows_.resize(taps);
  assert(ring_rows_ <= kMaxWindowRows);
  raw_.resize(uint64_t{source_.Width()} * source_channels_);
  // One spare sample past the row, for FilterRowRgb's fourth lane.
  converted_.resize(uint64_t{source_.Width()} * work_channels_ + 1);
  const uint64_t sum_size = uint64_t{out_width_} * work_channels_;
  ring_.resize(ring_rows_ * sum_size);
  sum_.resize(sum_size);
  if (colour_ && work_channels_ == 3) bytes_.resize(sum_size + kSpareBytes);
}

namespace {

// The loops over a row are compiled twice, for the baseline processor and
// for one with AVX2, and the resampler takes the second where the processor
// has it. Both run the same single-precision operations in the same order
// (AVX2 brings no fused multiply-add), so the rows come out the same bytes;
// only the vectors are wider.
#define CMHT_ROW_LOOP [[gnu::always_inline]] inline

// One row's horizontal pass, channels interleaved: output o sums the taps
// first[o] .. first[o + 1] - 1 (source offsets already times N), each
// channel from 0 in tap order.
template <int N>
CMHT_ROW_LOOP void FilterRow(const float* src, const uint32_t* first,
                             const uint32_t* index, const float* weight,
                             uint32_t out_width, float* dst) {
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
// Outputs before from are already made.
CMHT_ROW_LOOP void FilterRowRgb(const float* src, const uint32_t* first,
                                const uint32_t* index, const float* weight,
                                uint32_t out_width, float* dst,
                                uint32_t from = 0) {
  if (out_width == 0) return;
  const uint32_t last = out_width - 1;
  for (uint32_t o = from; o < last; ++o) {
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

#if defined(__x86_64__)
// FilterRowRgb where every output has four taps (first[o] = 4 o), two
// pixels to a register: each half runs FilterRowRgb's operations for its
// pixel, in the same order. The outputs go out in order, each half's fourth
// lane landing on the next output's first as in FilterRowRgb, and the pairs
// stop short of the row's last output, whose fourth lane would land past
// the row. Returns how many outputs were made.
// Tap k of pixels o (low half) and o + 1 (high half), at = index + 4 o.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256 TapPair(
    const float* src, const uint32_t* at, int k) {
  return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(src + at[k])),
                              _mm_loadu_ps(src + at[4 + k]), 1);
}

[[gnu::target("avx2")]] uint32_t FilterRowRgbFourWide(const float* src,
                                                      const uint32_t* index,
                                                      const float* weight,
                                                      uint32_t out_width,
                                                      float* dst) {
  uint32_t o = 0;
  for (; o + 2 < out_width; o += 2) {
    const uint32_t* at = index + 4 * size_t{o};
    // Weights: pixel o's four in the low half, pixel o + 1's in the high;
    // each permute spreads tap k's over its half.
    const __m256 w = _mm256_loadu_ps(weight + 4 * size_t{o});
    __m256 acc = _mm256_setzero_ps();
    acc = _mm256_add_ps(
        acc, _mm256_mul_ps(_mm256_permute_ps(w, 0x00), TapPair(src, at, 0)));
    acc = _mm256_add_ps(
        acc, _mm256_mul_ps(_mm256_permute_ps(w, 0x55), TapPair(src, at, 1)));
    acc = _mm256_add_ps(
        acc, _mm256_mul_ps(_mm256_permute_ps(w, 0xAA), TapPair(src, at, 2)));
    acc = _mm256_add_ps(
        acc, _mm256_mul_ps(_mm256_permute_ps(w, 0xFF), TapPair(src, at, 3)));
    _mm_storeu_ps(dst + 3 * size_t{o}, _mm256_castps256_ps128(acc));
    _mm_storeu_ps(dst + 3 * size_t{o} + 3, _mm256_extractf128_ps(acc, 1));
  }
  return o;
}

// FilterRow<1> where every output has four taps, eight outputs to a
// register: each lane runs FilterRow's operations for its output, in the
// same order. index and weight hold tap k of output o at k * out_width + o.
// Returns how many outputs were made (a multiple of eight).
[[gnu::target("avx2")]] uint32_t FilterRowGrayFourWide(const float* src,
                                                       const uint32_t* index,
                                                       const float* weight,
                                                       uint32_t out_width,
                                                       float* dst) {
  uint32_t o = 0;
  for (; o + 8 <= out_width; o += 8) {
    __m256 acc = _mm256_setzero_ps();
    for (size_t k = 0; k < 4; ++k) {
      const __m256i at = _mm256_loadu_si256(
          reinterpret_cast<const __m256i*>(index + k * out_width + o));
      const __m256 s = _mm256_i32gather_ps(src, at, 4);
      acc = _mm256_add_ps(
          acc, _mm256_mul_ps(_mm256_loadu_ps(weight + k * out_width + o), s));
    }
    _mm256_storeu_ps(dst + o, acc);
  }
  return o;
}
#endif

// A source row to floats (every 16-bit value is exact), rather than at each
// of the taps that read it; colour to gray when the output is gray.
CMHT_ROW_LOOP void ConvertRow(const uint16_t* raw, uint32_t width,
                              int source_channels, int work_channels,
                              float* row) {
  if (work_channels == source_channels) {
    const size_t n = size_t{width} * source_channels;
    for (size_t i = 0; i < n; ++i) row[i] = raw[i];
  } else {
    for (uint32_t x = 0; x < width; ++x) {
      const uint16_t* p = &raw[uint64_t{x} * 3];
      row[x] = static_cast<uint16_t>(
          (19595u * p[0] + 38470u * p[1] + 7471u * p[2] + 32768u) >> 16);
    }
  }
}

// The horizontal pass of one source row into dst.
struct HorizontalPass {
  const uint16_t* raw;
  uint32_t source_width;
  int source_channels, work_channels;
  float* converted;
  const uint32_t *first, *index;
  const float* weight;
  uint32_t out_width;
  bool four_taps;  // every output has four taps
  // A gray row's taps by tap (Resampler::x_index_by_tap_), or null.
  const uint32_t* index_by_tap;
  const float* weight_by_tap;
  float* dst;
};

template <bool kWide>
CMHT_ROW_LOOP void RunHorizontal(const HorizontalPass& h) {
  ConvertRow(h.raw, h.source_width, h.source_channels, h.work_channels,
             h.converted);
  if (h.work_channels == 3) {
    uint32_t made = 0;
#if defined(__x86_64__)
    if constexpr (kWide) {
      if (h.four_taps) {
        made = FilterRowRgbFourWide(h.converted, h.index, h.weight, h.out_width,
                                    h.dst);
      }
    }
#endif
    FilterRowRgb(h.converted, h.first, h.index, h.weight, h.out_width, h.dst,
                 made);
  } else {
    uint32_t made = 0;
#if defined(__x86_64__)
    if constexpr (kWide) {
      if (h.index_by_tap) {
        made = FilterRowGrayFourWide(h.converted, h.index_by_tap,
                                     h.weight_by_tap, h.out_width, h.dst);
      }
    }
#endif
    FilterRow<1>(h.converted, h.first + made, h.index, h.weight,
                 h.out_width - made, h.dst + made);
  }
}

// Sixteen bytes in one register.
using Bytes16 = uint8_t __attribute__((vector_size(16)));

// The vertical pass of one output row: the filtered rows weighted and
// summed, then rounded to bytes in the layout the halftoner reads.
struct VerticalPass {
  const float* const* rows;  // one per tap
  const float* weight;
  size_t taps;
  float* sum;  // n floats
  size_t n;
  uint32_t out_width;
  bool colour;
  int work_channels;
  uint8_t* bytes;  // n + kSpareBytes, for a colour row from colour
  uint8_t* out;
};

// 16-bit scale to 8 bits: v / 257, rounded and clamped (branch-free, so
// that the loops below vectorise).
CMHT_ROW_LOOP uint8_t To8(float x) {
  const float q = std::min(std::max(x * (1.0f / 257.0f) + 0.5f, 0.0f), 255.0f);
  return static_cast<uint8_t>(static_cast<int>(q));
}

// Up to four taps of the vertical pass; taps past the real ones read the
// first row at weight 0.
struct FourTaps {
  const float* r[4];
  float w[4];
};

CMHT_ROW_LOOP FourTaps TapsFrom(const VerticalPass& v, size_t k) {
  FourTaps t;
  for (size_t j = 0; j < 4; ++j) {
    const bool real = k + j < v.taps;
    t.r[j] = v.rows[real ? k + j : 0];
    t.w[j] = real ? v.weight[k + j] : 0.0f;
  }
  return t;
}

// The vertical sum of sample i of an output row: four rows weighted and
// summed in registers, or read from the row of sums. At8 is the same for
// eight samples at once, lane for lane the same operations in the same
// order.
struct FusedSum {
  const float* r0;
  const float* r1;
  const float* r2;
  const float* r3;
  float w0, w1, w2, w3;
  CMHT_ROW_LOOP float At(size_t i) const {
    return w0 * r0[i] + w1 * r1[i] + w2 * r2[i] + w3 * r3[i];
  }
#if defined(__x86_64__)
  [[gnu::target("avx2"), gnu::always_inline]] __m256 At8(size_t i) const {
    const __m256 a = _mm256_mul_ps(_mm256_set1_ps(w0), _mm256_loadu_ps(r0 + i));
    const __m256 b = _mm256_mul_ps(_mm256_set1_ps(w1), _mm256_loadu_ps(r1 + i));
    const __m256 c = _mm256_mul_ps(_mm256_set1_ps(w2), _mm256_loadu_ps(r2 + i));
    const __m256 d = _mm256_mul_ps(_mm256_set1_ps(w3), _mm256_loadu_ps(r3 + i));
    return _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(a, b), c), d);
  }
#endif
};

struct SumRow {
  const float* s;
  CMHT_ROW_LOOP float At(size_t i) const { return s[i]; }
#if defined(__x86_64__)
  [[gnu::target("avx2"), gnu::always_inline]] __m256 At8(size_t i) const {
    return _mm256_loadu_ps(s + i);
  }
#endif
};

#if defined(__x86_64__)
// To8 of samples 0 .. n - 1 into out, 32 at a time; returns how many were
// made (the rest are left for To8). The clamps take their operands in the
// order that gives std::max's and std::min's result for every input, and
// the packs that saturate keep the bytes, since every value is already
// 0..255 (the compiler, not knowing that, would mask each lane first).
template <typename Value>
[[gnu::target("avx2")]] size_t To8Wide(const Value& sums, size_t n,
                                       uint8_t* out) {
  const Value value = sums;  // a copy no byte store can reach
  const __m256 scale = _mm256_set1_ps(1.0f / 257.0f);
  const __m256 half = _mm256_set1_ps(0.5f);
  const __m256 zero = _mm256_setzero_ps();
  const __m256 top = _mm256_set1_ps(255.0f);
  // The packs work within each half of the register: this puts the
  // groups of four back in order.
  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    __m256i q[4];
    for (size_t j = 0; j < 4; ++j) {
      const __m256 x =
          _mm256_add_ps(_mm256_mul_ps(value.At8(i + 8 * j), scale), half);
      q[j] = _mm256_cvttps_epi32(_mm256_min_ps(top, _mm256_max_ps(zero, x)));
    }
    const __m256i words01 = _mm256_packs_epi32(q[0], q[1]);
    const __m256i words23 = _mm256_packs_epi32(q[2], q[3]);
    const __m256i bytes = _mm256_permutevar8x32_epi32(
        _mm256_packus_epi16(words01, words23), order);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), bytes);
  }
  return i;
}
#endif

// To8 of samples 0 .. n - 1 into out; the wide build's loop first.
template <bool kWide, typename Value>
CMHT_ROW_LOOP void To8Row(const Value& value, size_t n, uint8_t* out) {
  size_t i = 0;
#if defined(__x86_64__)
  if constexpr (kWide) i = To8Wide(value, n, out);
#endif
  uint8_t* __restrict o = out;
  for (; i < n; ++i) o[i] = To8(value.At(i));
}

// The output row in bytes from value, in the layout the halftoner reads.
template <bool kWide, typename Value>
CMHT_ROW_LOOP void StoreRow(const VerticalPass& v, const Value& value) {
  // Locals, not v's fields: a byte store could alias those.
  const uint32_t width = v.out_width;
  const size_t n = v.n;
  uint8_t* __restrict o = v.out;
  if (!v.colour) {
    To8Row<kWide>(value, width, o);
  } else if (v.work_channels == 3) {
    // Three bytes a pixel first, then spread to four, four pixels at a time by
    // one shuffle (bytes has kSpareBytes past the row for the last loads).
    uint8_t* __restrict b = v.bytes;
    To8Row<kWide>(value, n, b);
    uint32_t x = 0;
    const Bytes16 zero = {};
    for (; x + 4 <= width; x += 4) {
      Bytes16 in;
      std::memcpy(&in, b + 3 * size_t{x}, sizeof in);
      const Bytes16 spread = __builtin_shufflevector(
          in, zero, 0, 1, 2, 16, 3, 4, 5, 16, 6, 7, 8, 16, 9, 10, 11, 16);
      std::memcpy(o + 4 * size_t{x}, &spread, sizeof spread);
    }
    for (; x < width; ++x) {
      for (int c = 0; c < 3; ++c) o[4 * x + c] = b[3 * x + c];
      o[4 * x + 3] = 0;
    }
  } else {
    for (uint32_t x = 0; x < width; ++x) {
      const uint8_t g = To8(value.At(x));
      o[4 * x] = o[4 * x + 1] = o[4 * x + 2] = g;
      o[4 * x + 3] = 0;
    }
  }
}

template <bool kWide>
CMHT_ROW_LOOP void RunVertical(const VerticalPass& v) {
  const size_t n = v.n, taps = v.taps;
  if (taps <= 4) {
    // Enlarging (every page printed larger than its picture) takes exactly
    // four taps: summed in registers and rounded straight to bytes, the
    // same operations in the same order as the row of sums below.
    const FourTaps t = TapsFrom(v, 0);
    const FusedSum sum{t.r[0], t.r[1], t.r[2], t.r[3],
                       t.w[0], t.w[1], t.w[2], t.w[3]};
    StoreRow<kWide>(v, sum);
    return;
  }
  // More taps are summed into a row of floats four at a time, so that the
  // row is read and written once per four taps.
  size_t k = 0;
  for (; k + 4 <= taps; k += 4) {
    const FourTaps t = TapsFrom(v, k);
    // The ring rows and the sum never overlap: restrict lets the compiler
    // vectorise the sum.
    float* __restrict sum = v.sum;
    const float* __restrict r0 = t.r[0];
    const float* __restrict r1 = t.r[1];
    const float* __restrict r2 = t.r[2];
    const float* __restrict r3 = t.r[3];
    const float w0 = t.w[0], w1 = t.w[1], w2 = t.w[2], w3 = t.w[3];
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
    float* __restrict sum = v.sum;
    const float* __restrict row = v.rows[k];
    const float w = v.weight[k];
    for (size_t i = 0; i < n; ++i) sum[i] += w * row[i];
  }
  StoreRow<kWide>(v, SumRow{v.sum});
}

// The wide build of each loop is taken only where WideVectors() says the
// processor has AVX2; elsewhere it is the baseline build again.
#if defined(__x86_64__)
#define CMHT_WIDE_LOOP [[gnu::target("avx2")]]
#else
#define CMHT_WIDE_LOOP
#endif
CMHT_WIDE_LOOP void HorizontalWide(const HorizontalPass& h) {
  RunHorizontal<true>(h);
}
CMHT_WIDE_LOOP void VerticalWide(const VerticalPass& v) {
  RunVertical<true>(v);
}
void HorizontalPlain(const HorizontalPass& h) { RunHorizontal<false>(h); }
void VerticalPlain(const VerticalPass& v) { RunVertical<false>(v); }

}  // namespace

bool Resampler::WideVectors() {
#if defined(__x86_64__)
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

// The horizontally filtered source row, reading the source up to it. The
// vertical taps only move down, so a row leaves the ring only once no later
// output row needs it.
const float* Resampler::FilteredRow(uint32_t source_row) {
  const uint64_t stride = uint64_t{out_width_} * work_channels_;
  while (rows_read_ <= source_row) {
    source_.ReadRow(raw_.data());
    const HorizontalPass h{
        raw_.data(),
        source_.Width(),
        source_channels_,
        work_channels_,
        converted_.data(),
        x_first_.data(),
        x_index_.data(),
        x_weight_.data(),
        out_width_,
        x_four_taps_,
        x_index_by_tap_.empty() ? nullptr : x_index_by_tap_.data(),
        x_weight_by_tap_.data(),
        &ring_[(rows_read_ % ring_rows_) * stride]};
    (wide_ ? HorizontalWide : HorizontalPlain)(h);
    ++rows_read_;
  }
  assert(rows_read_ - source_row <= ring_rows_);
  return &ring_[(source_row % ring_rows_) * stride];
}

void Resampler::NextRow(uint8_t* out) {
  assert(next_out_ < out_height_);
  y_taps_ = CubicTapsAt(source_.Height(), out_height_, next_out_++);
  const FilterTaps& t = y_taps_;
  const uint32_t last = *std::max_element(t.index.begin(), t.index.end());
  FilteredRow(last);  // fills the ring up to the lowest row needed
  const float** rows = tap_rows_.data();
  for (size_t k = 0; k < t.index.size(); ++k) rows[k] = FilteredRow(t.index[k]);
  const VerticalPass v{
      rows,       t.weight.data(), t.index.size(), sum_.data(),   sum_.size(),
      out_width_, colour_,         work_channels_, bytes_.data(), out};
  (wide_ ? VerticalWide : VerticalPlain)(v);
}

}  // namespace cmht::print
