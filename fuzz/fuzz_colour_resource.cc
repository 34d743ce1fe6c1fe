// The colour resource reader and the passes behind it: the directory is
// written for each input so that its one entry fits the input's keys, the
// colour resource is the input's section 1, and a calibration chain, when
// the options ask for one, gets valid resources from the sample store.
// Section 0 holds the option data; the tail the caller's parameters.
#include <cstddef>
#include <cstdint>
#include <string>

#include "format/colour_format.h"
#include "fuzz_support.h"
#include "support/sample_jobs.h"

namespace cmht::fuzz {

using test::SampleStore;
using test::Store;
namespace {

constexpr size_t kParamBytes = kColourParamBytes + 2;
constexpr int32_t kResource = 1001;  // calibration directory: 1900

// The mode key CmNew derives (directory column 7).
uint32_t ModeKey(const ColourKnobs& k) {
  uint32_t key = k.colourMode == 2 ? 4 : k.colourMode;
  if (k.correctionMode == 1)
    key = 4;
  else if (k.correctionMode == 4)
    key = 0;
  return key;
}

// A directory (version 301) whose one entry fits k with the given mode
// name, naming resource.
std::string FittingDirectory(const ColourKnobs& k, uint32_t modeKey,
                             int32_t resource) {
  format::ColourDirectory d;
  d.version = 301;
  for (int i = 0; i < 12; ++i) d.modes.push_back("M" + std::to_string(i));
  d.groups = {"G0", "G1", "G2", "G3"};
  d.classBase = static_cast<int32_t>(k.classKey);
  d.classes = {"C"};
  // pixelFormat 0 takes the closing token's mode.
  d.closing = d.modes[modeKey];
  d.entries.push_back({resource, 100, d.groups[k.group], "C", k.xResolution,
                       k.yResolution, d.modes[modeKey],
                       static_cast<int32_t>(k.tableKey), k.halftoneMode});
  return format::WriteColourDirectory(d);
}

}  // namespace
}  // namespace cmht::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace cmht::fuzz;
  const Store& store = SampleStore();  // built before any failure is armed
  const FuzzInput input(data, size, kParamBytes);
  ParamReader params = input.params();
  ColourKnobs k = ReadColourKnobs(params);
  // Keys the directory can name: groups 1 to 3, mode keys 0 to 11.
  if (k.group % 4 == 0) k.group = 1;
  k.group %= 4;
  k.colourMode %= 12;
  const uint8_t knobs = params.U8();
  ColourCaller caller;
  MakeColourCaller(k, input.Section(0), caller);

  const uint32_t mode = ModeKey(k);
  const std::string directory = FittingDirectory(k, mode, kResource);
  const std::string calibration = FittingDirectory(k, 0, 1950);
  auto bytes = [](const std::string& s) {
    return std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(s.data()),
                                    s.size());
  };
  ResourceFeed feed({bytes(directory), input.Section(1), store.at(980),
                     store.at(990), bytes(calibration), store.at(1950)});
  ResetPlatform(params.U8());
  const ColourRun run = RunColourNegotiation(caller, feed, 6, (knobs & 1) != 0);
  if (run.cm != nullptr) {
    volatile uint32_t sum = TouchLut(*CmGetLut(run.cm));
    (void)sum;
  }
  Finish(run.cm);
  return 0;
}
