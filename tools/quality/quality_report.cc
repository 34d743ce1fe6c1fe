#include "quality/quality_report.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <system_error>
#include <thread>

#include "decode/resource_parse.h"
#include "print/output_file.h"
#include "print/png_writer.h"
#include "quality/entry_quality.h"
#include "quality/peer_dots.h"
#include "report/figure_drawing.h"
#include "report/plot.h"
#include "store/entry_negotiation.h"
#include "store/library_rules.h"
#include "store/printer_info.h"
#include "store/resource_store.h"

#ifndef CMHT_REPORT_FONT
#define CMHT_REPORT_FONT ""
#endif

namespace cmht::quality {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using report::Rgb;

constexpr Rgb kInkColours[4] = {
    {0, 160, 220}, {220, 0, 130}, {215, 190, 0}, {30, 30, 30}};
constexpr std::array<int, 5> kSpectrumLevels = {16, 64, 128, 192, 240};
constexpr Rgb kLevelColours[5] = {{31, 119, 180},
                                  {44, 160, 44},
                                  {214, 39, 40},
                                  {148, 103, 189},
                                  {140, 86, 75}};

SheetSize SizeFor(bool quick) {
  if (quick) return SheetSize{128, 32, 16, 2};
  return SheetSize{};
}

std::string Fixed(double v, int decimals) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, v);
  return text;
}

std::string Resolution(uint32_t x, uint32_t y) {
  return std::to_string(x) + "x" + std::to_string(y);
}

// Whether the dot ratios of a negotiated entry carry level pairs, and its
// matrix size, from the resources it was handed: the matrix second to
// last, the dot ratios last.
void ReadEngineResources(const tools::ResourceStore& store,
                         const tools::NegotiationOutcome& h, bool* levelPairs,
                         std::string* matrix) {
  *levelPairs = false;
  if (h.resources.size() < 2) return;
  const auto m = store.Read(h.resources[h.resources.size() - 2], nullptr);
  const auto r = store.Read(h.resources.back(), nullptr);
  try {
    if (m) {
      const tools::MatrixModel mm = tools::ParseMatrix(*m);
      *matrix = std::to_string(mm.width) + "x" + std::to_string(mm.height);
    }
    if (r) *levelPairs = tools::ParseDotRatios(*r).levelPairs;
  } catch (const tools::DecodeError&) {
    // The library took them; a stricter reading only loses the names.
  }
}

EntryQuality MeasureEntry(const tools::ResourceStore& store,
                          const tools::DirectoryModel& d, size_t index,
                          const SheetSize& size,
                          const std::array<double, 4>& codeInk) {
  const tools::DirectoryEntryModel& e = d.entries[index];
  EntryQuality q;
  q.number = index + 1;
  q.xDpi = e.xResolution;
  q.yDpi = e.yResolution;
  const std::string unreachable = tools::WhyUnreachable(d, index);
  const SheetLayout sheet = LayOutSheet(e.xResolution, e.yResolution, size);
  const tools::EntryParams params =
      tools::ParamsForEntry(d, index, static_cast<uint32_t>(sheet.width));
  q.colour = params.colour;
  q.title = tools::EntryTitle(d, index, q.colour);
  if (!unreachable.empty()) {
    q.status = EntryQuality::kUnreachable;
    q.problem = unreachable;
    return q;
  }
  try {
    if (e.xResolution < 1 || e.yResolution < 1 || e.xResolution > 5760 ||
        e.yResolution > 5760) {
      throw std::runtime_error("its resolution lies outside 1..5760 dpi");
    }
    const tools::NegotiatedEntry n = tools::NegotiateEntry(store, params);
    if (!n.ok()) throw std::runtime_error(n.failure->message);
    q.bits = tools::BitsPerDot(params.halftone_params);
    bool levelPairs = false;
    ReadEngineResources(store, n.halftone_outcome, &levelPairs, &q.matrix);
    q.engine = EngineName(params.halftone_params, levelPairs);
    for (const EntryRamp& r : RampsForEntry(*n.lut(), q.colour, levelPairs)) {
      LibraryDots dots(n.halftone.get(), q.colour, q.bits, r.lowered,
                       sheet.width);
      q.ramps.push_back(MeasureSheet(sheet, r.plan, dots, codeInk));
    }
  } catch (const std::exception& x) {
    q.status = EntryQuality::kFailed;
    q.problem = x.what();
    q.ramps.clear();
  }
  return q;
}

