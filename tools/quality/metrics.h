// The quality measure: how far a halftoned plane is from the tone it was
// asked for, and how its texture looks to the eye.
//
// A plane holds the ink laid at each dot (0 = paper, 1 = a full large
// drop), with the printer's resolution so that every frequency is in
// cycles per millimetre on paper. Nothing here knows about engines or
// stores: the caller turns drop codes into ink with the printer's drop
// model (InkFromCodes) and keeps the rows above the measured box out of it.
#ifndef CMHT_TOOLS_QUALITY_METRICS_H
#define CMHT_TOOLS_QUALITY_METRICS_H

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace cmht::quality {

struct InkPlane {
  int width = 0, height = 0;  // dots
  double xDpi = 0, yDpi = 0;  // dots per inch across and down
  std::vector<float> ink;     // width * height, row-major, 0..1
};

// Texture figures of one plane. Levels are of 255 (one level = 1/255 of a
// full large drop's ink).
struct Texture {
  // RMS of the coverage error (laid ink - target) seen through the eye's
  // contrast sensitivity at 300 mm, in levels; hvsRms keeps the mean error
  // (the tone error, passed at full weight), hvsRmsNoMean leaves it out.
  double hvsRms = 0;
  double hvsRmsNoMean = 0;
  double meanInk = 0;     // mean laid ink, 0..1
  double lowShare = 0;    // share of the texture's power below 4 cycles/mm
  double spikeShare = 0;  // share of the texture's power in spectral spikes
  double anisotropy =
      0;  // mean over rings of the power's spread; ~1 for white noise
};

struct Spectrum;

// Measures `plane` against a flat target of `targetInk` (0..1). The
// spectrum figures come from RadialSpectrum with its default window; the
// spectrum itself goes to *spectrum when given.
Texture MeasureTexture(const InkPlane& plane, double targetInk,
                       Spectrum* spectrum = nullptr);

// The radially averaged power spectrum by Bartlett's method: the plane is
// cut into non-overlapping windows of the same physical width and height
// (so the x and y dot counts differ when the resolutions do), each
// window's periodogram of (ink - mean ink) is averaged, and the result is
// divided by g(1 - g), g the mean ink, so that white noise of that
// coverage is 1 at every frequency.
struct Spectrum {
  double ringWidth =
      0;               // cycles/mm per ring; ring k is centred on k * ringWidth
  double nyquist = 0;  // cycles/mm, the lower of the two axes' Nyquist limits
  int windowWidth = 0, windowHeight = 0, windows = 0;
  std::vector<double> power;  // per ring, normalised; ring 0 (the mean) is 0
  std::vector<double>
      anisotropy;  // per ring: variance / mean^2 of its bins, times windows
  double lowShare = 0;  // power below 4 cycles/mm over all power but the mean
  double spikeShare =
      0;  // power in bins over 10x the median around their ring, over all
  double meanAnisotropy =
      0;  // anisotropy averaged over the rings up to nyquist
};

// `windowDots` is the window's size along the coarser axis (the finer axis
// gets as many dots as make the same length); 0 picks up to 128 dots, fewer
// when the plane holds fewer than four windows. A plane smaller than one
// window is measured as a single window of its own size.
Spectrum RadialSpectrum(const InkPlane& plane, int windowDots = 0);

// The contrast sensitivity the HVS error weighs frequencies by:
// exp(-f / fc) with f in cycles/degree at 300 mm and
// fc = 0.525 ln(11) + 3.91 cycles/degree, 1 at zero frequency.
double ContrastSensitivity(double cyclesPerMm);

// The RMS in levels of `error` (any signed values, e.g. laid ink minus the
// ink meant at each dot) filtered by ContrastSensitivity over the whole
// plane; `keepMean` false leaves the mean error out. The plane is taken as
// periodic.
double HvsRms(const InkPlane& error, bool keepMean);

// Share of dots holding each drop code (0 none, 1 small, 2 middle,
// 3 large); codes above 3 count as large.
std::array<double, 4> DropShares(std::span<const uint8_t> codes);

// A plane of laid ink from drop codes, one byte per dot, with the ink of
// each drop size (small, middle, large) from the printer's drop model.
InkPlane InkFromCodes(std::span<const uint8_t> codes, int width, int height,
                      double xDpi, double yDpi,
                      const std::array<double, 3>& dropInk);

}  // namespace cmht::quality

#endif  // CMHT_TOOLS_QUALITY_METRICS_H
