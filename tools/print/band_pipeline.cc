#include "print/band_pipeline.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace cmht::print {
namespace {

// What the stage threads share: how many bands each stage has finished,
// and whether the pipeline was stopped by a failure.
class Ring {
 public:
  Ring(size_t stages, size_t slots) : done_(stages, 0), slots_(slots) {}

  // Waits until stage `stage` may take band `band`: the stage before it
  // has finished the band (the first stage: the last stage has freed its
  // slot). False once the pipeline has been stopped.
  bool Take(size_t stage, uint64_t band) {
    std::unique_lock<std::mutex> lock(mutex_);
    ready_.wait(lock, [&] {
      if (stopped_) return true;
      return stage == 0 ? band < done_.back() + slots_
                        : band < done_[stage - 1];
    });
    return !stopped_;
  }
  void Finished(size_t stage, uint64_t band) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_[stage] = band + 1;
    }
    ready_.notify_all();
  }
  // Stops every stage at its next band; the first error is kept.
  void Stop(std::exception_ptr error) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!error_) error_ = error;
      stopped_ = true;
    }
    ready_.notify_all();
  }
  std::exception_ptr Error() {
    std::lock_guard<std::mutex> lock(mutex_);
    return error_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::vector<uint64_t> done_;
  const size_t slots_;
  bool stopped_ = false;
  std::exception_ptr error_;
};

void RunStage(const BandStage& stage, size_t s, uint64_t bands, size_t slots,
              Ring& ring) {
  try {
    for (uint64_t b = 0; b < bands; ++b) {
      if (!ring.Take(s, b)) return;
      stage(b, b % slots);
      ring.Finished(s, b);
    }
  } catch (...) {
    ring.Stop(std::current_exception());
  }
}

}  // namespace

void RunBandPipeline(const std::vector<BandStage>& stages,
                     const BandPipelineSetup& setup) {
  if (setup.slots <= 1 || stages.size() <= 1) {
    for (uint64_t b = 0; b < setup.bands; ++b) {
      for (const BandStage& stage : stages) stage(b, 0);
    }
    return;
  }
  Ring ring(stages.size(), setup.slots);
  std::vector<std::thread> threads;
  try {
    for (size_t s = 0; s < stages.size(); ++s) {
      if (s == setup.caller_stage) continue;
      threads.emplace_back(RunStage, std::cref(stages[s]), s, setup.bands,
                           setup.slots, std::ref(ring));
    }
  } catch (...) {
    // A thread could not be started: the ones that were stop at once.
    ring.Stop(std::current_exception());
  }
  if (setup.caller_stage < stages.size()) {
    RunStage(stages[setup.caller_stage], setup.caller_stage, setup.bands,
             setup.slots, ring);
  }
  for (std::thread& t : threads) t.join();
  if (std::exception_ptr error = ring.Error()) std::rethrow_exception(error);
}

}  // namespace cmht::print
