// A store whose curves linearise the inks prints its calibrated entries
// through them without being asked, and the entries of its other thousands
// as before.
#include <gtest/gtest.h>
#include <png.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "author/ink_calibration.h"
#include "format/calibration_format.h"
#include "print/directory_names.h"
#include "print/print_fixtures.h"
#include "print/print_job.h"
#include "store/printer_info.h"

namespace cmht::print {
namespace {

// The sample store with curves that print every ink at 60% of its value,
// in the layout a build gives linearised curves.
void LightenSampleStore(const std::filesystem::path& store) {
  namespace fs = std::filesystem;
  fs::copy(CMHT_SAMPLE_STORE_DIR, store, fs::copy_options::recursive);
  tools::InkCalibration light;
  for (auto& curve : light.curves)
    for (int v = 0; v < 256; ++v) curve[v] = 0.6 * v / 255;
  const auto rows = tools::BandedCurveRows(&light, 2);
  const auto ref = tools::BandedReference();
  test::WriteBytes(store / "990", format::ReferenceResource(2, ref));
  test::WriteBytes(store / "1950",
                   format::CurveResource(std::vector<format::CurveRow>(
                       rows.begin(), rows.end())));
  std::string error;
  tools::PrinterInfo info = *tools::ReadPrinterInfo(store, &error);
  info.calibration = tools::CalibrationRecordInfo{
      1, std::vector<uint8_t>(4, tools::kNominalInkValue)};
  std::ofstream(store / tools::kPrinterInfoFile)
      << tools::PrinterInfoJson(info);
}

class StoreCalibrationTest : public testing::Test {
 protected:
  // Mean laid ink of each plane for a flat mid gray at x by x dpi.
  std::array<double, 4> Ink(const std::string& store, uint32_t x) {
    const std::string png = dir_ / "gray.png";
    test::WriteRawPng(png, 8, 8, PNG_COLOR_TYPE_RGB, 8,
                      std::vector(8, std::vector<uint8_t>(24, 128)));
    PrintOptions o;
    o.store = store;
    o.inputs = {png};
    o.output_dir = dir_ / "out";
    o.x_resolution = o.y_resolution = x;
    o.width_dots = 64;
    o.jobs = 1;
    o.figures_json = true;
    ResolveSelectionKeys(o, "plain", "PM");
    std::ostringstream out, err;
    EXPECT_EQ(RunPrint(o, LibraryFactory(), out, err), 0) << err.str();
    const auto j =
        nlohmann::json::parse(out.str().substr(0, out.str().find('\n')));
    std::array<double, 4> ink{};
    for (int p = 0; p < 4; ++p) ink[p] = j["planes"][p]["inkLaid"];
    return ink;
  }
  test::ScratchDir dir_;
};

TEST_F(StoreCalibrationTest, CalibratedEntriesPrintThroughTheStoresCurves) {
  const std::string store = dir_ / "linearised";
  LightenSampleStore(store);

  // 360 dpi reaches colour resource 1001, whose thousand has a calibration
  // directory; 720 dpi reaches 3006, whose thousand has none.
  const auto plain360 = Ink(CMHT_SAMPLE_STORE_DIR, 360);
  const auto light360 = Ink(store, 360);
  for (int p = 0; p < 4; ++p) {
    if (plain360[p] < 0.02) continue;
    EXPECT_NEAR(light360[p] / plain360[p], 0.6, 0.1) << "plane " << p;
  }
  EXPECT_EQ(Ink(store, 720), Ink(CMHT_SAMPLE_STORE_DIR, 720));
}

}  // namespace
}  // namespace cmht::print
