// The whole colour negotiation of one print job, timed from CmNew to
// CmDelete: the directory, the colour resource with every pass it runs (hue
// correction, colour adjustment, density correction, gray ramp) and the
// calibration chain (channel map, reference, calibration directory, curves).
// Resources are made once with the format writers, outside the timed loop;
// a 17-point three-input table with four channels, and 36-point ones with
// four and eight. Every result code is checked inside the loop.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cmht/cmht.h"
#include "format/calibration_format.h"
#include "format/colour_format.h"

namespace {

using cmht::format::ColourDirectory;
using cmht::format::ColourResource;

// The job's resources, in the order the library asks for them.
struct Job {
  AdjustmentBlock adjust{};
  PrintParams print{};
  OptionList options{};
  std::vector<uint8_t> record;
  std::vector<std::vector<uint8_t>> resources;  // numbers 0, 12345, 980, ...
  std::vector<uint32_t> numbers;
};

std::vector<uint8_t> Bytes(const std::string& text) {
  return {text.begin(), text.end()};
}

// points per axis, channels per point.
void MakeJob(Job& job, int points, int channels) {
  job.print.group = 3;  // with halftone list 305: density correction
  job.print.pixelFormat = 7;
  job.print.colourFlag = 1;
  job.print.xResolution = 360;
  job.print.yResolution = 360;
  job.print.halftoneMode = 2;
  job.print.lineWidth = 11904;
  job.adjust.classKey = 1;
  job.adjust.colourMode = 2;  // mode key 4: hue correction
  job.adjust.brightness = 10;
  job.adjust.contrast = -8;
  job.adjust.saturation = 15;
  job.adjust.redOffset = 3;
  job.adjust.greenOffset = -2;
  job.adjust.blueOffset = 5;
  // One value per calibrated channel: a table of eight or more channels
  // leaves its last one uncalibrated.
  const auto calibrated =
      static_cast<size_t>(channels >= 8 ? channels - 1 : channels);
  const std::vector<uint8_t> inks(calibrated, 52);
  job.record = cmht::format::CalibrationRecord(7, inks);
  job.options.count = 1;
  job.options.entries[0].tag = OptionCalibration;
  job.options.entries[0].data = job.record.data();
  job.adjust.options = &job.options;

  ColourDirectory d;
  d.version = 301;
  d.entries = {{7, 7, "G1", "B", 720, 360, "M1", 0, 2},
               {12345, 305, "G3", "B", 360, 360, "M4", 0, 2}};
  d.groups = {"G0", "G1", "G2", "G3"};
  d.classes = {"A", "B"};
  d.modes = {"M0", "M1", "M2", "M3", "M4"};
  d.closing = "M1";

  ColourResource r;
  r.outputKind = 1;
  r.channelCount = static_cast<uint8_t>(channels);
  r.densityLow = 90;
  r.densityHigh = 125;
  r.primaryReduction = {10, 20, 30};
  r.hueShift = {4, -6, 8};
  r.saturationBoost = 12;
  r.secondaryReduction = {5, 10, 15};
  const int n = points;
  for (int a = 0; a < 3; ++a) r.axisGrid[a] = cmht::format::UniformGrid(n);
  // A smooth RGB-to-ink table: each ink a mix of the complements.
  r.table = cmht::format::MakeTable(r, [n](size_t p, size_t ch) {
    const int i = static_cast<int>(p) / (n * n),
              j = static_cast<int>(p) / n % n, k = static_cast<int>(p) % n;
    const int c = 255 - i * 255 / (n - 1), m = 255 - j * 255 / (n - 1),
              y = 255 - k * 255 / (n - 1);
    const int mix[8] = {c,     m,     y,           (c + m + y) / 3,
                        c / 2, m / 2, (c + y) / 2, (m + y) / 2};
    return mix[ch % 8];
  });
  r.grayValues.assign(static_cast<size_t>(n), 9);
  r.selection = {18, 0, 1, 0, 2, 0, 3, 0};

  ColourDirectory cal;
  cal.version = 200;
  cal.entries = {{12950, 0, "G3", "B", 360, 360, "M0", 0, 0}};
  cal.groups = {"G0", "G1", "G2", "G3"};
  cal.classes = {"A", "B"};
  cal.modes = {"M0", "M1"};
  std::vector<cmht::format::CurveRow> rows(21);
  for (size_t row = 0; row < rows.size(); ++row)
    for (size_t v = 0; v < 256; ++v)
      rows[row][v] = static_cast<uint8_t>(
          v * (200 + row) / 220 > 255 ? 255 : v * (200 + row) / 220);
  const std::vector<uint8_t> references(calibrated, 50);

  job.resources = {Bytes(cmht::format::WriteColourDirectory(d)),
                   cmht::format::WriteColourResource(r),
                   cmht::format::ChannelMapResource({}),
                   cmht::format::ReferenceValues(references),
                   Bytes(cmht::format::WriteColourDirectory(cal)),
                   cmht::format::CurveResource(rows)};
}

void Negotiate(benchmark::State& state, int points, int channels) {
  Job job;
  MakeJob(job, points, channels);
  for (auto _ : state) {
    CmInstance* cm = nullptr;
    uint32_t next = 0;
    uint32_t result = CmNew(&job.adjust, &job.print, 0, &next, &cm);
    size_t calls = 0;
    while (result == ResultOk && next != CMHT_NO_RESOURCE &&
           calls < job.resources.size()) {
      const std::vector<uint8_t>& bytes = job.resources[calls++];
      result = CmSetResourceEx(cm, bytes.data(), bytes.size(), &next);
    }
    if (result != ResultOk || next != CMHT_NO_RESOURCE || calls != 6) {
      const std::string why = "stopped at call " + std::to_string(calls) +
                              ", result " + std::to_string(result) + ", next " +
                              std::to_string(next);
      state.SkipWithError(why.c_str());
      CmDelete(cm);
      break;
    }
    benchmark::DoNotOptimize(CmGetLut(cm)->table);
    if (CmDelete(cm) != ResultOk) {
      state.SkipWithError("CmDelete failed");
      break;
    }
  }
}

}  // namespace

BENCHMARK_CAPTURE(Negotiate, Points17Channels4, 17, 4)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Negotiate, Points36Channels4, 36, 4)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Negotiate, Points36Channels8, 36, 8)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