PeerQuality MeasurePeer(const fs::path& program, uint32_t x, uint32_t y,
                        const SheetSize& size,
                        const std::array<double, 3>& dropInk,
                        const std::array<double, 4>& codeInk,
                        const std::string& algorithm) {
  PeerQuality p;
  p.xDpi = x;
  p.yDpi = y;
  try {
    const SheetLayout sheet = LayOutSheet(x, y, size);
    PeerDots dots(RunPeer(program, sheet, dropInk, algorithm), sheet.width);
    RampPlan plan;
    plan.name = "gray";
    for (size_t s = 0; s < 256; ++s)
      plan.target[s] = {static_cast<double>(s) / 255, 0, 0, 0};
    p.gray = MeasureSheet(sheet, plan, dots, codeInk);
  } catch (const std::exception& e) {
    p.problem = e.what();
  }
  return p;
}

// ---- output files --------------------------------------------------------

json FlatJson(const FlatResult& f) {
  const Texture& t = f.texture;
  return json{{"level", f.level},
              {"step", f.step},
              {"target", f.target},
              {"laid", f.laid},
              {"toneError", f.toneError},
              {"planeError", f.planeError},
              {"hvsRms", t.hvsRms},
              {"hvsRmsNoMean", t.hvsRmsNoMean},
              {"lowShare", t.lowShare},
              {"spikeShare", t.spikeShare},
              {"anisotropy", t.anisotropy},
              {"drops", f.drops},
              {"spectrum",
               {{"ringWidth", f.spectrum.ringWidth},
                {"nyquist", f.spectrum.nyquist},
                {"window", {f.spectrum.windowWidth, f.spectrum.windowHeight}},
                {"windows", f.spectrum.windows},
                {"power", f.spectrum.power}}}};
}

json RampJson(const RampMeasure& m) {
  int level = 0;
  const double tone = m.FlatToneError(&level);
  json flats = json::array();
  for (const FlatResult& f : m.flats) flats.push_back(FlatJson(f));
  return json{{"name", m.name},
              {"summary",
               {{"flatToneError", tone},
                {"flatToneErrorLevel", level},
                {"rampLargestFall", m.ramp.largestFall},
                {"rampFallStep", m.ramp.fallStep},
                {"rampMaxToneError", m.ramp.maxToneError},
                {"rampMaxToneStep", m.ramp.maxToneStep},
                {"hvsTexture", m.MeanHvs()},
                {"photoHvs", m.photoHvs},
                {"lowShare", m.MeanOf(&Texture::lowShare)},
                {"spikeShare", m.MeanOf(&Texture::spikeShare)},
                {"anisotropy", m.MeanOf(&Texture::anisotropy)}}},
              {"flats", flats},
              {"ramp", {{"laid", m.ramp.laid}, {"target", m.ramp.target}}}};
}

std::string RunJson(const QualityRun& run, const QualityOptions& o) {
  json entries = json::array();
  for (const EntryQuality& e : run.entries) {
    json j{{"entry", e.number},
           {"title", e.title},
           {"resolution", {e.xDpi, e.yDpi}},
           {"colour", e.colour},
           {"status", e.status == EntryQuality::kMeasured      ? "measured"
                      : e.status == EntryQuality::kUnreachable ? "unreachable"
                                                               : "failed"}};
    if (e.status != EntryQuality::kMeasured) {
      j["problem"] = e.problem;
    } else {
      j["engine"] = e.engine;
      j["bits"] = e.bits;
      j["matrix"] = e.matrix;
      json ramps = json::array();
      for (const RampMeasure& m : e.ramps) ramps.push_back(RampJson(m));
      j["ramps"] = ramps;
    }
    entries.push_back(j);
  }
  json peers = json::array();
  for (const PeerQuality& p : run.peers) {
    json j{{"resolution", {p.xDpi, p.yDpi}}, {"algorithm", o.algorithm}};
    if (p.gray) {
      j["gray"] = RampJson(*p.gray);
    } else {
      j["problem"] = p.problem;
    }
    peers.push_back(j);
  }
  json top{{"store", o.store.string()},
           {"quick", o.quick},
           {"dropInk", run.dropInk},
           {"flatLevels", kFlatLevels},
           {"viewingDistanceMm", 300},
           {"entries", entries},
           {"peer",
            {{"program", run.peerProgram},
             {"note", run.peerNote},
             {"label", run.peerLabel},
             {"dropInk", run.peerInk},
             {"resolutions", peers}}}};
  return top.dump(1) + "\n";
}

