/*
 * Reports on a whole store: WriteReport reads its directory, runs the entries on several threads,
 * then draws the overview figure and writes the HTML page. RunEntry gives each entry a status, so
 * one that fails in ReportEntry is recorded and the rest go on. Problems with the store, the
 * output directory or the shared files end the run as exceptions, which RunReport turns into a
 * message and an exit code. The entries' results are read only after the threads have joined.
 */
#include "report/report.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <system_error>
#include <thread>

#include "decode/resource_parse.h"
#include "print/output_file.h"
#include "print/png_writer.h"
#include "report/entry_figure.h"
#include "report/figure_drawing.h"
#include "report/html_page.h"
#include "store/entry_negotiation.h"
#include "store/library_rules.h"
#include "store/resource_store.h"

#ifndef CMHT_REPORT_FONT
#define CMHT_REPORT_FONT ""
#endif

namespace cmht::report {
namespace {

namespace fs = std::filesystem;
using tools::DirectoryEntryModel;
using tools::DirectoryModel;

// The parameters of entry e at the width of its preview page, and the
// bits per dot of its engine.
struct EntryRun {
  tools::EntryParams params;
  int bits = 2;
};

// The preview width depends on the bits per dot, which come from the parameters, so the line
// widths are filled in last. The colour and halftone stages get the same width, wide enough for
// both the measured patches and the preview page: at 600 dpi and 2 bits, max(256, 1600) = 1600
// dots.
EntryRun RunFor(const DirectoryModel& d, size_t index) {
  EntryRun run;
  run.params = tools::ParamsForEntry(d, index, 0);
  run.bits = tools::BitsPerDot(run.params.halftone_params);
  const uint32_t width = std::max(
      kPatchWidth, PreviewPageWidth(d.entries[index].xResolution, run.bits));
  run.params.colour_params.lineWidth = width;
  run.params.halftone_params.lineWidth = width;
  return run;
}

// Negotiates entry e, halftones its ramps and writes its files. Throws
// std::runtime_error (or the print pipeline's error) saying what failed.
void ReportEntry(const tools::ResourceStore& store,
                 const DirectoryEntryModel& e, const EntryRun& run,
                 const fs::path& dir, const std::string& font,
                 EntryReport* out) {
  // Must outlive engine, which borrows the halftone instance from it as a plain pointer.
  const tools::NegotiatedEntry n = tools::NegotiateEntry(store, run.params);
  if (!n.ok()) throw std::runtime_error(n.failure->message);
  const LutRecord* lut = n.lut();
  const tools::EntryParams& p = run.params;

  std::string why;
  const std::optional<tools::PrinterInfo> printer =
      tools::ReadPrinterInfo(store.directory(), &why);
  if (!printer) throw std::runtime_error(why);
  Engine engine;
  engine.drops = printer->drops;
  engine.instance = n.halftone.get();
  engine.colour = p.colour;
  engine.bits = run.bits;
  engine.x_resolution = e.xResolution;
  engine.y_resolution = e.yResolution;
  engine.line_width = p.halftone_params.lineWidth;
  // The ramp previews are soft proofs through the profile the store keeps
  // for the entry's table.
  std::unique_ptr<print::SoftProof> proof;
  // An entry without a kept profile leaves proof null, and its previews use the flat view.
  if (const auto kept = printer->profiles.find(e.resource);
      kept != printer->profiles.end()) {
    const fs::path path = store.directory() / kept->second;
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                     std::istreambuf_iterator<char>()};
    proof =
        std::make_unique<print::SoftProof>(bytes, "relative", path.string());
  }
  engine.proof = proof.get();
  const std::vector<Ramp> ramps = RampsFor(p.colour);
  // The tones go straight into the caller's report in the order of RampsFor. If a later step
  // throws, RunEntry clears them again.
  for (const Ramp& r : ramps) out->tones.push_back(MeasureRamp(engine, r));

