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
#include <string>
#include <vector>

#include "api/lifecycle.h"
#include "cmht/cmht.h"
#include "support/prepared_instance.h"
#include "support/shaped_tables.h"

namespace {

using namespace cmht::test;

// A source read from an 8-bit PGM (--mono-source=, --colour-source=): the
// input the peer benchmark writes with -i, so both time the same image. Its
// values are ink amounts (0 no ink); our levels run from black (0) to white
// (255), so each byte is fed as 255 - v. A colour file stacks its four
// channel planes (K, C, M, Y) vertically; our pixels take C, M, Y as the
// three components and K as the unread fourth byte.
struct FileSource {
  std::vector<uint8_t> bytes;  // rows of kRowDots pixels
  uint32_t rows = 0;
};
FileSource g_monoSource, g_colourSource;

bool ReadPgm(const char* path, int channels, FileSource* out) {
  FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return false;
  unsigned width = 0, height = 0, maxValue = 0;
  const bool header =
      std::fscanf(f, "P5 %u %u %u", &width, &height, &maxValue) == 3 &&
      std::fgetc(f) != EOF && width == kRowDots && maxValue == 255 &&
      height % channels == 0 && height > 0;
  std::vector<uint8_t> plain(size_t{width} * height);
  const bool ok =
      header && std::fread(plain.data(), 1, plain.size(), f) == plain.size();
  std::fclose(f);
  if (!ok) return false;
  out->rows = height / channels;
  out->bytes.assign(plain.size(), 0);
  const size_t plane = size_t{out->rows} * width;
  static constexpr int kFromPlane[4] = {1, 2, 3, 0};  // C, M, Y, then K
  for (size_t i = 0; i < plane; ++i) {
    for (int c = 0; c < channels; ++c) {
      const int from = channels == 4 ? kFromPlane[c] : 0;
      out->bytes[i * channels + c] =
          static_cast<uint8_t>(255 - plain[from * plane + i]);
    }
  }
  return true;
}

void Run(benchmark::State& state, const EngineShape& e) {
  HalftoneInstance* ht = NewPreparedInstance(ShapeOf(e, kRowDots));
  if (ht == nullptr) {
    state.SkipWithError("no memory");
    return;
  }
  FillShapedTables(ht);
  const int pixelBytes = e.colourFlag != 0 ? 4 : 1;
  const FileSource& file = e.colourFlag != 0 ? g_colourSource : g_monoSource;
  const std::vector<uint8_t> src =
      file.rows != 0 ? file.bytes : PhotoSource(pixelBytes);
  const uint32_t sourceRows = file.rows != 0 ? file.rows : kSourceRows;
  const uint64_t planeBytes = kRowDots / 4 + 1;
  std::vector<uint8_t> out(4 * planeBytes);

  uint32_t row = 0;
  for (auto _ : state) {
    const uint8_t* rowSource =
        src.data() + size_t{row % sourceRows} * kRowDots * pixelBytes;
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
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRowDots);
  state.counters["rows"] = static_cast<double>(row);
  (void)cmht::DeleteHalftone(ht);
}

}  // namespace

// One benchmark per engine, Run/<engine> (scripts/bench-peers reads the
// engine's name after the slash).
[[maybe_unused]] const bool kRegistered = [] {
  for (const EngineShape& e : kEngineShapes) {
    benchmark::RegisterBenchmark(("Run/" + std::string(e.name)).c_str(), Run,
                                 e);
  }
  return true;
}();

// Our own flags first (--mono-source=PGM, --colour-source=PGM), then
// Google Benchmark's.
int main(int argc, char** argv) {
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const std::string mono = "--mono-source=", colour = "--colour-source=";
    if (arg.rfind(mono, 0) == 0 || arg.rfind(colour, 0) == 0) {
      const bool isMono = arg.rfind(mono, 0) == 0;
      const std::string path = arg.substr((isMono ? mono : colour).size());
      if (!ReadPgm(path.c_str(), isMono ? 1 : 4,
                   isMono ? &g_monoSource : &g_colourSource)) {
        std::fprintf(stderr, "%s: not a %d-channel PGM of %u columns\n",
                     path.c_str(), isMono ? 1 : 4, kRowDots);
        return 2;
      }
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
