#include "quality/metrics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "quality/fft.h"

namespace cmht::quality {
namespace {

InkPlane Plane(int width, int height, double xDpi, double yDpi) {
  InkPlane p;
  p.width = width;
  p.height = height;
  p.xDpi = xDpi;
  p.yDpi = yDpi;
  p.ink.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0.0f);
  return p;
}

float& At(InkPlane& p, int x, int y) {
  return p.ink[static_cast<size_t>(y) * static_cast<size_t>(p.width) +
               static_cast<size_t>(x)];
}

// Binary white noise of coverage g: every dot independently full or empty.
InkPlane WhiteNoise(int width, int height, double xDpi, double yDpi, double g,
                    unsigned seed) {
  InkPlane p = Plane(width, height, xDpi, yDpi);
  std::mt19937 rng(seed);
  std::bernoulli_distribution full(g);
  for (float& v : p.ink) v = full(rng) ? 1.0f : 0.0f;
  return p;
}

TEST(Fft, MatchesTheDirectTransformAtEveryKindOfLength) {
  // Powers of two take the radix-2 path, the others the chirp transform.
  for (const size_t n : {1u, 2u, 8u, 64u, 3u, 12u, 100u, 181u}) {
    std::vector<Complex> x(n);
    std::mt19937 rng(static_cast<unsigned>(n));
    std::uniform_real_distribution<double> u(-1, 1);
    for (Complex& c : x) c = Complex(u(rng), u(rng));
    std::vector<Complex> y = x;
    Fft(n).Forward(y.data());
    for (size_t k = 0; k < n; ++k) {
      Complex direct(0, 0);
      for (size_t j = 0; j < n; ++j) {
        direct += x[j] * std::polar(1.0, -2 * std::numbers::pi *
                                             static_cast<double>(j * k % n) /
                                             static_cast<double>(n));
      }
      EXPECT_NEAR(std::abs(y[k] - direct), 0, 1e-9)
          << "n " << n << " bin " << k;
    }
  }
}

TEST(ContrastSensitivity, FallsByTheEyesCutOffAtThreeHundredMillimetres) {
  // 1 cycle/mm at 300 mm is 5.236 cycles/degree; fc = 0.525 ln 11 + 3.91.
  EXPECT_DOUBLE_EQ(ContrastSensitivity(0), 1);
  EXPECT_NEAR(ContrastSensitivity(1), std::exp(-5.23599 / 5.16890), 1e-4);
  EXPECT_NEAR(ContrastSensitivity(4), std::pow(ContrastSensitivity(1), 4),
              1e-12);
}

TEST(MeasureTexture, FlatInkHasNoTextureAndItsToneErrorCountsInFull) {
  InkPlane flat = Plane(96, 80, 720, 720);
  for (float& v : flat.ink) v = 0.5f;
  const Texture on = MeasureTexture(flat, 0.5);
  EXPECT_NEAR(on.meanInk, 0.5, 1e-9);
  EXPECT_NEAR(on.hvsRms, 0, 1e-6);
  EXPECT_EQ(on.lowShare, 0);
  EXPECT_EQ(on.spikeShare, 0);
  // Ten levels too light: the mean error passes the eye's filter at 1.
  const Texture off = MeasureTexture(flat, 0.5 + 10.0 / 255);
  EXPECT_NEAR(off.hvsRms, 10, 1e-4);
  EXPECT_NEAR(off.hvsRmsNoMean, 0, 1e-6);
  // Paper and full ink have no spectrum to normalise.
  const Texture paper = MeasureTexture(Plane(64, 64, 720, 720), 0);
  EXPECT_EQ(paper.hvsRms, 0);
  EXPECT_EQ(paper.anisotropy, 0);
}

TEST(HvsRms, AnErrorWaveIsWeighedByTheSensitivityAtItsFrequency) {
  // Eight cycles across 256 dots: RMS a/sqrt(2) times the sensitivity at
  // that frequency, in levels; a wave across the coarse axis of a
  // 1440 x 360 plane of the same size in millimetres weighs the same.
  struct Case {
    int width, height;
    double xDpi, yDpi;
    bool across;
  };
  for (const Case c :
       {Case{256, 256, 720, 720, true}, Case{256, 256, 720, 720, false},
        Case{512, 128, 1440, 360, false}, Case{512, 128, 1440, 360, true}}) {
    InkPlane wave = Plane(c.width, c.height, c.xDpi, c.yDpi);
    const int period = (c.across ? c.width : c.height) / 8;
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        const int t = c.across ? x : y;
        At(wave, x, y) = static_cast<float>(
            0.2 * std::sin(2 * std::numbers::pi * t / period));
      }
    }
    const double mm = (c.across ? c.width / c.xDpi : c.height / c.yDpi) * 25.4;
    const double expected =
        255 * 0.2 / std::sqrt(2) * ContrastSensitivity(8 / mm);
    EXPECT_NEAR(HvsRms(wave, true), expected, 1e-3 * expected)
        << c.width << "x" << c.height;
  }
}

