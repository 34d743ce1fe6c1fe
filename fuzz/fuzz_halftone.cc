// The halftone negotiation and bands, on the record of a fuzzed colour
// negotiation (finished, failed or abandoned: whatever the colour side left
// must be safe to hand on). Section 0 holds the option data, section 1 the
// colour resources, section 2 the halftone resources and section 3 the
// bytes that the band sources are cut from; the tail holds the colour
// caller's parameters, then the bands, then a byte of switches (1: a
// colour call after the end, 2: a halftone call after the end, 4: the
// halftone side with group 1) and the allocation to fail.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"

namespace cmht::fuzz {
namespace {

constexpr size_t kParamBytes = kColourParamBytes + kBandParamBytes + 2;

}  // namespace
}  // namespace cmht::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace cmht::fuzz;
  const FuzzInput input(data, size, kParamBytes);
  ParamReader params = input.params();
  ColourCaller caller;
  MakeColourCaller(ReadColourKnobs(params), input.Section(0), caller);
  const BandPlan plan = ReadBandPlan(params);
  const uint8_t knobs = params.U8();
  ResetPlatform(params.U8());
  ResourceFeed colourFeed(input.Section(1));
  const ColourRun run =
      RunColourNegotiation(caller, colourFeed, 8, (knobs & 1) != 0);
  if (run.cm != nullptr) {
    ResourceFeed halftoneFeed(input.Section(2));
    // A driver may choose with one group and halftone with group 1.
    PrintParams print = caller.print;
    if (knobs & 4) print.group = 1;
    const HalftoneRun sized =
        RunHalftone(print, CmGetLut(run.cm), halftoneFeed, plan,
                    input.Section(3), (knobs & 2) != 0);
    if (sized.complete) {
      // The plain entry point on the same bytes answers and prints the same,
      // with refused calls between the bands (and no allocation failing:
      // the sized run saw none).
      ResetPlatform(0xFF);
      ResourceFeed again(input.Section(2));
      const HalftoneRun plain =
          RunHalftone(print, CmGetLut(run.cm), again, plan, input.Section(3),
                      false, false, true);
      CMHT_FUZZ_CHECK(plain.answers == sized.answers, 0);
      CMHT_FUZZ_CHECK(plain.dots == sized.dots, 0);
    }
  }
  Finish(run.cm);
  return 0;
}
