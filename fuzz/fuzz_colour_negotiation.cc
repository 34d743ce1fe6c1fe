// The whole colour negotiation: an adjustment block, print parameters and an
// option list (gamma, curves, a calibration record) from the input's tail,
// then the resources of section 1 through CmSetResourceEx, as many as the
// library asks for. Section 0 holds the option data. A negotiation that
// completes is run again through CmSetResource and must give the same.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"

namespace cmht::fuzz {
namespace {

constexpr size_t kParamBytes = kColourParamBytes + 2;

}  // namespace
}  // namespace cmht::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace cmht::fuzz;
  const FuzzInput input(data, size, kParamBytes);
  ParamReader params = input.params();
  ColourCaller caller;
  MakeColourCaller(ReadColourKnobs(params), input.Section(0), caller);
  const uint8_t knobs = params.U8();
  const uint8_t failAt = params.U8();
  ResetPlatform(failAt);
  ResourceFeed feed(input.Section(1));
  const ColourRun run = RunColourNegotiation(caller, feed, 8, (knobs & 1) != 0);
  CheckPlainAgrees(run, caller, ResourceFeed(input.Section(1)), failAt);
  Finish(run.cm);
  return 0;
}