  const fs::path stem = dir / out->stem;
  // One layout serves both the PNG and the SVG, so the two cannot drift apart.
  const Scene scene =
      LayOut(EntryFigure(out->title, out->tones, *lut, engine.bits));
  const Picture picture = RasterizeScene(scene, 1.5, font);
  // Uses the same instance as the measurements. Its page starts again at row 0, so error left by
  // the last patch does not carry into it.
  WriteRampPreview(engine, ramps, stem.string() + ".preview.png",
                   stem.string() + ".crop.png");
  print::WritePng(stem.string() + ".png", picture.width, picture.height, 3,
                  picture.rgb.data());
  print::WriteTextFile(stem.string() + ".svg", SceneSvg(scene));
}

EntryReport RunEntry(const tools::ResourceStore& store, const DirectoryModel& d,
                     size_t i, const fs::path& dir, const std::string& font) {
  const DirectoryEntryModel& e = d.entries[i];
  const EntryRun run = RunFor(d, i);
  EntryReport entry;
  // Numbers count from 1 while the directory's entries count from 0; WriteReport takes the 1 off
  // again.
  entry.number = i + 1;
  entry.colour_resource = e.resource;
  entry.title = tools::EntryTitle(d, i, run.params.colour);
  char stem[32];
  // Index 0 gives entry-01. Numbers of three digits or more simply widen the name, and the buffer
  // has room for the largest size_t.
  std::snprintf(stem, sizeof stem, "entry-%02zu", entry.number);
  entry.stem = stem;
  if (const std::string why = tools::WhyUnreachable(d, i); !why.empty()) {
    entry.status = EntryReport::kUnreachable;
    entry.problem = "unreachable: " + why;
  } else {
    // Failures become a status here because an exception that left a pool thread would end the
    // whole process.
    try {
      ReportEntry(store, e, run, dir, font, &entry);
    } catch (const std::exception& x) {
      entry.status = EntryReport::kFailed;
      entry.problem = x.what();
      // Drops ramps measured before the failure, so a failed entry carries no partial results.
      entry.tones.clear();
    }
  }
  return entry;
}

}  // namespace

// Unreachable entries are not counted, so they do not change the exit code.
int Report::Failed() const {
  return static_cast<int>(std::count_if(
      entries.begin(), entries.end(),
      [](const EntryReport& e) { return e.status == EntryReport::kFailed; }));
}

