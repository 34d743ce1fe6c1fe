#include "quality/fft.h"

#include <cassert>
#include <numbers>

namespace cmht::quality {

namespace {

bool IsPowerOfTwo(size_t n) { return n != 0 && (n & (n - 1)) == 0; }

}  // namespace

Fft::Fft(size_t n) : n_(n) {
  assert(n >= 1);
  if (IsPowerOfTwo(n)) {
    twiddle_.resize(n / 2);
    for (size_t k = 0; k < n / 2; ++k) {
      twiddle_[k] =
          std::polar(1.0, -2.0 * std::numbers::pi * static_cast<double>(k) /
                              static_cast<double>(n));
    }
    reversed_.resize(n);
    size_t bits = 0;
    while ((size_t{1} << bits) < n) ++bits;
    for (size_t i = 0; i < n; ++i) {
      size_t r = 0;
      for (size_t b = 0; b < bits; ++b) r |= ((i >> b) & 1) << (bits - 1 - b);
      reversed_[i] = r;
    }
    return;
  }
  // Bluestein: jk = (j^2 + k^2 - (k - j)^2) / 2 turns the DFT into a
  // convolution with the chirp, done by the inner power-of-two plan. The
  // chirp's phase takes k^2 modulo 2n so that it stays exact for long rows.
  size_t m = 1;
  while (m < 2 * n - 1) m <<= 1;
  inner_ = std::make_unique<Fft>(m);
  chirp_.resize(n);
  for (size_t k = 0; k < n; ++k) {
    const size_t k2 = (k * k) % (2 * n);
    chirp_[k] = std::polar(1.0, -std::numbers::pi * static_cast<double>(k2) /
                                    static_cast<double>(n));
  }
  chirp_spectrum_.assign(m, Complex(0, 0));
  chirp_spectrum_[0] = std::conj(chirp_[0]);
  for (size_t k = 1; k < n; ++k) {
    chirp_spectrum_[k] = std::conj(chirp_[k]);
    chirp_spectrum_[m - k] = std::conj(chirp_[k]);
  }
  inner_->Forward(chirp_spectrum_.data());
  scratch_.resize(m);
}

Fft::~Fft() = default;

void Fft::Radix2(Complex* data) const {
  for (size_t i = 0; i < n_; ++i) {
    if (i < reversed_[i]) std::swap(data[i], data[reversed_[i]]);
  }
  for (size_t half = 1; half < n_; half <<= 1) {
    const size_t stride = n_ / (2 * half);
    for (size_t start = 0; start < n_; start += 2 * half) {
      for (size_t k = 0; k < half; ++k) {
        const Complex t = twiddle_[k * stride] * data[start + k + half];
        data[start + k + half] = data[start + k] - t;
        data[start + k] += t;
      }
    }
  }
}

void Fft::Forward(Complex* data) const {
  if (!inner_) {
    Radix2(data);
    return;
  }
  const size_t m = inner_->size();
  std::fill(scratch_.begin(), scratch_.end(), Complex(0, 0));
  for (size_t k = 0; k < n_; ++k) scratch_[k] = data[k] * chirp_[k];
  inner_->Forward(scratch_.data());
  for (size_t k = 0; k < m; ++k)
    scratch_[k] = std::conj(scratch_[k] * chirp_spectrum_[k]);
  inner_->Forward(scratch_.data());  // conj(F(conj(x))) / m is the inverse
  const double scale = 1.0 / static_cast<double>(m);
  for (size_t k = 0; k < n_; ++k)
    data[k] = std::conj(scratch_[k]) * scale * chirp_[k];
}

void Forward2d(std::vector<Complex>& plane, size_t width, size_t height) {
  assert(plane.size() == width * height);
  const Fft rows(width);
  for (size_t y = 0; y < height; ++y) rows.Forward(plane.data() + y * width);
  const Fft columns(height);
  std::vector<Complex> column(height);
  for (size_t x = 0; x < width; ++x) {
    for (size_t y = 0; y < height; ++y) column[y] = plane[y * width + x];
    columns.Forward(column.data());
    for (size_t y = 0; y < height; ++y) plane[y * width + x] = column[y];
  }
}

}  // namespace cmht::quality