std::string Drops(const std::array<double, 4>& d) {
  std::string s;
  for (size_t i = 0; i < 4; ++i) s += (i ? "/" : "") + Fixed(100 * d[i], 0);
  return s;
}

const FlatResult* FlatAt(const RampMeasure& m, int level) {
  for (const FlatResult& f : m.flats) {
    if (f.level == level) return &f;
  }
  return nullptr;
}

std::string Row(const std::string& who, const std::string& engine,
                const std::string& dpi, const RampMeasure& m,
                const RampMeasure* peer) {
  int level = 0;
  const double tone = m.FlatToneError(&level);
  auto withPeer = [&](double mine, double theirs, int decimals) {
    std::string s = Fixed(mine, decimals);
    if (peer) s += " (" + Fixed(theirs, decimals) + ")";
    return s;
  };
  std::string drops;
  if (const FlatResult* f = FlatAt(m, 128)) {
    drops = Drops(f->drops);
    if (peer) {
      if (const FlatResult* g = FlatAt(*peer, 128))
        drops += " (" + Drops(g->drops) + ")";
    }
  }
  return "| " + who + " | " + engine + " | " + dpi + " | " + m.name + " | " +
         Fixed(tone, 2) + " at " + std::to_string(level) + " | " +
         Fixed(m.ramp.largestFall, 2) +
         (m.ramp.largestFall > 0 ? " at " + std::to_string(m.ramp.fallStep)
                                 : "") +
         " | " + withPeer(m.MeanHvs(), peer ? peer->MeanHvs() : 0, 3) + " | " +
         withPeer(m.photoHvs, peer ? peer->photoHvs : 0, 3) + " | " +
         Fixed(m.MeanOf(&Texture::lowShare), 3) + " | " +
         Fixed(m.MeanOf(&Texture::spikeShare), 3) + " | " +
         Fixed(m.MeanOf(&Texture::anisotropy), 2) + " | " + drops + " |\n";
}

