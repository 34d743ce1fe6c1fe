// The dot-ratio reader and everything built from it (dot bounds, jitter
// curve, level pairs, tone table) and the engines that read them: a sample
// job (chosen by the tail) negotiates with valid resources, except that its
// dot-ratio resource is the whole input before the parameters; then the
// planned bands run.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_support.h"
#include "support/sample_jobs.h"

namespace cmht::fuzz {

using test::Bytes;
using test::PageResult;
using test::RunSampleJob;
using test::SampleJob;
using test::SampleJobs;
using test::SourceValue;
namespace {

constexpr size_t kParamBytes = kBandParamBytes + 3;

// Per sample job: the halftone resources it is handed, in the order asked
// (the last is the dot-ratio resource), and its colour instance, negotiated
// once and kept for every input (the halftone side only reads it).
struct JobState {
  PageResult page;
  ColourCaller caller;
  CmInstance* cm = nullptr;
  JobState() = default;
  JobState(const JobState&) = delete;
  JobState& operator=(const JobState&) = delete;
  ~JobState() { (void)CmDelete(cm); }
};

const std::vector<JobState>& Jobs() {
  static const std::vector<JobState> jobs = [] {
    std::vector<JobState> out(SampleJobs().size());
    for (size_t i = 0; i < out.size(); ++i) {
      const SampleJob& job = SampleJobs()[i];
      JobState& state = out[i];
      state.page = RunSampleJob(job);
      MakeColourCaller(job.knobs, job.optionData, state.caller);
      std::vector<std::span<const uint8_t>> colour(
          state.page.colourResources.begin(), state.page.colourResources.end());
      ResourceFeed feed(colour);
      const ColourRun run = RunColourNegotiation(state.caller, feed, 8, false);
      CMHT_FUZZ_CHECK(run.complete, run.result);
      state.cm = run.cm;
    }
    return out;
  }();
  return jobs;
}

}  // namespace
}  // namespace cmht::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace cmht::fuzz;
  const std::vector<JobState>& jobs = Jobs();
  static const int kept = LiveBlocks();
  const FuzzInput input(data, size, kParamBytes);
  ParamReader params = input.params();
  const BandPlan plan = ReadBandPlan(params);
  const JobState& job = jobs[params.U8() % jobs.size()];
  const uint8_t knobs = params.U8();
  const std::vector<Bytes>& resources = job.page.halftoneResources;
  std::vector<std::span<const uint8_t>> halftone(resources.begin(),
                                                 resources.end() - 1);
  halftone.push_back(input.Front());
  ResourceFeed feed(halftone);

  // Sources come from the jobs' own photo-like field.
  static const std::vector<uint8_t> pool = [] {
    std::vector<uint8_t> bytes(4096);
    for (size_t i = 0; i < bytes.size(); ++i) {
      bytes[i] = SourceValue(static_cast<uint32_t>(i / 97),
                             static_cast<uint32_t>(i), static_cast<int>(i % 3));
    }
    return bytes;
  }();
  const uint8_t failAt = params.U8();
  ResetPlatform(failAt);
  const HalftoneRun sized = RunHalftone(job.caller.print, CmGetLut(job.cm),
                                        feed, plan, pool, (knobs & 1) != 0);
  if (sized.complete) {
    // The plain entry point on the same bytes answers and prints the same,
    // with refused calls between the bands.
    ResetPlatform(failAt);
    ResourceFeed again(halftone);
    const HalftoneRun plain =
        RunHalftone(job.caller.print, CmGetLut(job.cm), again, plan, pool,
                    false, false, true);
    CMHT_FUZZ_CHECK(plain.answers == sized.answers, 0);
    CMHT_FUZZ_CHECK(plain.dots == sized.dots, 0);
  }
  ResetPlatform(0xFF);
  Finish(nullptr, kept);
  return 0;
}
