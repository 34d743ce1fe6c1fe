/*
 * Turns drop codes into planes of ink and reduces a plane to a few texture figures by Fourier
 * analysis. MeasureTexture drives the work: it subtracts the target and has HvsRms weigh the
 * error's whole-plane transform by ContrastSensitivity, then has RadialSpectrum average windowed
 * periodograms of the plane itself and sort their bins into rings of equal frequency. Frequencies
 * are in cycles per millimetre throughout, so planes with unequal resolutions can be compared. The
 * functions keep no state between calls, and planes whose size and data disagree yield zero
 * figures from both transforms.
 */
#include "quality/metrics.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <numbers>

#include "quality/fft.h"

namespace cmht::quality {

namespace {

constexpr double kMmPerInch = 25.4;
constexpr double kViewingDistanceMm = 300;
constexpr double kLuminance = 11;  // cd/m2, an office print under room light
constexpr double kLowLimit = 4;  // cycles/mm: below it texture reads as mottle
constexpr double kSpikeFactor = 10;
constexpr int kDefaultWindow = 128;
constexpr int kSmallestDefaultWindow = 16;
constexpr int kWantedWindows = 4;

double Pitch(double dpi) { return kMmPerInch / dpi; }

// A signed frequency index for DFT bin i of n: 0, 1, .., n/2, then the
// negative half.
int SignedBin(int i, int n) { return i <= n / 2 ? i : i - n; }

double Mean(const std::vector<float>& values) {
  double sum = 0;
  for (const float v : values) sum += v;
  return values.empty() ? 0 : sum / static_cast<double>(values.size());
}

struct Window {
  int width = 0, height = 0;
};

// Windows of one physical size: `dots` along the coarser axis, as many as
// make the same length along the finer one.
Window PhysicalWindow(const InkPlane& plane, int dots) {
  const double px = Pitch(plane.xDpi), py = Pitch(plane.yDpi);
  Window w;
  // The larger pitch marks the coarser axis: at 720 x 360 dpi, 128 dots give a window 256 wide and
  // 128 high.
  if (py >= px) {
    w.height = dots;
    w.width = std::max(1, static_cast<int>(std::lround(dots * py / px)));
  } else {
    w.width = dots;
    w.height = std::max(1, static_cast<int>(std::lround(dots * px / py)));
  }
  return w;
}

Window ChooseWindow(const InkPlane& plane, int windowDots) {
  Window w;
  if (windowDots > 0) {
    w = PhysicalWindow(plane, windowDots);
  } else {
    int dots = kDefaultWindow;
    w = PhysicalWindow(plane, dots);
    // A window larger than the plane makes a quotient 0 and so counts as too few. At equal
    // resolutions a 200 x 200 plane holds one window of 128 dots, then 3 x 3 of 64, where halving
    // stops.
    while (dots > kSmallestDefaultWindow &&
           (plane.width / w.width) * (plane.height / w.height) <
               kWantedWindows) {
      dots /= 2;
      w = PhysicalWindow(plane, dots);
    }
  }
  // Clamping leaves at least one window each way, which RadialSpectrum needs because it divides by
  // the window count.
  w.width = std::min(w.width, plane.width);
  w.height = std::min(w.height, plane.height);
  return w;
}

// Taken by value because nth_element reorders its input. An even count gives the upper of the two
// middle values: 1, 2, 3, 4 gives 3.
double Median(std::vector<double> values) {
  assert(!values.empty());
  const size_t mid = values.size() / 2;
  std::nth_element(values.begin(),
                   values.begin() + static_cast<std::ptrdiff_t>(mid),
                   values.end());
  return values[mid];
}

}  // namespace

double ContrastSensitivity(double cyclesPerMm) {
  // One degree covers about 5.24 mm at this distance, so 1 cycle/mm is 5.24 cycles/degree; with fc
  // near 5.17 the result is about 0.36.
  const double cyclesPerDegree =
      cyclesPerMm * kViewingDistanceMm * std::numbers::pi / 180;
  const double fc = 0.525 * std::log(kLuminance) + 3.91;
  return std::exp(-std::abs(cyclesPerDegree) / fc);
}

Spectrum RadialSpectrum(const InkPlane& plane, int windowDots) {
  Spectrum s;
  // The size check also protects the row pointers below, which index ink by width and height
  // without further tests.
  if (plane.width <= 0 || plane.height <= 0 || plane.xDpi <= 0 ||
      plane.yDpi <= 0 ||
      plane.ink.size() != static_cast<size_t>(plane.width) *
                              static_cast<size_t>(plane.height)) {
    return s;
  }
  const Window w = ChooseWindow(plane, windowDots);
  // Dots beyond the last whole window are left out of the periodogram, though they still count in
  // the mean ink.
  const int across = plane.width / w.width, down = plane.height / w.height;
  s.windowWidth = w.width;
  s.windowHeight = w.height;
  s.windows = across * down;

  const double px = Pitch(plane.xDpi), py = Pitch(plane.yDpi);
  // A window's bins lie one cycle per window length apart. Rounding or clamping can make the two
  // spacings differ, and the wider one sets the ring width.
  const double dfx = 1 / (w.width * px), dfy = 1 / (w.height * py);
  s.ringWidth = std::max(dfx, dfy);
  s.nyquist = std::min(0.5 / px, 0.5 / py);

  const double g = Mean(plane.ink);
  // The variance of a plane of only 0 and 1 dots with this mean, which is the reference the power
  // is divided by.
  const double variance = g * (1 - g);
  const size_t bins =
      static_cast<size_t>(w.width) * static_cast<size_t>(w.height);
  std::vector<double> periodogram(bins, 0.0);
  std::vector<Complex> data(bins);
  for (int wy = 0; wy < down; ++wy) {
    for (int wx = 0; wx < across; ++wx) {
      for (int y = 0; y < w.height; ++y) {
        const float* row = plane.ink.data() +
                           static_cast<size_t>(wy * w.height + y) *
                               static_cast<size_t>(plane.width) +
                           static_cast<size_t>(wx * w.width);
        for (int x = 0; x < w.width; ++x) {
          data[static_cast<size_t>(y) * static_cast<size_t>(w.width) +
               static_cast<size_t>(x)] = Complex(row[x] - g, 0);
        }
      }
      Forward2d(data, static_cast<size_t>(w.width),
                static_cast<size_t>(w.height));
      for (size_t i = 0; i < bins; ++i) periodogram[i] += std::norm(data[i]);
    }
  }
  // Flat paper or flat full ink has no texture: every figure stays 0.
  if (variance <= 1e-12) return s;
  // The transform is unscaled, so white noise of this variance has a mean squared magnitude of
  // bins * variance in each bin; dividing by that and by the number of windows summed brings it to
  // 1.
  const double scale = 1 / (static_cast<double>(s.windows) *
                            static_cast<double>(bins) * variance);

  // Each bin's ring and frequency; the mean (bin 0) belongs to no ring.
  std::vector<int> ring(bins);
  std::vector<double> frequency(bins);
  int rings = 1;
  for (int y = 0; y < w.height; ++y) {
    for (int x = 0; x < w.width; ++x) {
      const size_t i = static_cast<size_t>(y) * static_cast<size_t>(w.width) +
                       static_cast<size_t>(x);
      periodogram[i] *= scale;
      const double f =
          std::hypot(SignedBin(x, w.width) * dfx, SignedBin(y, w.height) * dfy);
      frequency[i] = f;
      ring[i] = static_cast<int>(std::lround(f / s.ringWidth));
      rings = std::max(rings, ring[i] + 1);
    }
  }
  std::vector<std::vector<double>> members(static_cast<size_t>(rings));
  double total = 0, low = 0;
  // Starts at 1 to keep the mean out of the totals that the shares are divided by.
  for (size_t i = 1; i < bins; ++i) {
    members[static_cast<size_t>(ring[i])].push_back(periodogram[i]);
    total += periodogram[i];
    if (frequency[i] < kLowLimit) low += periodogram[i];
  }
  s.power.assign(static_cast<size_t>(rings), 0.0);
  s.anisotropy.assign(static_cast<size_t>(rings), 0.0);
  std::vector<double> median(static_cast<size_t>(rings), 0.0);
  for (size_t r = 1; r < members.size(); ++r) {
    const std::vector<double>& m = members[r];
    if (m.empty()) continue;
    double sum = 0, squares = 0;
    for (const double p : m) {
      sum += p;
      squares += p * p;
    }
    const double mean = sum / static_cast<double>(m.size());
    s.power[r] = mean;
    if (mean > 0 && m.size() > 1) {
      const double spread =
          squares / static_cast<double>(m.size()) - mean * mean;
      // Averaging over windows shrinks the spread by their number, so multiplying by it makes
      // results comparable. Bins of 1 and 3 have mean 2 and variance 1, which over 4 windows gives
      // 1 / 4 * 4 = 1. Rounding can push the variance just below zero, hence the max.
      s.anisotropy[r] = std::max(0.0, spread) / (mean * mean) * s.windows;
    }
  }
  // A spike stands out of the rings around it: compare each bin with the
  // median of its ring and the two beside it, so that a ring of one bin
  // (the corner of the frequency square) is judged too.
  for (size_t r = 1; r < members.size(); ++r) {
    std::vector<double> band;
    for (size_t n = r - 1; n <= std::min(r + 1, members.size() - 1); ++n) {
      band.insert(band.end(), members[n].begin(), members[n].end());
    }
    if (!band.empty()) median[r] = Median(std::move(band));
  }
  double spikes = 0;
  for (size_t i = 1; i < bins; ++i) {
    if (periodogram[i] > kSpikeFactor * median[static_cast<size_t>(ring[i])])
      spikes += periodogram[i];
  }
  if (total > 0) {
    s.lowShare = low / total;
    s.spikeShare = spikes / total;
  }
  // Rings beyond the lower Nyquist limit are cut off by the edge of the frequency rectangle and
  // hold only some directions, so they would distort the average.
  const int lastFull =
      std::min(rings - 1, static_cast<int>(s.nyquist / s.ringWidth));
  double sum = 0;
  int counted = 0;
  for (int r = 1; r <= lastFull; ++r) {
    if (s.power[static_cast<size_t>(r)] <= 0) continue;
    sum += s.anisotropy[static_cast<size_t>(r)];
    ++counted;
  }
  if (counted > 0) s.meanAnisotropy = sum / counted;
  return s;
}

double HvsRms(const InkPlane& error, bool keepMean) {
  if (error.width <= 0 || error.height <= 0 || error.xDpi <= 0 ||
      error.yDpi <= 0 ||
      error.ink.size() != static_cast<size_t>(error.width) *
                              static_cast<size_t>(error.height)) {
    return 0;
  }
  const size_t w = static_cast<size_t>(error.width),
               h = static_cast<size_t>(error.height);
  std::vector<Complex> data(error.ink.begin(), error.ink.end());
  Forward2d(data, w, h);
  // Parseval: the filtered plane's sum of squares is sum |X H|^2 / N, so its
  // mean square is that over N^2; no inverse transform is needed.
  const double dfx = 1 / (static_cast<double>(w) * Pitch(error.xDpi));
  const double dfy = 1 / (static_cast<double>(h) * Pitch(error.yDpi));
  std::vector<double> weightX(w);
  for (size_t x = 0; x < w; ++x) {
    // Signed x frequencies in cycles/mm, worked out once because they are the same for every row.
    weightX[x] = SignedBin(static_cast<int>(x), static_cast<int>(w)) * dfx;
  }
  double sum = 0;
  for (size_t y = 0; y < h; ++y) {
    const double fy = SignedBin(static_cast<int>(y), static_cast<int>(h)) * dfy;
    for (size_t x = 0; x < w; ++x) {
      if (x == 0 && y == 0 && !keepMean) continue;
      const double csf = ContrastSensitivity(std::hypot(weightX[x], fy));
      sum += std::norm(data[y * w + x]) * csf * csf;
    }
  }
  const double n = static_cast<double>(w) * static_cast<double>(h);
  // The factor 255 turns ink into levels: a constant error of 0.02 with keepMean set has only the
  // zero bin, 0.02 * n at weight 1, and gives 5.1.
  return 255 * std::sqrt(sum) / n;
}

Texture MeasureTexture(const InkPlane& plane, double targetInk,
                       Spectrum* spectrum) {
  Texture t;
  if (plane.ink.empty()) return t;
  t.meanInk = Mean(plane.ink);
  InkPlane error = plane;
  for (float& v : error.ink) v = static_cast<float>(v - targetInk);
  t.hvsRmsNoMean = HvsRms(error, false);
  const double meanError = 255 * (t.meanInk - targetInk);
  // The mean and the remaining frequencies are separate bins, so their squares add, and a second
  // transform with keepMean set is avoided: 3 levels of texture and 4 of mean error give 5.
  t.hvsRms = std::sqrt(t.hvsRmsNoMean * t.hvsRmsNoMean + meanError * meanError);
  Spectrum s = RadialSpectrum(plane);
  t.lowShare = s.lowShare;
  t.spikeShare = s.spikeShare;
  t.anisotropy = s.meanAnisotropy;
  // Moved last, once the figures above have been read from it. An empty plane returns earlier and
  // leaves *spectrum untouched.
  if (spectrum != nullptr) *spectrum = std::move(s);
  return t;
}

std::array<double, 4> DropShares(std::span<const uint8_t> codes) {
  std::array<double, 4> share{};
  if (codes.empty()) return share;
  std::array<size_t, 4> count{};
  for (const uint8_t c : codes) ++count[std::min<uint8_t>(c, 3)];
  for (size_t i = 0; i < 4; ++i) {
    share[i] =
        static_cast<double>(count[i]) / static_cast<double>(codes.size());
  }
  return share;
}

InkPlane InkFromCodes(std::span<const uint8_t> codes, int width, int height,
                      double xDpi, double yDpi,
                      const std::array<double, 3>& dropInk) {
  InkPlane plane;
  plane.width = width;
  plane.height = height;
  plane.xDpi = xDpi;
  plane.yDpi = yDpi;
  // Code 0 lays no ink and has no entry in dropInk, so drop sizes sit one place higher here.
  const std::array<float, 4> ink = {0.0f, static_cast<float>(dropInk[0]),
                                    static_cast<float>(dropInk[1]),
                                    static_cast<float>(dropInk[2])};
  // The length follows codes, not width * height; if they disagree, the transforms above return
  // zeros.
  plane.ink.resize(codes.size());
  for (size_t i = 0; i < codes.size(); ++i)
    plane.ink[i] = ink[std::min<uint8_t>(codes[i], 3)];
  return plane;
}

}  // namespace cmht::quality