// The figure of one entry: per ramp the tone response, the tone error and
// the spectra of five flats (the peer's at 128 dashed on the gray ramp).
report::Figure EntryFigure(const EntryQuality& e, const RampMeasure* peer) {
  report::Figure f;
  f.title = e.title + ", " + e.engine;
  f.columns = 3;
  for (const RampMeasure& m : e.ramps) {
    report::Panel tone;
    tone.title = m.name + ": tone response";
    tone.x_label = "step (0 paper, 255 full)";
    tone.y_label = "ink (1 = a large drop in every dot)";
    tone.x_max = 255;
    tone.y_max = 1;
    report::Series meant{"target", {120, 120, 120}, true, {}},
        laid{"laid", {30, 30, 30}, false, {}};
    for (size_t s = 0; s < m.ramp.laid.size(); ++s) {
      meant.points.emplace_back(s, m.ramp.target[s] / 255);
      laid.points.emplace_back(s, m.ramp.laid[s] / 255);
    }
    tone.series = {meant, laid};
    int level = 0;
    const double worst = m.FlatToneError(&level);
    tone.note = "flats: worst " + Fixed(worst, 2) + " levels at " +
                std::to_string(level) + "; largest fall " +
                Fixed(m.ramp.largestFall, 2);
    f.panels.push_back(tone);

    report::Panel error;
    error.title = m.name + ": tone error of the ramp";
    error.x_label = "step";
    error.y_label = "levels";
    double top = 1;
    report::Series dark{"too dark", {214, 39, 40}, false, {}},
        light{"too light", {31, 119, 180}, false, {}};
    for (size_t s = 0; s < m.ramp.laid.size(); ++s) {
      const double d = m.ramp.laid[s] - m.ramp.target[s];
      dark.points.emplace_back(s, std::max(0.0, d));
      light.points.emplace_back(s, std::max(0.0, -d));
      top = std::max(top, std::abs(d));
    }
    // A round top for the scale: 1, 2 or 5 times a power of ten.
    const double decade = std::pow(10.0, std::floor(std::log10(top)));
    error.y_max = top <= decade       ? decade
                  : top <= 2 * decade ? 2 * decade
                  : top <= 5 * decade ? 5 * decade
                                      : 10 * decade;
    error.series = {dark, light};
    f.panels.push_back(error);

    report::Panel spectra;
    spectra.title = m.name + ": radial spectra of flats";
    spectra.x_label = "cycles/mm";
    spectra.y_label = "power / g(1-g)";
    spectra.x_max = 0;
    double highest = 0.5;
    auto add = [&](const FlatResult& flat, const std::string& name, Rgb colour,
                   bool dashed) {
      report::Series s{name, colour, dashed, {}};
      for (size_t r = 1; r < flat.spectrum.power.size(); ++r) {
        const double fr = static_cast<double>(r) * flat.spectrum.ringWidth;
        if (fr > flat.spectrum.nyquist) break;
        s.points.emplace_back(fr, flat.spectrum.power[r]);
        highest = std::max(highest, flat.spectrum.power[r]);
      }
      spectra.x_max = std::max(spectra.x_max, flat.spectrum.nyquist);
      spectra.series.push_back(std::move(s));
    };
    for (size_t i = 0; i < kSpectrumLevels.size(); ++i) {
      if (const FlatResult* flat = FlatAt(m, kSpectrumLevels[i])) {
        add(*flat, "level " + std::to_string(kSpectrumLevels[i]),
            kLevelColours[i], false);
      }
    }
    if (peer && m.name == "gray") {
      if (const FlatResult* flat = FlatAt(*peer, 128))
        add(*flat, "peer, 128", {0, 0, 0}, true);
    }
    spectra.y_max = std::min(4.0, 1.1 * highest);
    spectra.note = "HVS texture " + Fixed(m.MeanHvs(), 3) + ", spikes " +
                   Fixed(m.MeanOf(&Texture::spikeShare), 3) +
                   ", below 4 c/mm " + Fixed(m.MeanOf(&Texture::lowShare), 3);
    f.panels.push_back(spectra);
  }
  return f;
}

// A crop as ink on paper: each drop covers its share of the cell in its
// ink's colour, the inks multiply; dots are drawn square on paper, two
// pixels across the finer axis.
void WriteCrop(const Crop& c, const std::array<double, 4>& weight, double xDpi,
               double yDpi, const std::array<double, 4>& codeCover,
               const fs::path& path) {
  const int ratio = static_cast<int>(
      std::lround(std::max(xDpi, yDpi) / std::min(xDpi, yDpi)));
  const int sx = xDpi >= yDpi ? 2 : 2 * ratio,
            sy = yDpi >= xDpi ? 2 : 2 * ratio;
  const int planes =
      c.width && c.height
          ? static_cast<int>(c.codes.size() / (static_cast<size_t>(c.width) *
                                               static_cast<size_t>(c.height)))
          : 0;
  const auto w = static_cast<uint32_t>(c.width * sx),
             h = static_cast<uint32_t>(c.height * sy);
  std::vector<uint8_t> rgb(size_t{w} * h * 3);
  for (int y = 0; y < c.height; ++y) {
    for (int x = 0; x < c.width; ++x) {
      std::array<double, 3> light = {1, 1, 1};
      for (int p = 0; p < planes; ++p) {
        if (weight[static_cast<size_t>(p)] == 0) continue;
        const uint8_t code =
            c.codes[(static_cast<size_t>(p) * static_cast<size_t>(c.height) +
                     static_cast<size_t>(y)) *
                        static_cast<size_t>(c.width) +
                    static_cast<size_t>(x)];
        const Rgb ink = planes == 1 ? kInkColours[3] : kInkColours[p];
        const double cover = codeCover[code];
        light[0] *= 1 - cover * (1 - ink.r / 255.0);
        light[1] *= 1 - cover * (1 - ink.g / 255.0);
        light[2] *= 1 - cover * (1 - ink.b / 255.0);
      }
      for (int dy = 0; dy < sy; ++dy) {
        uint8_t* out = &rgb[((size_t{static_cast<uint32_t>(y * sy + dy)} * w) +
                             static_cast<size_t>(x * sx)) *
                            3];
        for (int dx = 0; dx < sx; ++dx) {
          for (size_t k = 0; k < 3; ++k)
            out[3 * dx + k] = static_cast<uint8_t>(std::lround(255 * light[k]));
        }
      }
    }
  }
  print::WritePng(path.string(), w, h, 3, rgb.data());
}