Report WriteReport(const ReportOptions& options) {
  const std::string name = options.store.string();
  std::string error;
  const std::optional<DirectoryModel> directory =
      tools::ReadStoreDirectory(options.store, &error);
  if (!directory) throw ReportError(error);
  const DirectoryModel& d = *directory;
  const tools::ResourceStore store(options.store);
  std::error_code ec;
  fs::create_directories(options.output, ec);
  // An output directory that already exists is no error. The second test also catches a path that
  // is something other than a directory, and the system's message is added only when there is one.
  if (ec || !fs::is_directory(options.output)) {
    throw ReportError(options.output.string() +
                      ": cannot make the output directory" +
                      (ec ? ": " + ec.message() : ""));
  }
  const std::string font =
      options.font.empty() ? CMHT_REPORT_FONT : options.font;

  // Entries are independent (their own instances, their own files): they
  // run on as many threads as there are cores, each taking the next entry.
  Report report;
  // Sized before the threads start: each worker writes only the slots it claimed, so no lock is
  // needed, and the results stay in directory order whichever entry finishes first.
  report.entries.resize(d.entries.size());
  std::atomic<size_t> next{0};
  auto work = [&] {
    // The atomic increment hands each index to one thread; a thread stops at the first index past
    // the end.
    for (size_t i; (i = next++) < d.entries.size();) {
      report.entries[i] = RunEntry(store, d, i, options.output, font);
    }
  };
  // hardware_concurrency may return 0, hence the lower bound. The inner max keeps the upper bound
  // at 1 or more for an empty directory, as clamp needs. Eight cores and three entries give three
  // threads.
  const size_t threads =
      std::clamp<size_t>(std::thread::hardware_concurrency(), 1,
                         std::max<size_t>(1, d.entries.size()));
  std::vector<std::thread> pool;
  // Starts at 1 because the calling thread does a share of the work too.
  for (size_t t = 1; t < threads; ++t) pool.emplace_back(work);
  work();
  for (std::thread& t : pool) t.join();

  // The overview: the gray ramps of every reported entry, colour and
  // monochrome apart.
  std::vector<LabelledTone> colour, mono;
  for (const EntryReport& e : report.entries) {
    if (e.status != EntryReport::kReported) continue;
    const DirectoryEntryModel& de = d.entries[e.number - 1];
    // Points into report.entries, which must therefore not be resized or have its tones changed
    // until the panels are built. Entries with more than one tone are the colour ones.
    const LabelledTone t{std::to_string(e.number) + ": " +
                             std::to_string(de.xResolution) + "x" +
                             std::to_string(de.yResolution),
                         &e.tones[0]};
    (e.tones.size() > 1 ? colour : mono).push_back(t);
  }
  Figure overview;
  overview.title = "Gray ramps of " + name;
  overview.columns = 2;
  // At most ten entries to a panel (the legend holds no more), shared out
  // evenly.
  for (const auto& [kind, tones] : {std::pair{"colour entries", &colour},
                                    std::pair{"monochrome entries", &mono}}) {
    // Rounds up, then cuts by proportion: 23 entries make 3 panels holding 0 to 6, 7 to 14 and 15
    // to 22. With no entries there are no panels, so the divisions below are not reached.
    const size_t panels = (tones->size() + 9) / 10;
    for (size_t k = 0; k < panels; ++k) {
      const auto from = static_cast<ptrdiff_t>(tones->size() * k / panels);
      const auto to = static_cast<ptrdiff_t>(tones->size() * (k + 1) / panels);
      overview.panels.push_back(
          GrayRampsPanel(kind, {tones->begin() + from, tones->begin() + to}));
    }
  }
  try {
    // With no reported entry there is nothing to plot, and no overview files are written.
    if (!overview.panels.empty()) {
      const Scene scene = LayOut(overview);
      const Picture picture = RasterizeScene(scene, 1.5, font);
      print::WritePng((options.output / "overview.png").string(), picture.width,
                      picture.height, 3, picture.rgb.data());
      print::WriteTextFile((options.output / "overview.svg").string(),
                           SceneSvg(scene));
    }
  } catch (const std::exception& x) {
    throw ReportError(x.what());
  }
  report.page = options.output / "index.html";
  // Written after the entries have run, and also when some failed, since the page receives their
  // statuses.
  try {
    print::WriteTextFile(report.page.string(),
                         ReportHtml(name, report.entries));
  } catch (const std::exception& x) {
    throw ReportError(x.what());
  }
  return report;
}

int RunReport(const ReportOptions& options, std::ostream& out,
              std::ostream& err) {
  Report report;
  try {
    report = WriteReport(options);
  } catch (const std::exception& x) {
    err << "cmht report: " << x.what() << "\n";
    return 1;
  }
  for (const EntryReport& e : report.entries) {
    switch (e.status) {
      case EntryReport::kReported: {
        char line[64];
        // The last point is step 255, because the measured steps run from 0 to 255 by fives. A
        // reported entry has at least its gray ramp.
        std::snprintf(line, sizeof line,
                      " (gray ramp: mean coverage %.0f%% at black)",
                      100 * MeanCoverage(e.tones[0].points.back()));
        int falling = 0;
        // Counts ramps whose coverage drops by more than 0.02: a fall from 0.60 to 0.57 counts,
        // one from 0.60 to 0.59 does not.
        for (const ToneResponse& t : e.tones)
          falling += LargestFall(t).fall() > 0.02;
        out << e.title << line << ": " << e.stem << ".svg";
        if (falling)
          out << "; coverage falls along " << falling << " ramps, see the page";
        out << "\n";
        break;
      }
      case EntryReport::kUnreachable:
        out << e.title << ": not reported, unreachable\n";
        break;
      case EntryReport::kFailed:
        err << "cmht report: " << options.store.string() << ", " << e.title
            << ": " << e.problem << "\n";
        break;
    }
  }
  out << "report: " << report.page.string() << "\n";
  // Failed entries give exit code 1 even though the page was written.
  return report.Failed() == 0 ? 0 : 1;
}

}  // namespace cmht::report
