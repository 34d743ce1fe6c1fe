#include "print/band_pipeline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

namespace cmht::print {
namespace {

// Each stage adds its number to the band's slot, so that a slot handed on
// too early or reused too soon shows as a wrong sum; each stage also checks
// that its bands come in order.
TEST(BandPipelineTest, EveryBandPassesEveryStageInOrder) {
  const struct {
    uint64_t bands;
    size_t slots;
  } cases[] = {{0, 5}, {1, 5}, {7, 1}, {7, 2}, {200, 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.bands) + " bands, " +
                 std::to_string(c.slots) + " slots");
    std::vector<uint64_t> slot(c.slots);
    std::vector<uint64_t> sums(c.bands);
    std::vector<uint64_t> next(3, 0);
    std::vector<BandStage> stages;
    for (uint64_t s = 0; s < 3; ++s) {
      stages.push_back([&, s](uint64_t band, size_t k) {
        EXPECT_EQ(band, next[s]++);
        EXPECT_EQ(k, band % c.slots);
        if (s == 0) slot[k] = band * 100;
        slot[k] += s + 1;
        if (s == 2) sums[band] = slot[k];
      });
    }
    BandPipelineSetup setup;
    setup.bands = c.bands;
    setup.slots = c.slots;
    setup.caller_stage = 1;
    RunBandPipeline(stages, setup);
    for (uint64_t b = 0; b < c.bands; ++b) EXPECT_EQ(sums[b], b * 100 + 6);
    for (uint64_t n : next) EXPECT_EQ(n, c.bands);
  }
}

// A stage that fails ends the pipeline with its error, whichever stage it
// is and whether it runs on the calling thread or not: the stages before it
// stop within the ring's reach, the ones after it never see the band (and
// may stop before the bands ahead of it).
TEST(BandPipelineTest, AFailingStageStopsTheOthers) {
  constexpr uint64_t kBands = 1000, kFailAt = 40;
  constexpr size_t kSlots = 4;
  for (size_t failing = 0; failing < 3; ++failing) {
    for (size_t slots : {size_t{1}, kSlots}) {
      SCOPED_TRACE("stage " + std::to_string(failing) + ", " +
                   std::to_string(slots) + " slots");
      std::vector<std::atomic<uint64_t>> seen(3);
      std::vector<BandStage> stages;
      for (size_t s = 0; s < 3; ++s) {
        stages.push_back([&, s](uint64_t band, size_t) {
          if (s == failing && band == kFailAt) {
            throw std::runtime_error("stage " + std::to_string(s));
          }
          ++seen[s];
        });
      }
      BandPipelineSetup setup;
      setup.bands = kBands;
      setup.slots = slots;
      setup.caller_stage = 1;
      try {
        RunBandPipeline(stages, setup);
        ADD_FAILURE() << "no error";
      } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "stage " + std::to_string(failing));
      }
      for (size_t s = 0; s < 3; ++s) {
        if (s < failing) {
          EXPECT_LE(seen[s], kFailAt + 1 + kSlots);
        } else if (s == failing) {
          EXPECT_EQ(seen[s], kFailAt);
        } else {
          EXPECT_LE(seen[s], kFailAt);
        }
      }
    }
  }
}

}  // namespace
}  // namespace cmht::print