std::string CropName(const std::string& stem, const std::string& ramp,
                     int level) {
  char name[96];
  std::snprintf(name, sizeof name, "%s-%s-%03d.png", stem.c_str(), ramp.c_str(),
                level);
  return name;
}

}  // namespace

const RampMeasure* PeerAt(const QualityRun& run, uint32_t x, uint32_t y) {
  for (const PeerQuality& p : run.peers) {
    if (p.xDpi == x && p.yDpi == y && p.gray) return &*p.gray;
  }
  return nullptr;
}

std::string QualityTable(const QualityRun& run) {
  std::string t =
      "| entry | engine | dpi | ramp | flat tone error (worst, at level) | "
      "ramp fall | HVS texture "
      "(peer) | photo (peer) | power < 4 c/mm | spikes | anisotropy | drops at "
      "128 none/S/M/L % "
      "(peer) |\n|---|---|---|---|---|---|---|---|---|---|---|---|\n";
  for (const EntryQuality& e : run.entries) {
    if (e.status != EntryQuality::kMeasured) continue;
    const RampMeasure* peer = PeerAt(run, e.xDpi, e.yDpi);
    for (const RampMeasure& m : e.ramps) {
      t +=
          Row(std::to_string(e.number),
              e.engine + (e.matrix.empty() ? "" : " " + e.matrix),
              Resolution(e.xDpi, e.yDpi), m, m.name == "gray" ? peer : nullptr);
    }
  }
  for (const PeerQuality& p : run.peers) {
    if (p.gray)
      t += Row("peer", run.peerLabel, Resolution(p.xDpi, p.yDpi), *p.gray,
               nullptr);
  }
  return t;
}

namespace {

// The store's directory and drop model, or QualityError saying why not.
struct OpenStore {
  tools::DirectoryModel directory;
  tools::PrinterInfo info;
};

OpenStore Open(const fs::path& path) {
  std::string error;
  std::optional<tools::DirectoryModel> directory =
      tools::ReadStoreDirectory(path, &error);
  if (!directory) throw QualityError(error);
  OpenStore open;
  open.directory = std::move(*directory);
  std::optional<tools::PrinterInfo> info = tools::ReadPrinterInfo(path, &error);
  if (!info) throw QualityError(path.string() + ": " + error);
  open.info = std::move(*info);
  return open;
}

}  // namespace

EntryQuality MeasureStoreEntry(const fs::path& path, size_t number,
                               bool quick) {
  const OpenStore open = Open(path);
  if (number < 1 || number > open.directory.entries.size())
    throw QualityError(path.string() + ": no entry " + std::to_string(number));
  return MeasureEntry(tools::ResourceStore(path), open.directory, number - 1,
                      SizeFor(quick), open.info.drops.InkOfCode(2));
}

