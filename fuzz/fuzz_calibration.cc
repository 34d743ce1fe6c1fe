// The calibration chain: a calibrated sample job's directory and colour
// resource, valid and fixed, then the channel map, reference resource,
// calibration directory and curve resource from the input's section 1,
// with the calibration record's key and ink values from section 0. A
// negotiation that completes is run again through CmSetResource and must
// give the same.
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
namespace {

constexpr size_t kParamBytes = 3;

// The calibrated sample jobs and the two resources each starts with.
struct Start {
  const SampleJob* job;
  std::vector<Bytes> resources;  // directory, colour resource
};

const std::vector<Start>& Starts() {
  static const std::vector<Start> starts = [] {
    std::vector<Start> out;
    for (const SampleJob& job : SampleJobs()) {
      if (job.optionData.size() <= 768) continue;  // no calibration record
      const PageResult page = RunSampleJob(job);
      out.push_back({&job, {page.colourResources[0], page.colourResources[1]}});
    }
    return out;
  }();
  return starts;
}

}  // namespace
}  // namespace cmht::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace cmht::fuzz;
  const std::vector<Start>& starts = Starts();
  const FuzzInput input(data, size, kParamBytes);
  ParamReader params = input.params();
  const Start& start = starts[params.U8() % starts.size()];
  const uint8_t knobs = params.U8();
  const uint8_t failAt = params.U8();

  Bytes optionData(768, 0);
  const std::span<const uint8_t> record = input.Section(0);
  optionData.insert(optionData.end(), record.begin(), record.end());
  ColourCaller caller;
  MakeColourCaller(start.job->knobs, optionData, caller);

  std::vector<std::span<const uint8_t>> pieces(start.resources.begin(),
                                               start.resources.end());
  const ResourceFeed chain(input.Section(1));
  for (size_t i = 0; i < chain.count(); ++i) pieces.push_back(chain.Piece(i));

  ResetPlatform(failAt);
  ResourceFeed feed(pieces);
  const ColourRun run = RunColourNegotiation(caller, feed, 8, (knobs & 1) != 0);
  CheckPlainAgrees(run, caller, ResourceFeed(pieces), failAt);
  Finish(run.cm);
  return 0;
}
