// Linearising the inks: wedges of a small printer whose inks gain dots by
// known curves go through the real printcal, and the build turns its .cal
// into curve rows that bring each ink onto printcal's target.
#include "author/ink_calibration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>

#include "author/author_error.h"
#include "author/manifest.h"
#include "author/store_writer.h"
#include "cgats/cgats.h"
#include "support/scratch_dir.h"

namespace cmht::tools {
namespace {

namespace fs = std::filesystem;

// A printer of four inks, each darkening the paper by its own colour with
// its own dot gain; what an instrument reads of a patch, in XYZ (0..100).
struct SynthPrinter {
  double paper[3] = {91, 94, 80};
  double solid[4][3] = {{14, 21, 52}, {36, 18, 19}, {74, 79, 9}, {3, 3, 3}};
  double gain[4] = {0.12, 0.20, 0.08, 0.16};  // at mid tone

  std::array<double, 3> Xyz(const std::array<double, 4>& device) const {
    std::array<double, 3> xyz{};
    for (int c = 0; c < 3; ++c) {
      double t = 1;
      for (int i = 0; i < 4; ++i) {
        const double d = device[i];
        const double area = d + gain[i] * 4 * d * (1 - d);
        t *= 1 - area + area * std::pow(solid[i][c] / paper[c], 1 / 1.7);
      }
      xyz[c] = paper[c] * std::pow(t, 1.7);
    }
    return xyz;
  }
};

std::array<double, 3> Lab(const std::array<double, 3>& xyz) {
  const double white[3] = {96.42, 100, 82.49};
  double f[3];
  for (int c = 0; c < 3; ++c) {
    const double t = xyz[c] / white[c];
    f[c] = t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116;
  }
  return {116 * f[1] - 16, 500 * (f[0] - f[1]), 200 * (f[1] - f[2])};
}

double DeltaE(const std::array<double, 3>& a, const std::array<double, 3>& b) {
  return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}

using CurveRows = std::vector<std::array<uint8_t, 256>>;

// Wedges of every ink alone in 5% steps and two paper patches, as a .ti3;
// with `rows`, each ink printed through the row the library picks for it
// from the nominal record (ink i's middle row).
void WriteWedges(const SynthPrinter& printer, const fs::path& file,
                 const CurveRows* rows = nullptr) {
  CgatsTable t;
  t.type = "CTI3";
  t.keywords = {{"DESCRIPTOR", "Argyll Calibration Target chart information 3"},
                {"ORIGINATOR", "cmht test"},
                {"DEVICE_CLASS", "OUTPUT"},
                {"COLOR_REP", "CMYK_XYZ"}};
  t.fields = {"SAMPLE_ID", "CMYK_C", "CMYK_M", "CMYK_Y",
              "CMYK_K",    "XYZ_X",  "XYZ_Y",  "XYZ_Z"};
  auto patch = [&](const std::array<double, 4>& d) {
    std::vector<std::string> row{std::to_string(t.rows.size() + 1)};
    std::array<double, 4> printed = d;
    for (int i = 0; rows && i < 4; ++i) {
      const auto& curve = (*rows)[kBandRows / 2 + kBandRows * i];
      printed[i] = curve[std::lround(255 * d[i])] / 255.0;
    }
    for (const double v : d) row.push_back(std::to_string(100 * v));
    for (const double v : printer.Xyz(printed))
      row.push_back(std::to_string(v));
    t.rows.push_back(row);
  };
  patch({0, 0, 0, 0});
  patch({0, 0, 0, 0});
  for (int ink = 0; ink < 4; ++ink)
    for (int step = 1; step <= 20; ++step) {
      std::array<double, 4> d{};
      d[ink] = std::round(255 * step / 20.0) / 255;  // on a device level
      patch(d);
    }
  std::ofstream(file) << CgatsText({t});
}

std::string RunCommand(const std::string& command) {
  std::string out;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return "cannot run " + command;
  char buf[256];
  while (fgets(buf, sizeof buf, p)) out += buf;
  const int status = pclose(p);
  if (status != 0) out += "\n(exit status " + std::to_string(status) + ")";
  return out;
}

constexpr const char* kManifest = R"([[directory]]
number = 0
groups = ["none", "plain"]
classes = ["PM"]
modes = ["colour"]
entries = [[1010, 0, "plain", "PM", 360, 360, "colour", 0, 2]]

[[colour]]
number = 1010
grid = 5

[calibration]
channel_map = [{ key = 2, channels = [1, 0, 2, 3] }, { key = 7, channels = [0, 1, 2, 3] }]
)";

TEST(InkCalibrationTest, PrintcalCurvesLineariseEachInk) {
  const test::ScratchDir scratch("cmht-ink-calibration-test");
  const fs::path& dir_ = scratch.path();
  const SynthPrinter printer;
  WriteWedges(printer, dir_ / "wedges.ti3");
  // printcal reads the measurements and writes the .cal beside them; -v
  // shows any complaint about the file.
  const std::string said = RunCommand(std::string(CMHT_PRINTCAL) + " -v -i " +
                                      (dir_ / "wedges").string());
  ASSERT_TRUE(fs::exists(dir_ / "wedges.cal")) << said;
  EXPECT_EQ(said.find("Warning"), std::string::npos) << said;
  EXPECT_EQ(said.find("exit status"), std::string::npos) << said;

  std::ofstream(dir_ / "m.toml")
      << kManifest
      << "[[curves]]\nnumber = 1950\nlinearise = \"wedges.cal\"\n"
         "[[directory]]\nnumber = 1900\ngroups = [\"none\", \"plain\"]\n"
         "classes = [\"PM\"]\nmodes = [\"any\"]\n"
         "entries = [[1950, 0, \"plain\", \"PM\", 360, 360, \"any\", 0, 0]]\n";
  const StoreModel model = LoadManifest(dir_ / "m.toml");
  const auto& ref = std::get<ReferenceModel>(model.resources.at(990));
  EXPECT_EQ(ref.mode, 2);
  ASSERT_EQ(ref.values.size(), 4u);
  // The store's record: the identity map's key, every ink nominal.
  ASSERT_TRUE(model.printer.calibration);
  EXPECT_EQ(model.printer.calibration->key, 7);
  EXPECT_EQ(model.printer.calibration->values,
            std::vector<uint8_t>(4, kNominalInkValue));
  const auto& rows = std::get<CurveSetModel>(model.resources.at(1950)).rows;
  ASSERT_EQ(rows.size(), 37u);

  for (int ink = 0; ink < 4; ++ink)
    EXPECT_EQ(kNominalInkValue - ref.values[ink] + 18,
              kBandRows / 2 + kBandRows * ink);
  EXPECT_NE(rows[5][128], rows[4][128]);  // a step off nominal bends

  // printcal checks the wedges printed again against its own targets: each
  // ink's worst step within 1.5% of the ink's full range (its own fit and
  // the curves' 8-bit steps take most of that), where the raw printer is
  // well off.
  WriteWedges(printer, dir_ / "calibrated.ti3", &rows);
  const auto worst = [&](const std::string& wedges) {
    const std::string out =
        RunCommand(std::string(CMHT_PRINTCAL) + " -v -e " +
                   (dir_ / "wedges").string() + " " + (dir_ / wedges).string());
    std::vector<double> max;
    for (size_t at = out.find("has DE avg"); at != std::string::npos;
         at = out.find("has DE avg", at + 1))
      max.push_back(std::stod(out.substr(out.find("max ", at) + 4)));
    EXPECT_EQ(max.size(), 4u) << out;
    return max;
  };
  const std::vector<double> calibrated = worst("calibrated");
  const std::vector<double> raw = worst("wedges");
  ASSERT_EQ(calibrated.size(), 4u);
  ASSERT_EQ(raw.size(), 4u);
  const auto paper = Lab(printer.Xyz({0, 0, 0, 0}));
  for (int ink = 0; ink < 4; ++ink) {
    std::array<double, 4> solid{};
    solid[ink] = 1;
    const double full = DeltaE(Lab(printer.Xyz(solid)), paper);
    EXPECT_LE(calibrated[ink], 0.015 * full) << "ink " << ink;
    EXPECT_GT(raw[ink], 0.03 * full) << "ink " << ink;
  }
}

TEST(InkCalibrationTest, CalibrationFilesAreCheckedWithTheirFaultNamed) {
  const test::ScratchDir scratch("cmht-ink-calibration-test");
  const fs::path& dir_ = scratch.path();
  const SynthPrinter printer;
  WriteWedges(printer, dir_ / "wedges.ti3");
  auto cal = [](const std::string& rep, const std::string& fields,
                const std::string& rows) {
    const int n = static_cast<int>(std::count(rows.begin(), rows.end(), '\n'));
    return "CAL\n\nDESCRIPTOR \"Argyll Device Calibration Curves\"\n"
           "DEVICE_CLASS \"OUTPUT\"\nCOLOR_REP \"" +
           rep + "\"\n\nNUMBER_OF_FIELDS " +
           std::to_string(std::count(fields.begin(), fields.end(), ' ') + 1) +
           "\nBEGIN_DATA_FORMAT\n" + fields +
           "\nEND_DATA_FORMAT\n\nNUMBER_OF_SETS " + std::to_string(n) +
           "\nBEGIN_DATA\n" + rows + "END_DATA\n";
  };
  const std::string cmyk = "CMYK_I CMYK_C CMYK_M CMYK_Y CMYK_K";
  struct Case {
    std::string file, text, message;
  } cases[] = {
      {"absent.cal", "", "absent.cal: no such file"},
      {"wedges.ti3", "", "not a calibration file (no CAL table; CTI3"},
      {"rgb.cal", cal("RGB", "RGB_I RGB_R RGB_G RGB_B", "0 0 0 0\n1 1 1 1\n"),
       "a calibration for RGB, not for the four inks"},
      {"short.cal", cal("CMYK", cmyk, "0 0 0 0 0\n"), "holds 1 points"},
      {"falls.cal", cal("CMYK", cmyk, "0 0 0 0 0\n0.5 1 1 1 1\n0.4 1 1 1 1\n"),
       "point 3: CMYK_I must rise from 0 to 1"},
      {"over.cal", cal("CMYK", cmyk, "0 0 0 0 0\n1 1 1.5 1 1\n"),
       "point 2: CMYK_M must be a number from 0 to 1"},
      {"part.cal", cal("CMYK", cmyk, "0 0 0 0 0\n0.5 1 1 1 1\n"),
       "CMYK_I ends at 0.5"},
      {"nok.cal",
       cal("CMYK", "CMYK_I CMYK_C CMYK_M CMYK_Y", "0 0 0 0\n1 1 1 1\n"),
       "the calibration has no CMYK_K field"},
  };
  for (const Case& c : cases) {
    if (!c.text.empty()) std::ofstream(dir_ / c.file) << c.text;
    try {
      ReadInkCalibration(dir_ / c.file);
      ADD_FAILURE() << "accepted " << c.file;
    } catch (const AuthorError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
          << e.what();
    }
  }
  // In a manifest the fault is placed at its key, and the reference and row
  // count that calibrated curves set themselves are refused.
  std::ofstream(dir_ / "good.cal")
      << cal("CMYK", cmyk, "0 0 0 0 0\n1 1 1 1 1\n");
  struct ManifestCase {
    std::string extra, message;
  } manifests[] = {
      {"[[curves]]\nnumber = 1950\nlinearise = \"rgb.cal\"\n",
       "16: curves.linearise: " + (dir_ / "rgb.cal").string() +
           ": a calibration for RGB"},
      {"reference = { mode = 1, values = [50, 50, 50, 50] }\n[[curves]]\n"
       "number = 1950\nlinearise = \"good.cal\"\n",
       "14: calibration.reference: leave it out"},
      {"[[curves]]\nnumber = 1950\nrows = 21\nlinearise = \"good.cal\"\n",
       "16: curves.rows: must be 37"},
  };
  for (const ManifestCase& m : manifests) {
    std::ofstream(dir_ / "m.toml") << kManifest << m.extra;
    try {
      LoadManifest(dir_ / "m.toml");
      ADD_FAILURE() << "accepted " << m.extra;
    } catch (const AuthorError& e) {
      EXPECT_NE(std::string(e.what()).find(m.message), std::string::npos)
          << e.what();
    }
  }
}

}  // namespace
}  // namespace cmht::tools
