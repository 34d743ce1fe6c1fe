// The dot-ratio reader and everything built from it (dot bounds, jitter
// curve, level pairs, tone table) and the engines that read them: a sample
// job (chosen by the tail) negotiates with valid resources, except that its
// dot-ratio resource is the whole input before the parameters; then the
// planned bands run.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_support.h"
#include "sample_jobs.h"

namespace cmht::fuzz {
namespace {

constexpr size_t kParamBytes = kBandParamBytes + 3;

// The resources each sample job is handed, in the order asked; the last
// halftone resource is the dot-ratio resource.
const std::vector<PageResult>& JobResources() {
  static const std::vector<PageResult> pages = [] {
    std::vector<PageResult> out;
    for (const SampleJob& job : SampleJobs()) out.push_back(RunSampleJob(job));
    return out;
  }();
  return pages;
}

}  // namespace
}  // namespace cmht::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace cmht::fuzz;
  const std::vector<PageResult>& pages = JobResources();
  const FuzzInput input(data, size, kParamBytes);
  ParamReader params = input.params();
  const BandPlan plan = ReadBandPlan(params);
  const size_t index = params.U8() % SampleJobs().size();
  const uint8_t knobs = params.U8();
  const SampleJob& job = SampleJobs()[index];
  const PageResult& page = pages[index];

  ColourCaller caller;
  MakeColourCaller(job.knobs, job.optionData, caller);
  std::vector<std::span<const uint8_t>> colour(page.colourResources.begin(),
                                               page.colourResources.end());
  ResourceFeed colourFeed(colour);
  std::vector<std::span<const uint8_t>> halftone(
      page.halftoneResources.begin(), page.halftoneResources.end() - 1);
  halftone.push_back(input.Front());
  ResourceFeed halftoneFeed(halftone);

  ResetPlatform(params.U8());
  const ColourRun run = RunColourNegotiation(caller, colourFeed, 8, false);
  if (run.cm != nullptr) {
    // Sources come from the job's own photo-like field.
    std::vector<uint8_t> pool(4096);
    for (size_t i = 0; i < pool.size(); ++i) {
      pool[i] = SourceValue(static_cast<uint32_t>(i / 97),
                            static_cast<uint32_t>(i), static_cast<int>(i % 3));
    }
    RunHalftone(caller.print, CmGetLut(run.cm), halftoneFeed, plan, pool,
                (knobs & 1) != 0);
  }
  Finish(run.cm);
  return 0;
}
