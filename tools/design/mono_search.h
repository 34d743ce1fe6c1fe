// The seeded search of a monochrome entry's design: threshold matrix
// (filter width, seed, threshold modulation), the jitter engines' path
// through the drop sizes and the threshold curve where the resolution has
// two, each candidate built into a store and measured on the quality sheet.
// Candidates keep the tone within half a level on every flat, the ramp
// from falling and every flat's texture even every way round; of those, the one
// of least eye-weighted texture and photo error wins. The candidates follow
// from the seed alone, so a seed gives the same result on any machine and with
// any number of threads.
#ifndef CMHT_TOOLS_DESIGN_MONO_SEARCH_H
#define CMHT_TOOLS_DESIGN_MONO_SEARCH_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "author/blue_noise.h"
#include "author/store_writer.h"
#include "store/mono_engine.h"

namespace cmht::tools {

// What the search varies for one entry.
struct MonoCandidate {
  BlueNoiseOptions matrix;
  double smallPeak = 1, middlePeak = 1, rounding = 1.0 / 3;  // jitter engines
  int curve = 0;  // threshold curve choice (1440 and 2880 dpi across)
};

// A candidate's figures on the quality sheet, levels of 255.
struct MonoScore {
  bool measured = false;
  std::string problem;  // why not, when not measured
  double hvs = 0;       // mean eye-weighted texture over the flats
  double photo = 0;     // eye-weighted error on the photo
  double tone = 0;      // largest |tone error| over the flats
  int toneLevel = 0;
  double fall = 0;        // largest fall along the ramp
  double anisotropy = 0;  // largest over the flats: streaks and lattices
  bool keeps = false;     // tone, ramp and anisotropy within bounds
  double cost = 0;        // hvs and photo, each over the manifest's own
};

struct MonoSearchOptions {
  uint32_t seed = 1;
  uint32_t budget = 64;  // candidates, the manifest's own design first
  unsigned jobs = 1;
  bool quick = false;  // the small sheet (tests)
  // One line per candidate as it is measured.
  std::function<void(const std::string&)> progress;
};

struct MonoSearchResult {
  size_t entry = 0;  // directory line, from 1
  MonoEngine engine = MonoEngine::kNone;
  uint32_t xDpi = 0, yDpi = 0;
  uint32_t matrixNumber = 0, dotRatiosNumber = 0, colourNumber = 0;
  bool curveChoice = false;  // the selection block carries a curve choice
  MonoCandidate manifest, best;
  MonoScore manifestScore, bestScore;
  uint32_t tried = 0;
};

// The directory lines (from 1) of the model's monochrome entries that a
// search can redesign: reachable, on a mono engine;
// of entries that screen on one matrix, the first (the others follow it).
std::vector<size_t> SearchableMonoEntries(const StoreModel& model);

// Searches one entry of the model (its directory line, from 1). Throws
// std::runtime_error naming the entry when it is not a searchable
// monochrome entry or the manifest's own design cannot be measured.
MonoSearchResult SearchMonoEntry(const StoreModel& model, size_t entry,
                                 const MonoSearchOptions& options);

// The manifest lines that give the result: the [[matrix]] and
// [[dot_ratios]] keys that changed, and the curve choice.
std::string ManifestSnippet(const MonoSearchResult& result);

}  // namespace cmht::tools

#endif  // CMHT_TOOLS_DESIGN_MONO_SEARCH_H