std::vector<size_t> EntriesOnEngine(const fs::path& path,
                                    const std::string& engine, uint32_t x,
                                    uint32_t y) {
  const OpenStore open = Open(path);
  const tools::ResourceStore store(path);
  const tools::DirectoryModel& d = open.directory;
  std::vector<size_t> out;
  for (size_t i = 0; i < d.entries.size(); ++i) {
    const tools::DirectoryEntryModel& e = d.entries[i];
    if (e.xResolution != x || e.yResolution != y ||
        !tools::WhyUnreachable(d, i).empty())
      continue;
    const tools::EntryParams params = tools::ParamsForEntry(d, i, 64);
    bool levelPairs = false;
    if (!params.colour) {
      const tools::NegotiatedEntry n = tools::NegotiateEntry(store, params);
      if (!n.ok()) continue;
      std::string matrix;
      ReadEngineResources(store, n.halftone_outcome, &levelPairs, &matrix);
    }
    if (EngineName(params.halftone_params, levelPairs) == engine)
      out.push_back(i + 1);
  }
  return out;
}

namespace {

// The peer's drop inks (the store's, 0 for those --peer-drops leaves out)
// and the label of its row.
void PeerDrops(const QualityOptions& o, QualityRun& run) {
  static constexpr std::array<const char*, 3> kNames = {"small", "middle",
                                                        "large"};
  run.peerInk = run.dropInk;
  run.peerLabel = o.algorithm;
  if (o.peerDrops.empty()) return;
  std::array<bool, 3> used{};
  for (const std::string& name : o.peerDrops) {
    const auto at = std::find(kNames.begin(), kNames.end(), name);
    if (at == kNames.end()) {
      throw QualityError("--peer-drops: no drop \"" + name +
                         "\" (small, middle or large)");
    }
    used[static_cast<size_t>(at - kNames.begin())] = true;
  }
  std::string names;
  for (size_t i = 0; i < 3; ++i) {
    if (!used[i]) {
      run.peerInk[i] = 0;
    } else {
      names += (names.empty() ? "" : "+") + std::string(kNames[i]);
    }
  }
  run.peerLabel += ", " + names + " only";
}

}  // namespace

