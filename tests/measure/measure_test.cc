// A small chart from Argyll's targen and printtarg, printed dot for dot on
// the sample store and read through its virtual printer; the measurement
// file goes back to printcal and colprof as a real instrument's would.
#include "measure/measure.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>

#include "measure/printer_model.h"
#include "print/directory_names.h"
#include "print/print_job.h"
#include "support/scratch_dir.h"

namespace cmht::measure {
namespace {

// Runs a command line of fixed words in dir; its output goes to *log.
int RunIn(const std::filesystem::path& dir, const std::string& command,
          std::string* log = nullptr) {
  const std::string out = (dir / "command.log").string();
  const int status = std::system(
      ("cd '" + dir.string() + "' && " + command + " > '" + out + "' 2>&1")
          .c_str());
  if (log) {
    const std::vector<uint8_t> bytes = cmht::test::ReadBytes(out);
    log->assign(bytes.begin(), bytes.end());
  }
  return status;
}

bool HaveArgyll() {
  return std::system(
             "command -v targen printtarg printcal colprof "
             "> /dev/null 2>&1") == 0;
}

class MeasureTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!HaveArgyll()) GTEST_SKIP() << "Argyll is not installed";
    // Wedges of each ink, a few grays and some fill: enough for printcal
    // and for a small profile.
    ASSERT_EQ(RunIn(dir_.path(), "targen -d4 -s5 -g3 -e2 -f30 chart"), 0);
    ASSERT_EQ(
        RunIn(dir_.path(), "printtarg -ii1 -s -R 1 -t 90 -p 90x120 chart"), 0);
  }

  // Prints tif as a device chart at 360 dpi into dir/<out>; with no tif,
  // the built-in test chart as a picture.
  void Print(const std::filesystem::path& tif, const std::string& out_dir) {
    const bool device = !tif.empty();
    print::PrintOptions o;
    o.store = CMHT_SAMPLE_STORE_DIR;
    o.output_dir = (dir_.path() / out_dir).string();
    o.x_resolution = o.y_resolution = 360;
    o.halftone_mode = 2;
    o.device = device;
    o.preview_width = 64;
    o.jobs = 1;
    o.width_dots = device ? 0 : 320;
    print::ResolveSelectionKeys(o, "plain", "PM");
    if (device) o.inputs = {tif.string()};
    o.chart = !device;
    std::ostringstream out, err;
    ASSERT_EQ(print::RunPrint(
                  o, device ? print::DeviceFactory() : print::LibraryFactory(),
                  out, err),
              0)
        << err.str();
  }

  MeasureOptions Options() const {
    MeasureOptions m;
    m.store = CMHT_SAMPLE_STORE_DIR;
    m.chart = dir_.path() / "chart.ti2";
    m.page = dir_.path() / "out/chart.json";
    m.output = dir_.path() / "chart.ti3";
    return m;
  }

  cmht::test::ScratchDir dir_{"cmht-measure-test"};
};

