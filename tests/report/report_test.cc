// The report end to end on the sample store: every entry named, the tone
// response of the gray ramp, the figures' well-formedness, and the failures
// a user can meet (no store, a broken directory, a missing resource).
#include "report/report.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>

#include "decode/store_check.h"
#include "report/figure_drawing.h"
#include "report_fixtures.h"
#include "store/resource_store.h"

namespace cmht::report {
namespace {

namespace fs = std::filesystem;
using test::ReadText;
using test::ScratchDir;
using test::TagProblem;

class SampleReport : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new ScratchDir;
    ReportOptions o;
    o.store = CMHT_SAMPLE_STORE_DIR;
    o.output = dir_->path() / "out";
    report_ = new Report(WriteReport(o));
  }
  static void TearDownTestSuite() {
    delete report_;
    delete dir_;
  }
  static ScratchDir* dir_;
  static Report* report_;
};

ScratchDir* SampleReport::dir_ = nullptr;
Report* SampleReport::report_ = nullptr;

TEST_F(SampleReport, NamesEveryEntryAndWritesTheFilesOfEachReachableOne) {
  const tools::StoreCheck check = tools::CheckStore(
      tools::ResourceStore(CMHT_SAMPLE_STORE_DIR), {}, tools::Tone::kSkip);
  ASSERT_TRUE(check.ok());
  const std::vector<EntryReport>& entries = report_->entries;
  ASSERT_EQ(entries.size(), check.entries.size());
  const std::string page = ReadText(report_->page);
  int unreachable = 0;
  for (const EntryReport& e : entries) {
    SCOPED_TRACE(e.title);
    EXPECT_NE(page.find(e.title), std::string::npos);
    const bool reachable = !check.entries[e.number - 1].unreachable;
    EXPECT_EQ(e.status,
              reachable ? EntryReport::kReported : EntryReport::kUnreachable);
    for (const char* suffix : {".svg", ".png", ".preview.png", ".crop.png"}) {
      EXPECT_EQ(fs::exists(report_->page.parent_path() / (e.stem + suffix)),
                reachable)
          << suffix;
    }
    if (reachable) continue;
    ++unreachable;
    EXPECT_NE(page.find(XmlEscape(e.problem)), std::string::npos);
  }
  EXPECT_GE(unreachable, 1);  // the sample's entry of group "none"
  for (const auto& f : fs::directory_iterator(report_->page.parent_path())) {
    EXPECT_EQ(f.path().string().find(".tmp."), std::string::npos) << f.path();
  }
}

double Mean(const std::vector<double>& v) {
  double sum = 0;
  for (const double x : v) sum += x;
  return sum / static_cast<double>(v.size());
}

TEST_F(SampleReport, WhiteLaysNoInkAndGrayCoverageRisesWithTheStep) {
  const std::string page = ReadText(report_->page);
  for (const EntryReport& e : report_->entries) {
    if (e.status != EntryReport::kReported) continue;
    SCOPED_TRACE(e.title);
    ASSERT_FALSE(e.tones.empty());
    EXPECT_EQ(e.tones[0].ramp.name, "gray");
    for (const ToneResponse& t : e.tones) {
      ASSERT_EQ(t.points.size(), 52u);
      EXPECT_EQ(t.points.front().step, 0);
      EXPECT_EQ(t.points.back().step, 255);
      for (const double c : t.points.front().coverage)
        EXPECT_EQ(c, 0.0) << t.ramp.name;
      for (const double d : t.points.front().drops)
        EXPECT_EQ(d, 0.0) << t.ramp.name;
    }
    // Black covers the cells on some plane (black alone, on entries that
    // print neutrals so).
    const std::vector<double>& black = e.tones[0].points.back().coverage;
    EXPECT_GT(*std::max_element(black.begin(), black.end()), 0.3);
    // Error diffusion wanders a little around the mean: 2% of a cell.
    bool falls = false;
    double highest = 0;
    for (const TonePoint& p : e.tones[0].points) {
      const double c = Mean(p.coverage);
      falls = falls || c < highest - 0.02;
      highest = std::max(highest, c);
    }
    EXPECT_FALSE(falls) << e.title;
    const size_t heading = page.find(">" + e.title + "<");
    ASSERT_NE(heading, std::string::npos);
    const std::string section =
        page.substr(heading, page.find("<h2", heading) - heading);
    EXPECT_EQ(section.find("Coverage falls: gray from"), std::string::npos)
        << section;
  }
}