QualityRun MeasureQuality(const QualityOptions& o) {
  const std::string name = o.store.string();
  std::error_code ec;
  const OpenStore open = Open(o.store);
  const tools::ResourceStore store(o.store);
  const tools::DirectoryModel& d = open.directory;
  const std::optional<tools::PrinterInfo> info = open.info;
  std::vector<size_t> chosen;
  for (const size_t n : o.entries) {
    if (n < 1 || n > d.entries.size()) {
      throw QualityError(
          name + ": no entry " + std::to_string(n) + "; its directory has " +
          std::to_string(d.entries.size()) + " (numbered from 1)");
    }
    chosen.push_back(n - 1);
  }
  if (o.entries.empty()) {
    for (size_t i = 0; i < d.entries.size(); ++i) chosen.push_back(i);
  }

  QualityRun run;
  run.dropInk = info->drops.ink;
  PeerDrops(o, run);
  const std::array<double, 4> codeInk = info->drops.InkOfCode(2);
  const SheetSize size = SizeFor(o.quick);

  // The peer's program: the one named, else the one beside the tool.
  fs::path peer;
  if (o.noPeer) {
    run.peerNote = "not asked for (--no-peer)";
  } else if (!o.peer.empty()) {
    if (!fs::is_regular_file(o.peer, ec) || access(o.peer.c_str(), X_OK) != 0) {
      throw QualityError(o.peer.string() + ": no such program (--peer)");
    }
    peer = o.peer;
  } else if (const auto beside = PeerBesideTool()) {
    peer = *beside;
  } else {
    run.peerNote =
        "peer_dither not found beside the tool (build with libgutenprint-dev, "
        "or --peer)";
  }
  run.peerProgram = peer.string();

  // Entries and peers are independent: they run on a pool of threads, each
  // taking the next job.
  run.entries.resize(chosen.size());
  std::set<std::pair<uint32_t, uint32_t>> resolutions;
  if (!peer.empty()) {
    for (const size_t i : chosen)
      resolutions.insert({d.entries[i].xResolution, d.entries[i].yResolution});
  }
  for (const auto& [x, y] : resolutions) {
    PeerQuality p;
    p.xDpi = x;
    p.yDpi = y;
    run.peers.push_back(p);
  }
  const size_t jobs = chosen.size() + run.peers.size();
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t j; (j = next++) < jobs;) {
      if (j < chosen.size()) {
        run.entries[j] = MeasureEntry(store, d, chosen[j], size, codeInk);
      } else {
        PeerQuality& p = run.peers[j - chosen.size()];
        p = MeasurePeer(peer, p.xDpi, p.yDpi, size, run.peerInk, codeInk,
                        o.algorithm);
      }
    }
  };
  const unsigned cores =
      o.jobs ? o.jobs : std::max(1u, std::thread::hardware_concurrency());
  const size_t threads =
      std::clamp<size_t>(cores, 1, std::max<size_t>(1, jobs));
  std::vector<std::thread> pool;
  for (size_t t = 1; t < threads; ++t) pool.emplace_back(work);
  work();
  for (std::thread& t : pool) t.join();

  fs::create_directories(o.output, ec);
  if (ec || !fs::is_directory(o.output)) {
    throw QualityError(o.output.string() +
                       ": cannot make the output directory" +
                       (ec ? ": " + ec.message() : ""));
  }
  const std::string font = o.font.empty() ? CMHT_REPORT_FONT : o.font;
  const std::array<double, 4> codeCover = info->drops.CoverOfCode(2);
  try {
    for (const EntryQuality& e : run.entries) {
      if (e.status != EntryQuality::kMeasured) continue;
      char stem[32];
      std::snprintf(stem, sizeof stem, "entry-%02zu", e.number);
      report::WriteFigure(EntryFigure(e, PeerAt(run, e.xDpi, e.yDpi)),
                          (o.output / stem).string(), font);
      for (const RampMeasure& m : e.ramps) {
        // Every plane of a colour entry's gray, the ramp's own ink otherwise.
        std::array<double, 4> shown{1, 0, 0, 0};
        if (e.colour) {
          shown = m.name == "gray"      ? std::array<double, 4>{1, 1, 1, 1}
                  : m.name == "cyan"    ? std::array<double, 4>{1, 0, 0, 0}
                  : m.name == "magenta" ? std::array<double, 4>{0, 1, 0, 0}
                                        : std::array<double, 4>{0, 0, 1, 0};
        }
        for (const Crop& c : m.crops) {
          WriteCrop(c, shown, e.xDpi, e.yDpi, codeCover,
                    o.output / CropName(stem, m.name, c.level));
        }
      }
    }
    for (const PeerQuality& p : run.peers) {
      if (!p.gray) continue;
      const std::string stem = "peer-" + Resolution(p.xDpi, p.yDpi);
      for (const Crop& c : p.gray->crops) {
        WriteCrop(c, {1, 0, 0, 0}, p.xDpi, p.yDpi, codeCover,
                  o.output / CropName(stem, "gray", c.level));
      }
    }
    print::WriteTextFile((o.output / "quality.md").string(), QualityTable(run));
    print::WriteTextFile((o.output / "quality.json").string(), RunJson(run, o));
  } catch (const std::exception& x) {
    throw QualityError(x.what());
  }
  return run;
}

int RunQuality(const QualityOptions& o, std::ostream& out, std::ostream& err) {
  QualityRun run;
  try {
    run = MeasureQuality(o);
  } catch (const std::exception& x) {
    err << "cmht quality: " << x.what() << "\n";
    return 1;
  }
  int failed = 0;
  for (const EntryQuality& e : run.entries) {
    if (e.status == EntryQuality::kFailed) {
      err << "cmht quality: " << o.store.string() << ", " << e.title << ": "
          << e.problem << "\n";
      ++failed;
    } else if (e.status == EntryQuality::kUnreachable) {
      out << e.title << ": not measured, unreachable: " << e.problem << "\n";
    }
  }
  for (const PeerQuality& p : run.peers) {
    if (p.gray) continue;
    err << "cmht quality: the peer at " << Resolution(p.xDpi, p.yDpi)
        << " dpi: " << p.problem << "\n";
    ++failed;
  }
  if (!run.peerNote.empty()) out << "peer: " << run.peerNote << "\n";
  out << QualityTable(run);
  out << "quality: " << (o.output / "quality.json").string() << "\n";
  return failed == 0 ? 0 : 1;
}

}  // namespace cmht::quality