TEST(RadialSpectrum, WhiteNoiseIsFlatAtOneAndEven) {
  for (const double g : {0.1, 0.5}) {
    const Spectrum s = RadialSpectrum(WhiteNoise(512, 512, 720, 720, g, 7));
    ASSERT_EQ(s.windows, 16);
    const int last = static_cast<int>(s.nyquist / s.ringWidth);
    for (int r = 4; r <= last; ++r) {
      EXPECT_NEAR(s.power[static_cast<size_t>(r)], 1, 0.3)
          << "g " << g << " ring " << r;
    }
    EXPECT_NEAR(s.meanAnisotropy, 1, 0.25);
    EXPECT_LT(s.spikeShare, 0.02);
    // Below 4 cycles/mm lies pi 4^2 of the (2 x 14.17)^2 square of frequencies.
    EXPECT_NEAR(s.lowShare, std::numbers::pi * 16 / (28.35 * 28.35), 0.02);
  }
}

TEST(RadialSpectrum, WindowsAreSquareOnPaperWhenTheResolutionsDiffer) {
  struct Case {
    double xDpi, yDpi;
    int width, height;
  };
  for (const Case c : {Case{1440, 720, 256, 128}, Case{360, 720, 128, 256},
                       Case{1440, 360, 512, 128}}) {
    const Spectrum s =
        RadialSpectrum(WhiteNoise(1024, 1024, c.xDpi, c.yDpi, 0.3, 3));
    EXPECT_EQ(s.windowWidth, c.width) << c.xDpi << "x" << c.yDpi;
    EXPECT_EQ(s.windowHeight, c.height) << c.xDpi << "x" << c.yDpi;
    EXPECT_NEAR(s.windowWidth / c.xDpi, s.windowHeight / c.yDpi, 1e-9);
    EXPECT_NEAR(s.nyquist, std::min(c.xDpi, c.yDpi) / 2 / 25.4, 1e-9);
    EXPECT_NEAR(s.meanAnisotropy, 1, 0.3);
  }
}

TEST(RadialSpectrum, PeriodicPatternsAreSpikes) {
  // A checkerboard puts everything at the highest frequency; a tile of
  // noise repeated every 16 dots puts everything on its lattice.
  InkPlane checker = Plane(256, 256, 720, 720);
  for (int y = 0; y < 256; ++y) {
    for (int x = 0; x < 256; ++x)
      At(checker, x, y) = static_cast<float>((x + y) & 1);
  }
  const Spectrum c = RadialSpectrum(checker);
  EXPECT_GT(c.spikeShare, 0.99);
  EXPECT_EQ(c.lowShare, 0);
  EXPECT_LT(MeasureTexture(checker, 0.5).hvsRms, 1e-3);

  const InkPlane tile = WhiteNoise(16, 16, 720, 720, 0.5, 11);
  InkPlane tiled = Plane(256, 256, 720, 720);
  for (int y = 0; y < 256; ++y) {
    for (int x = 0; x < 256; ++x)
      At(tiled, x, y) = tile.ink[static_cast<size_t>(y % 16 * 16 + x % 16)];
  }
  const Texture t = MeasureTexture(tiled, 0.5);
  EXPECT_GT(t.spikeShare, 0.95);
  EXPECT_GT(t.anisotropy, 10);
}

TEST(RadialSpectrum, StreaksAreDirectional) {
  // Columns of independent noise, each the same all the way down: all
  // power lies on the horizontal frequency axis.
  InkPlane streaks = WhiteNoise(512, 1, 720, 720, 0.5, 5);
  streaks.height = 512;
  streaks.ink.resize(512 * 512);
  for (int y = 1; y < 512; ++y) {
    for (int x = 0; x < 512; ++x)
      At(streaks, x, y) = streaks.ink[static_cast<size_t>(x)];
  }
  EXPECT_GT(RadialSpectrum(streaks).meanAnisotropy, 20);
}

TEST(DropCodes, InkAndSharesFollowTheDropModel) {
  const std::vector<uint8_t> codes = {0, 1, 2, 3, 3, 0, 2, 7};
  const InkPlane p = InkFromCodes(codes, 4, 2, 720, 360, {0.25, 0.55, 1.0});
  EXPECT_EQ(p.ink, (std::vector<float>{0, 0.25f, 0.55f, 1, 1, 0, 0.55f, 1}));
  EXPECT_EQ(p.yDpi, 360);
  const std::array<double, 4> share = DropShares(codes);
  EXPECT_EQ(share, (std::array<double, 4>{0.25, 0.125, 0.25, 0.375}));
}

}  // namespace
}  // namespace cmht::quality