TEST_F(MeasureTest, AMeasuredChartIsTakenByPrintcalAndColprof) {
  Print(dir_.path() / "chart.tif", "out");
  const std::vector<PatchReading> got = MeasureChart(Options());
  std::string error;
  const auto printer =
      tools::ReadPrinterInfo(CMHT_SAMPLE_STORE_DIR, &error)->virtualPrinter;
  ASSERT_TRUE(printer);
  // Bare paper reads as the paper, a full black patch as the black solid
  // (within the noise and the few cells a full patch leaves short).
  int white = 0, black = 0;
  for (const PatchReading& p : got) {
    const std::vector<double> zero(4, 0), k = {0, 0, 0, 100};
    const Lab& want = p.device == zero ? printer->paper : printer->solids[3];
    if (p.device != zero && p.device != k) continue;
    (p.device == zero ? white : black) += 1;
    EXPECT_NEAR(p.lab[0], want[0], p.device == zero ? 1 : 3) << p.location;
    EXPECT_NEAR(p.lab[1], want[1], 1.5) << p.location;
    EXPECT_NEAR(p.lab[2], want[2], 1.5) << p.location;
  }
  EXPECT_GT(white, 0);
  EXPECT_GT(black, 0);

  // The file has chartread's keywords and fields.
  cmsHANDLE it8 = cmsIT8LoadFromFile(nullptr, Options().output.c_str());
  ASSERT_NE(it8, nullptr);
  EXPECT_STREQ(cmsIT8GetSheetType(it8), "CTI3");
  EXPECT_STREQ(cmsIT8GetProperty(it8, "DEVICE_CLASS"), "OUTPUT");
  EXPECT_STREQ(cmsIT8GetProperty(it8, "COLOR_REP"), "CMYK_XYZ");
  EXPECT_EQ(cmsIT8GetPropertyDbl(it8, "NUMBER_OF_SETS"), double(got.size()));
  for (const char* f : {"SAMPLE_ID", "SAMPLE_LOC", "CMYK_C", "CMYK_K", "XYZ_X",
                        "XYZ_Z", "LAB_L", "LAB_B"})
    EXPECT_GE(cmsIT8FindDataFormat(it8, f), 0) << f;
  cmsIT8Free(it8);

  std::string log;
  EXPECT_EQ(RunIn(dir_.path(), "printcal -v -i chart", &log), 0) << log;
  EXPECT_EQ(log.find("arning"), std::string::npos) << log;
  EXPECT_TRUE(std::filesystem::exists(dir_.path() / "chart.cal"));

  // The same layout with the calibration named in it (-I): the measurement
  // carries the calibration table on, as chartread does, for colprof.
  ASSERT_EQ(RunIn(dir_.path(),
                  "printtarg -ii1 -s -R 1 -I chart.cal -t 90 -p 90x120 chart"),
            0);
  MeasureChart(Options());
  it8 = cmsIT8LoadFromFile(nullptr, Options().output.c_str());
  ASSERT_NE(it8, nullptr);
  ASSERT_EQ(cmsIT8TableCount(it8), 2u);
  cmsIT8SetTable(it8, 1);
  EXPECT_STREQ(cmsIT8GetSheetType(it8), "CAL");
  EXPECT_EQ(cmsIT8GetPropertyDbl(it8, "NUMBER_OF_SETS"), 256);
  cmsIT8Free(it8);
  EXPECT_EQ(RunIn(dir_.path(), "colprof -v -ql -bn chart", &log), 0) << log;
  EXPECT_EQ(log.find("arning"), std::string::npos) << log;
  EXPECT_TRUE(std::filesystem::exists(dir_.path() / "chart.icc"));
}

TEST_F(MeasureTest, AWrongChartOrAnotherPageIsRefused) {
  const std::filesystem::path d = dir_.path();
  Print(d / "chart.tif", "out");
  // The same patches laid out from another random start: another chart.
  std::filesystem::create_directory(d / "other");
  std::filesystem::copy_file(d / "chart.ti1", d / "other/chart.ti1");
  ASSERT_EQ(RunIn(d / "other", "printtarg -ii1 -s -R 2 -t 90 -p 90x120 chart"),
            0);
  // A copy of the layout without its .cht.
  std::filesystem::copy_file(d / "chart.ti2", d / "alone.ti2");
  MeasureOptions m = Options();
  MeasureChart(m);  // the .ti3 that a wrong --chart names below

  struct Case {
    const char* what;
    std::function<void(MeasureOptions&)> change;
    const char* message;
  };
  const Case cases[] = {
      {"a measurement as the chart",
       [&](MeasureOptions& o) { o.chart = d / "chart.ti3"; },
       "not a chart layout"},
      {"no layout beside the chart",
       [&](MeasureOptions& o) { o.chart = d / "alone.ti2"; }, "printtarg -s"},
      {"the page of another chart",
       [&](MeasureOptions& o) {
         Print(d / "other/chart.tif", "other-out");
         o.page = d / "other-out/chart.json";
       },
       "do not hold"},
      {"a picture's page",
       [&](MeasureOptions& o) {
         Print({}, "picture");
         o.page = d / "picture/chart.json";
       },
       "not printed as a device chart"},
      {"a store with no virtual printer",
       [&](MeasureOptions& o) { o.store = d / "other"; }, "no virtual printer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MeasureOptions o = Options();
    o.output = d / "wrong.ti3";
    c.change(o);
    try {
      MeasureChart(o);
      ADD_FAILURE() << "measured";
    } catch (const MeasureError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
          << e.what();
    }
    EXPECT_FALSE(std::filesystem::exists(o.output));
  }
}

}  // namespace
}  // namespace cmht::measure
