// Blue-noise threshold matrices by void and cluster.
#ifndef CMHT_TOOLS_AUTHOR_BLUE_NOISE_H
#define CMHT_TOOLS_AUTHOR_BLUE_NOISE_H

#include <cstdint>
#include <string>
#include <vector>

namespace cmht::tools {

struct BlueNoiseOptions {
  uint32_t width = 64;   // a power of two, 1 to 256 (the engines mask columns)
  uint32_t height = 64;  // 1 to 256
  double sigma = 1.5;    // Gaussian filter width in cells
  uint32_t seed = 1;     // initial random pattern
  // Height of a cell over its width on paper (x dpi / y dpi): distances
  // are measured on paper, so a pattern for 720 x 360 dpi, whose rows lie
  // twice as far apart as its columns, is evenly spread there and not in
  // cell units. sigma is then in units of the cell's mean side (the square
  // root of its area). 1/8 to 8.
  double aspect = 1.0;
  // The engines raise the error-diffusion threshold where the low byte of
  // a cell's value is 128 or less and lower it elsewhere, so the order of
  // the values inside each run of 256 ranks lays a pattern of its own over
  // the page. kRank keeps the void-and-cluster order; the others reorder
  // each run of 256 ranks so that the raised cells are those of a chosen
  // half of the page: kHalf an evenly spread half (the lower half of a
  // second matrix of another seed), kChecker a checkerboard. A screen's bound
  // still takes exactly as many cells as before, the same ones to within a run.
  // kNone lays no pattern: the stored values keep the ranks' order but take
  // only low bytes that give every cell the same threshold
  // (FlattenModulation), so the error diffusion runs unmodulated.
  enum class Modulation {
    kRank,
    kHalf,
    kChecker,
    kNone
  } modulation = Modulation::kRank;
  // Every value even, the two cells of ranks 2n and 2n + 1 sharing 2n. A
  // bound then takes at most one cell more than it asks for, and the jitter
  // engines' window of two (the monochrome black ramp's) reads the same
  // step in every cell: each cell of a gray lays the same ink level, where
  // a matrix of odd and even values mixes two levels at random.
  bool even = false;
  // Passes of the refinement toward the eye (0: none). The eye sees the
  // mean ink over a few tenths of a millimetre, so what a level shows is
  // its pattern filtered by the eye's contrast sensitivity. Each pass walks
  // the 254 bounds a level's shares screen to (share k of 255 screens the
  // ranks below k x cells / 255) and lets a dot of the run just below a bound
  // and an empty cell of the run just above it trade ranks wherever that
  // lowers the pattern's eye-weighted energy at that bound. No other
  // bound's cells change, so every level still holds those of the levels
  // below it.
  uint32_t refine = 0;
  // The eye's reach in cells of the mean side: the filter (1 + (d / w)^2)^-3/2
  // whose spectrum is the eye's exp(-f / fc) twice, w = 1 / (pi fc).
  double eyeWidth = 4;
  // A second, narrow Gaussian of this width (in cells of the mean side, 0:
  // none) added to the filter with weight nearWeight. A filter much wider
  // than the dots' spacing holds the low frequencies down but hardly tells
  // one close neighbour from another; on cells twice as tall as wide it
  // lets dots line up down the columns, where the rows' neighbours lie
  // farthest apart on paper, and the pattern shows streaks along them. The
  // narrow part keeps the nearest neighbours apart the same on paper every
  // way round.
  double nearSigma = 0;
  double nearWeight = 0;
};

// The eye's reach at 300 mm for a matrix that screens at x by y dpi, in
// cells of the mean side: eyeWidth for that resolution.
double EyeWidthCells(double xDpi, double yDpi);

// The modulation's name in a manifest ("rank", "half", "checker"), and back;
// false for an unknown name.
const char* ModulationName(BlueNoiseOptions::Modulation m);
bool ModulationFromName(const std::string& name,
                        BlueNoiseOptions::Modulation* m);

// An empty string when the options can be generated, else what is wrong.
std::string CheckBlueNoiseOptions(const BlueNoiseOptions& options);

// width x height ranks, row by row: a permutation of 0 .. cells - 1 in which
// the cells of every rank below t form an evenly spread pattern of t dots.
// The options must pass CheckBlueNoiseOptions. Deterministic for a seed.
// kNone gives the ranks as kRank does; FlattenModulation makes its values.
std::vector<uint16_t> GenerateBlueNoise(const BlueNoiseOptions& options);

// Maps matrix values (ranks, or ranks halved) in order onto values below
// `limit` whose low byte is 8 to 129, where the engines raise the
// threshold by the same step: every cell then diffuses against the same
// threshold, and a screen's bound still takes the cells in rank order, a
// value now shared by the few cells of neighbouring ranks. Below a limit
// of 9 every value already gives the same step and is kept.
void FlattenModulation(std::vector<uint16_t>* values, uint32_t limit);

}  // namespace cmht::tools

#endif
