// Full rows of 11,904 dots (an A4 row at 1440 dpi) through each of the nine
// engines, on instances prepared as a negotiation leaves them, with tables
// shaped like real ones: a 256 x 256 blue-noise-like matrix, smooth dot-share
// ramps and curves, a colour grid from a smooth table, and a photo-like
// source. Reports dots per second (colour: pixels per second, four planes
// each). Every result is checked inside the timed loop.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "cmht/cmht.h"
#include "halftone/engines/prepared_instance.h"
#include "halftone/engines/shaped_tables.h"

namespace {

using namespace cmht::test;

struct EngineSetup {
  uint32_t colourFlag, mode, x, y, kind;
};

void Run(benchmark::State& state, EngineSetup e) {
  cmht::test::InstanceShape shape;
  shape.colourFlag = e.colourFlag;
  shape.halftoneMode = e.mode;
  shape.xResolution = e.x;
  shape.yResolution = e.y;
  shape.ratioKind = e.kind;
  shape.lineWidth = kRowDots;
  HalftoneInstance* ht = cmht::test::NewPreparedInstance(shape);
  if (ht == nullptr) {
    state.SkipWithError("no memory");
    return;
  }
  FillMatrix(ht);
  FillLevels(ht, e.colourFlag != 0);
  if (e.colourFlag != 0) {
    FillColourGrid(ht);
  } else if (e.kind == 1) {
    FillJitterCurve(ht);
  } else {
    FillToneTable(ht);
  }
  const int pixelBytes = e.colourFlag != 0 ? 4 : 1;
  const std::vector<uint8_t> src = PhotoSource(pixelBytes);
  const uint64_t planeBytes = kRowDots / 4 + 1;
  std::vector<uint8_t> out(4 * planeBytes);

  uint32_t row = 0;
  for (auto _ : state) {
    const uint8_t* rowSource =
        src.data() + size_t{row % kSourceRows} * kRowDots * pixelBytes;
    const uint32_t result = Halftone(ht, rowSource, out.data(), planeBytes, 0,
                                     kRowDots, 0, 0, row, 0, 0);
    if (result != ResultOk) {
      state.SkipWithError("Halftone failed");
      break;
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
    ++row;
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) *
                          kRowDots);
  state.counters["rows"] = static_cast<double>(row);
  (void)cmht::DeleteHalftone(ht);
}

}  // namespace

BENCHMARK_CAPTURE(Run, ToneEngineDouble, EngineSetup{0, 2, 720, 360, 2});
BENCHMARK_CAPTURE(Run, BinaryEngineDouble, EngineSetup{0, 0, 720, 360, 2});
BENCHMARK_CAPTURE(Run, BinaryEngine, EngineSetup{0, 0, 360, 360, 2});
BENCHMARK_CAPTURE(Run, ToneEngineQuad, EngineSetup{0, 2, 1440, 360, 2});
BENCHMARK_CAPTURE(Run, JitterEngine, EngineSetup{0, 2, 360, 360, 1});
BENCHMARK_CAPTURE(Run, JitterEngineTall, EngineSetup{0, 2, 360, 720, 1});
BENCHMARK_CAPTURE(Run, ColourEngineSquare, EngineSetup{1, 2, 360, 360, 0});
BENCHMARK_CAPTURE(Run, ColourEngine180, EngineSetup{1, 18, 180, 180, 0});
BENCHMARK_CAPTURE(Run, ColourEngineDouble, EngineSetup{1, 2, 720, 360, 0});

BENCHMARK_MAIN();