// Width and height from a PNG's header.
std::pair<uint32_t, uint32_t> PngSize(const fs::path& path) {
  const std::string b = ReadText(path);
  if (b.size() < 24) return {0, 0};
  auto at = [&](size_t i) {
    return uint32_t{static_cast<uint8_t>(b[i])} << 24 |
           uint32_t{static_cast<uint8_t>(b[i + 1])} << 16 |
           uint32_t{static_cast<uint8_t>(b[i + 2])} << 8 |
           uint32_t{static_cast<uint8_t>(b[i + 3])};
  };
  return {at(16), at(20)};
}

// The number an attribute of the document's <svg> element holds ("520" of
// width="520px").
double SvgAttribute(const std::string& svg, const std::string& name) {
  std::smatch m;
  const std::regex re("<svg[^>]* " + name + "=\"([-0-9.]+)(px)?\"");
  if (!std::regex_search(svg, m, re)) return -1e9;
  return std::stod(m[1]);
}

// Every figure is a well-formed SVG document titled with what it shows, and
// its PNG is the same drawing at 1.5 times the size. (Where the curves lie
// is the layout's business: plot_test.cc.)
TEST_F(SampleReport, FiguresAreWellFormedAndThePngsMatchTheSvgs) {
  EXPECT_EQ(TagProblem(ReadText(report_->page), true), "");
  struct Figure {
    std::string stem, title;
  };
  std::vector<Figure> figures = {
      {"overview", "Gray ramps of " + std::string(CMHT_SAMPLE_STORE_DIR)}};
  for (const EntryReport& e : report_->entries) {
    if (e.status == EntryReport::kReported)
      figures.push_back({e.stem, e.title});
  }
  ASSERT_GT(figures.size(), 10u);
  for (const Figure& f : figures) {
    SCOPED_TRACE(f.stem);
    const std::string svg =
        ReadText(report_->page.parent_path() / (f.stem + ".svg"));
    EXPECT_EQ(TagProblem(svg, false), "");
    EXPECT_NE(svg.find("<title>" + XmlEscape(f.title) + "</title>"),
              std::string::npos);
    EXPECT_NE(svg.find("<path"),
              std::string::npos);  // curves, frames and glyphs drawn
    const auto [w, h] =
        PngSize(report_->page.parent_path() / (f.stem + ".png"));
    EXPECT_EQ(w, static_cast<uint32_t>(
                     std::lround(1.5 * SvgAttribute(svg, "width"))));
    EXPECT_EQ(h, static_cast<uint32_t>(
                     std::lround(1.5 * SvgAttribute(svg, "height"))));
  }
}

