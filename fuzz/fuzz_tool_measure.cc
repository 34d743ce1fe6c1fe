// The readers of cmht measure. The input's pieces are a chart's .ti2, its
// .cht, the printed page's sidecar and the page's planes (one piece each,
// the last given standing for the planes after it). With the chart alone
// only the layout is read; with a sidecar the whole measurement runs,
// through a store whose virtual printer has the default model. Whatever the
// files hold, the end is a MeasureError or readings that keep the layout's
// promises.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "measure/chart_layout.h"
#include "measure/measure.h"
#include "store/printer_info.h"
#include "tool_fuzz_support.h"

namespace {

namespace fs = std::filesystem;

const fs::path& Store() {
  static const fs::path store = [] {
    const fs::path dir = cmht::fuzz::ScratchDir() / "store";
    fs::create_directories(dir);
    cmht::tools::PrinterInfo info;
    info.virtualPrinter = cmht::tools::VirtualPrinter{};
    std::ofstream(dir / cmht::tools::kPrinterInfoFile)
        << cmht::tools::PrinterInfoJson(info);
    return dir;
  }();
  return store;
}

void CheckLayout(const cmht::measure::ChartLayout& chart) {
  CMHT_TOOL_CHECK(!chart.patches.empty(), "no patches");
  CMHT_TOOL_CHECK(chart.paperWidth > 0 && chart.paperHeight > 0,
                  std::to_string(chart.paperWidth));
  for (const cmht::measure::Patch& p : chart.patches) {
    CMHT_TOOL_CHECK(p.device.size() == chart.deviceFields.size(), p.location);
    for (const double v : p.device)
      CMHT_TOOL_CHECK(v >= 0 && v <= 100, std::to_string(v));
    CMHT_TOOL_CHECK(
        p.w > 0 && p.h > 0 && std::isfinite(p.x) && std::isfinite(p.y),
        p.location);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace cmht;
  const auto pieces = fuzz::Pieces({data, size});
  const fs::path ti2 = fuzz::WriteScratch("chart.ti2", pieces[0]);
  const fs::path cht = fuzz::ScratchDir() / "chart.cht";
  std::error_code ec;
  if (pieces.size() > 1)
    fuzz::WriteScratch("chart.cht", pieces[1]);
  else
    fs::remove(cht, ec);
  try {
    if (pieces.size() < 3) {
      CheckLayout(measure::ReadChartLayout(ti2));
      return 0;
    }
    measure::MeasureOptions o;
    o.store = Store();
    o.chart = ti2;
    o.page = fuzz::WriteScratch("page.json", pieces[2]);
    o.output = fuzz::ScratchDir() / "page.ti3";
    for (size_t k = 0; k < 4; ++k) {
      const std::string plane = "page.plane" + std::to_string(k);
      if (pieces.size() > 3)
        fuzz::WriteScratch(plane, pieces[std::min(3 + k, pieces.size() - 1)]);
      else
        fs::remove(fuzz::ScratchDir() / plane, ec);
    }
    const std::vector<measure::PatchReading> got = measure::MeasureChart(o);
    CMHT_TOOL_CHECK(!got.empty() && fs::exists(o.output), "no readings");
    for (const measure::PatchReading& r : got) {
      for (const double v : r.ink)
        CMHT_TOOL_CHECK(v >= 0 && v <= 1, std::to_string(v));
      for (const double v : r.lab)
        CMHT_TOOL_CHECK(std::isfinite(v), r.location);
    }
  } catch (const measure::MeasureError&) {
    // Refused with a message: the sound end for bad files.
  }
  return 0;
}
