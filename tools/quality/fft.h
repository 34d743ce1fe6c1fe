// Discrete Fourier transforms for the quality measure: one length's plan,
// reused over the rows or columns of a plane.
//
// Powers of two run an iterative radix-2 transform; any other length runs
// Bluestein's chirp transform over a power-of-two plan of at least 2n - 1,
// so every window and plane size costs O(n log n). The transforms are
// unnormalised forward DFTs: X[k] = sum_j x[j] exp(-2 pi i jk / n).
#ifndef CMHT_TOOLS_QUALITY_FFT_H
#define CMHT_TOOLS_QUALITY_FFT_H

#include <complex>
#include <cstddef>
#include <memory>
#include <vector>

namespace cmht::quality {

using Complex = std::complex<double>;

class Fft {
 public:
  // A plan for length n >= 1.
  explicit Fft(size_t n);
  ~Fft();
  Fft(const Fft&) = delete;
  Fft& operator=(const Fft&) = delete;

  size_t size() const { return n_; }

  // Transforms data[0..n) in place.
  void Forward(Complex* data) const;

 private:
  void Radix2(Complex* data) const;

  size_t n_;
  // Radix-2 lengths: the twiddles exp(-2 pi i k / n), k < n/2, and the
  // bit-reversal permutation.
  std::vector<Complex> twiddle_;
  std::vector<size_t> reversed_;
  // Other lengths: the chirp exp(-pi i k^2 / n), the transform of its
  // conjugate wrapped into the inner length, and the inner plan.
  std::vector<Complex> chirp_;
  std::vector<Complex> chirp_spectrum_;
  std::unique_ptr<Fft> inner_;
  mutable std::vector<Complex> scratch_;
};

// The forward transform of a width x height plane held row-major, in place.
void Forward2d(std::vector<Complex>& plane, size_t width, size_t height);

}  // namespace cmht::quality

#endif  // CMHT_TOOLS_QUALITY_FFT_H