TEST(Report, AStoreOrOutputThatCannotBeUsedGivesAClearMessageAndNoPage) {
  ScratchDir dir;
  fs::create_directory(dir / "empty");
  std::ofstream(dir / "file") << "not a store";
  fs::create_directory(dir / "garbled");
  std::ofstream(dir / "garbled" / "0") << "310\nthis is no directory\n";
  const struct {
    const char* store;
    const char* says;
  } cases[] = {
      {"missing", "not a store directory"},
      {"file", "not a store directory"},
      {"empty", "cannot read the colour directory"},
      {"garbled", "the colour directory (resource 0) is malformed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.store);
    ReportOptions o;
    o.store = dir / c.store;
    o.output = dir / (std::string("out-") + c.store);
    std::ostringstream out, err;
    EXPECT_EQ(RunReport(o, out, err), 1);
    EXPECT_NE(err.str().find(o.store.string()), std::string::npos) << err.str();
    EXPECT_NE(err.str().find(c.says), std::string::npos) << err.str();
    EXPECT_FALSE(fs::exists(o.output / "index.html"));
  }
  // An output directory that cannot be made is named too.
  ReportOptions o;
  o.store = CMHT_SAMPLE_STORE_DIR;
  o.output = dir / "file" / "out";
  std::ostringstream out, err;
  EXPECT_EQ(RunReport(o, out, err), 1);
  EXPECT_NE(
      err.str().find(o.output.string() + ": cannot make the output directory"),
      std::string::npos)
      << err.str();
}

// A copy of the sample store at `to` whose directory keeps only the entries
// at 180 x 180 dpi (a colour and a monochrome one): a report of two
// entries, for the tests that need a whole report but not of every entry.
void SmallSample(const fs::path& to) {
  fs::copy(CMHT_SAMPLE_STORE_DIR, to);
  const std::string text = ReadText(to / "0");
  // An entry line starts with the resource, the list, the group, the
  // class and the resolution (and ends in CR LF, as every line there).
  const std::regex entry("^[0-9]+ [0-9]+ \\S+ \\S+ [0-9]+ [0-9]+ ");
  std::string kept;
  for (size_t at = 0; at < text.size();) {
    const size_t end = std::min(text.find('\n', at), text.size() - 1) + 1;
    const std::string line = text.substr(at, end - at);
    if (!std::regex_search(line, entry) ||
        line.find(" 180 180 ") != std::string::npos)
      kept += line;
    at = end;
  }
  std::ofstream(to / "0", std::ios::binary | std::ios::trunc) << kept;
}

TEST(Report, AnEntryThatFailsIsNamedAndTheOthersAreStillReported) {
  ScratchDir dir;
  SmallSample(dir / "store");
  // The entries whose halftone negotiation ends on dot ratios 531.
  const tools::StoreCheck check = tools::CheckStore(
      tools::ResourceStore(dir / "store"), {}, tools::Tone::kSkip);
  std::vector<std::string> broken;
  int reachable = 0;
  for (size_t i = 0; i < check.entries.size(); ++i) {
    reachable += !check.entries[i].unreachable;
    if (check.entries[i].line.find(" 531]") != std::string::npos) {
      broken.push_back("entry " + std::to_string(i + 1) + ": ");
    }
  }
  ASSERT_FALSE(broken.empty());
  ASSERT_GT(reachable, static_cast<int>(broken.size()));
  fs::remove(dir / "store" / "531");
  ReportOptions o;
  o.store = dir / "store";
  o.output = dir / "out";
  std::ostringstream out, err;
  EXPECT_EQ(RunReport(o, out, err), 1);
  const std::string page = ReadText(o.output / "index.html");
  for (const std::string& entry : broken) {
    SCOPED_TRACE(entry);
    const size_t at = err.str().find(entry);
    ASSERT_NE(at, std::string::npos) << err.str();
    const std::string line =
        err.str().substr(at, err.str().find('\n', at) - at);
    EXPECT_NE(line.find("531"), std::string::npos) << line;
    // The page says so under the entry's heading.
    const size_t heading = page.find(">" + entry);
    ASSERT_NE(heading, std::string::npos);
    const std::string section =
        page.substr(heading, page.find("<h2", heading) - heading);
    EXPECT_NE(section.find("Failed: "), std::string::npos) << section;
    EXPECT_NE(section.find("531"), std::string::npos) << section;
  }
  // Every other reachable entry is reported as before.
  int figures = 0;
  for (const auto& f : fs::directory_iterator(o.output)) {
    figures += f.path().extension() == ".svg" &&
               f.path().filename().string().rfind("entry-", 0) == 0;
  }
  EXPECT_EQ(figures, reachable - static_cast<int>(broken.size()));
}

// Runs the tool; returns its exit status and its standard output.
int RunTool(const std::string& args, std::string* output) {
  FILE* p = popen((std::string(CMHT_TOOL) + " " + args + " 2>&1").c_str(), "r");
  if (!p) return -1;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;)
    output->append(buf, n);
  const int status = pclose(p);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ReportCommand, ExitsZeroAndSaysWhereThePageIsOrOneWithTheReason) {
  ScratchDir dir;
  SmallSample(dir / "store");
  std::string output;
  EXPECT_EQ(RunTool("report " + (dir / "store").string() + " -o " +
                        (dir / "ok").string(),
                    &output),
            0)
      << output;
  EXPECT_NE(output.find("report: " + (dir / "ok" / "index.html").string()),
            std::string::npos)
      << output;
  output.clear();
  EXPECT_EQ(RunTool("report " + (dir / "none").string() + " -o " +
                        (dir / "bad").string(),
                    &output),
            1);
  EXPECT_NE(output.find("cmht report: " + (dir / "none").string()),
            std::string::npos)
      << output;
}

}  // namespace
}  // namespace cmht::report
