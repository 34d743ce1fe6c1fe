// The stages of a page (reading and scaling, halftoning, writing) run over
// its rows band after band: either in turn on one thread, or each stage on
// a thread of its own, the bands passed from stage to stage through a fixed
// ring of slots, so that memory stays the same whatever the page's height.
// A stage that fails stops every other one at its next band.
#ifndef CMHT_TOOLS_PRINT_BAND_PIPELINE_H
#define CMHT_TOOLS_PRINT_BAND_PIPELINE_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace cmht::print {

// One stage's work on band `band` (0, 1, 2, ... in order), held in ring slot
// `slot` (band % slots). A stage may throw; the first exception is the
// pipeline's.
using BandStage = std::function<void(uint64_t band, size_t slot)>;

struct BandPipelineSetup {
  uint64_t bands = 0;
  // Bands in flight at once; 1 runs every stage of a band in turn on the
  // calling thread, before the next band starts.
  size_t slots = 1;
  // The stage that runs on the calling thread when slots > 1 (the others
  // run on threads of their own).
  size_t caller_stage = 0;
};

// Runs stages[0], stages[1], ... on every band, each band through stage s
// before stage s + 1, and each stage over the bands in order. Returns when
// every stage has ended; rethrows the first exception a stage threw (or
// std::system_error when a thread cannot be started), after the other
// stages have stopped.
void RunBandPipeline(const std::vector<BandStage>& stages,
                     const BandPipelineSetup& setup);

}  // namespace cmht::print

#endif  // CMHT_TOOLS_PRINT_BAND_PIPELINE_H
