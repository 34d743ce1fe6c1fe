// How a candidate is tried: a copy of the manifest's model gets the
// candidate's matrix, every monochrome dot-ratio table that screens on that
// matrix is designed again for it (tools/author/tone_design), the curve
// choice goes into the entry's selection block, and the store written from
// it is measured on the quality sheet, one entry, as `cmht quality` does.
//
// Order of the candidates: the manifest's own design first (what the others
// are judged against), then half the budget drawn across the whole range,
// then the rest in rounds of kRound, each drawn around the best so far. All
// drawing happens between rounds, from one sequence seeded by the manifest,
// so threads change only how fast it goes.
#include "design/mono_search.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "author/tone_design.h"
#include "quality/quality_report.h"
#include "store/entry_negotiation.h"

namespace cmht::tools {
namespace {

namespace fs = std::filesystem;

constexpr size_t kRound = 8;
constexpr double kToneBound = 0.5;   // levels, on every flat
constexpr double kFallBound = 0.05;  // levels along the ramp
// The flats' anisotropy: even texture reads 3-8 on cells twice as tall as
// wide (the peer's reads 5-9 there); streaks down the columns read 20-36.
// The eye-weighted figures hardly see such streaks, which a wide matrix
// filter makes, so a candidate may not exceed this, or 1.25 times the
// manifest's own where that is higher.
constexpr double kAnisotropyBound = 12;

// splitmix64: the same sequence everywhere.
class Sequence {
 public:
  explicit Sequence(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  double Uniform(double lo, double hi) {
    return lo + (hi - lo) * static_cast<double>(Next() >> 11) * 0x1.0p-53;
  }
  uint32_t Below(uint32_t n) { return static_cast<uint32_t>(Next() % n); }

 private:
  uint64_t state_;
};

// What the entry reaches in the model.
struct Target {
  size_t index = 0;  // from 0
  EntryParams params;
  uint32_t colour = 0, matrix = 0, dots = 0;
  MonoEngine engine = MonoEngine::kNone;
  bool curveChoice = false;
};

const DirectoryModel& Directory(const StoreModel& m) {
  const auto it = m.resources.find(0);
  if (it == m.resources.end() ||
      !std::holds_alternative<DirectoryModel>(it->second))
    throw std::runtime_error("the model has no colour directory");
  return std::get<DirectoryModel>(it->second);
}

template <typename T>
const T* Find(const StoreModel& m, uint32_t number) {
  const auto it = m.resources.find(number);
  return it == m.resources.end() ? nullptr : std::get_if<T>(&it->second);
}

// The target of directory line index (from 0), or why it is none.
std::string Resolve(const StoreModel& m, size_t index, Target* t) {
  const DirectoryModel& d = Directory(m);
  if (index >= d.entries.size()) return "no such entry";
  if (std::string why = WhyUnreachable(d, index); !why.empty())
    return "unreachable: " + why;
  t->index = index;
  t->params = ParamsForEntry(d, index, 512);
  if (t->params.colour) return "a colour entry";
  const DirectoryEntryModel& e = d.entries[index];
  const auto* colour = Find<ColourResourceModel>(m, e.resource);
  const auto* list = Find<ResourceListModel>(m, e.halftone);
  if (!colour || !colour->selection || !list) return "no halftone selection";
  const SelectionModel& sel = *colour->selection;
  t->colour = e.resource;
  t->dots =
      sel.type == 1 ? sel.dotRatios : static_cast<uint16_t>(sel.monoDotRatios);
  t->curveChoice = sel.type == 3;
  const int cls = ResolutionClass(e.xResolution, e.yResolution);
  if (cls < 1 || static_cast<size_t>(cls) > list->matrices.size())
    return "no matrix for its resolution";
  t->matrix = list->matrices[static_cast<size_t>(cls) - 1];
  const auto* dots = Find<DotRatioModel>(m, t->dots);
  if (!dots || !Find<MatrixModel>(m, t->matrix) ||
      !m.matrixOptions.count(t->matrix) || !m.dotRatioShapes.count(t->dots))
    return "its matrix or dot ratios were not made from the manifest";
  t->engine = MonoEngineFor(e.halftoneMode, e.xResolution, e.yResolution,
                            dots->levelPairs);
  if (t->engine == MonoEngine::kNone) return "no monochrome engine";
  return "";
}

bool Jitter(MonoEngine e) {
  return e == MonoEngine::kJitter || e == MonoEngine::kJitterTall;
}

MonoDesign DesignFor(const StoreModel& m, MonoEngine engine, uint32_t x,
                     const std::vector<uint16_t>& matrix,
                     const DropDescription& shape) {
  MonoDesign d;
  d.engine = engine;
  d.xResolution = x;
  d.drops = m.printer.drops;
  d.matrix = matrix;
  d.smallPeak = shape.smallPeak;
  d.middlePeak = shape.middlePeak;
  d.rounding = shape.rounding;
  return d;
}

// The model with the candidate in place; "" or why the candidate cannot be
// designed.
std::string Apply(const Target& t, const MonoCandidate& c, StoreModel* m) {
  auto& matrix = std::get<MatrixModel>(m->resources.at(t.matrix));
  matrix.values = GenerateBlueNoise(c.matrix);
  const bool halved = m->halvedMatrices.count(t.matrix) != 0;
  if (halved)
    for (uint16_t& v : matrix.values) v = static_cast<uint16_t>(v / 2);
  if (c.matrix.modulation == BlueNoiseOptions::Modulation::kNone) {
    const auto cells = static_cast<uint32_t>(matrix.values.size());
    FlattenModulation(&matrix.values, halved ? cells / 2 : cells);
  }
  m->matrixOptions[t.matrix] = c.matrix;
  DropDescription& shape = m->dotRatioShapes[t.dots];
  shape.smallPeak = c.smallPeak;
  shape.middlePeak = c.middlePeak;
  shape.rounding = c.rounding;
  if (t.curveChoice) {
    auto& colour = std::get<ColourResourceModel>(m->resources.at(t.colour));
    colour.selection->monoCurve = static_cast<int16_t>(c.curve);
  }
  // Every monochrome table that screens on this matrix follows it.
  const DirectoryModel& d = Directory(*m);
  for (size_t i = 0; i < d.entries.size(); ++i) {
    Target other;
    if (!Resolve(*m, i, &other).empty() || other.matrix != t.matrix) continue;
    const MonoDesign design =
        DesignFor(*m, other.engine, d.entries[i].xResolution, matrix.values,
                  m->dotRatioShapes[other.dots]);
    if (std::string why = CheckMonoDesign(design); !why.empty()) return why;
    const DotRatioTable table = DesignMonoDotRatios(design);
    auto& r = std::get<DotRatioModel>(m->resources.at(other.dots));
    r.triples = table.triples;
    r.pairA = table.pairA;
    r.pairB = table.pairB;
  }
  return "";
}

MonoScore Measure(const StoreModel& base, const Target& t,
                  const MonoCandidate& c, bool quick, const fs::path& scratch) {
  MonoScore s;
  StoreModel m = base;
  if (s.problem = Apply(t, c, &m); !s.problem.empty()) return s;
  try {
    WriteStore(m, scratch);
    const quality::EntryQuality q =
        quality::MeasureStoreEntry(scratch, t.index + 1, quick);
    if (q.status != quality::EntryQuality::kMeasured || q.ramps.empty()) {
      s.problem = q.problem.empty() ? "not measured" : q.problem;
    } else {
      const quality::RampMeasure& gray = q.ramps.front();
      s.measured = true;
      s.hvs = gray.MeanHvs();
      s.photo = gray.photoHvs;
      s.tone = gray.FlatToneError(&s.toneLevel);
      s.fall = gray.ramp.largestFall;
      for (const quality::FlatResult& f : gray.flats)
        s.anisotropy = std::max(s.anisotropy, f.texture.anisotropy);
    }
  } catch (const std::exception& e) {
    s.problem = e.what();
  }
  std::error_code ec;
  fs::remove_all(scratch, ec);
  return s;
}

// Tone, ramp and anisotropy bounds: half a level, no fall and even texture,
// or no worse than the manifest's own where the engine cannot reach those
// (ToneEngineQuad's cap, the binary engines' diagonals).
void Judge(const MonoScore& own, MonoScore* s) {
  if (!s->measured) {
    s->cost = 1e9;
    return;
  }
  const double tone = std::max(kToneBound, std::abs(own.tone) + 0.05);
  const double fall = std::max(kFallBound, own.fall + 0.05);
  const double anisotropy = std::max(kAnisotropyBound, 1.25 * own.anisotropy);
  s->keeps = std::abs(s->tone) <= tone && s->fall <= fall &&
             s->anisotropy <= anisotropy;
  s->cost = (own.hvs > 0 ? s->hvs / own.hvs : s->hvs) +
            (own.photo > 0 ? s->photo / own.photo : s->photo) +
            (s->keeps ? 0 : 100);
}

bool Valid(const Target& t, const MonoCandidate& c) {
  if (!CheckBlueNoiseOptions(c.matrix).empty()) return false;
  if (!Jitter(t.engine)) return true;
  DropDescription d;
  d.smallPeak = c.smallPeak;
  d.middlePeak = c.middlePeak;
  d.rounding = c.rounding;
  return CheckDropDescription(d).empty();
}

// Drawn values go to the manifest as written there, two decimals.
double Two(double v) { return std::round(v * 100) / 100; }

bool Valid(const Target& t, MonoCandidate* c) {
  c->matrix.sigma = Two(c->matrix.sigma);
  c->smallPeak = Two(c->smallPeak);
  c->middlePeak = Two(c->middlePeak);
  if (c->rounding != 1.0 / 3) c->rounding = std::min(Two(c->rounding), 0.33);
  return Valid(t, *c);
}

// The jitter engines draw from the first three; the others, whose middle
// drops are all diffused, also try no modulation.
constexpr BlueNoiseOptions::Modulation kModulations[] = {
    BlueNoiseOptions::Modulation::kRank, BlueNoiseOptions::Modulation::kHalf,
    BlueNoiseOptions::Modulation::kChecker,
    BlueNoiseOptions::Modulation::kNone};

uint32_t Modulations(const Target& t) { return Jitter(t.engine) ? 3 : 4; }

MonoCandidate Draw(Sequence& q, const Target& t, const MonoCandidate& own) {
  for (;;) {
    MonoCandidate c = own;
    c.matrix.sigma = q.Uniform(0.8, 4.0);
    c.matrix.seed = 1 + q.Below(99999);
    c.matrix.modulation = kModulations[q.Below(Modulations(t))];
    if (Jitter(t.engine)) {
      c.smallPeak = q.Uniform(0.6, 1.0);
      c.middlePeak = q.Uniform(0.7, 1.0);
      c.rounding = q.Uniform(0.0, 1.0 / 3);
    }
    if (t.curveChoice) c.curve = static_cast<int>(q.Below(2));
    if (Valid(t, &c)) return c;
  }
}

MonoCandidate Around(Sequence& q, const Target& t, const MonoCandidate& best) {
  for (;;) {
    MonoCandidate c = best;
    c.matrix.sigma =
        std::clamp(best.matrix.sigma + q.Uniform(-0.3, 0.3), 0.6, 5.0);
    if (q.Below(2)) c.matrix.seed = 1 + q.Below(99999);
    if (q.Below(8) == 0)
      c.matrix.modulation = kModulations[q.Below(Modulations(t))];
    if (Jitter(t.engine)) {
      c.smallPeak =
          std::clamp(best.smallPeak + q.Uniform(-0.04, 0.04), 0.5, 1.0);
      c.middlePeak =
          std::clamp(best.middlePeak + q.Uniform(-0.04, 0.04), 0.6, 1.0);
      c.rounding =
          std::clamp(best.rounding + q.Uniform(-0.05, 0.05), 0.0, 1.0 / 3);
    }
    if (t.curveChoice && q.Below(8) == 0) c.curve = 1 - best.curve;
    if (Valid(t, &c)) return c;
  }
}

std::string Describe(const Target& t, const MonoCandidate& c) {
  char line[160];
  int n = std::snprintf(line, sizeof line, "sigma %.2f seed %5u %-7s",
                        c.matrix.sigma, c.matrix.seed,
                        ModulationName(c.matrix.modulation));
  if (c.matrix.nearSigma > 0)
    n += std::snprintf(line + n, sizeof line - n, " near %.2f x %.2f",
                       c.matrix.nearSigma, c.matrix.nearWeight);
  if (Jitter(t.engine))
    n += std::snprintf(line + n, sizeof line - n,
                       " peaks %.2f %.2f rounding %.2f", c.smallPeak,
                       c.middlePeak, c.rounding);
  if (t.curveChoice)
    std::snprintf(line + n, sizeof line - n, " curve %d", c.curve);
  return line;
}

std::string Figures(const MonoScore& s) {
  if (!s.measured) return "failed: " + s.problem;
  char line[160];
  std::snprintf(line, sizeof line,
                "HVS %.3f photo %.3f tone %+.2f at %d fall %.2f "
                "anisotropy %.1f cost %.3f%s",
                s.hvs, s.photo, s.tone, s.toneLevel, s.fall, s.anisotropy,
                s.cost,
                s.keeps ? "" : " (tone, ramp or anisotropy out of bounds)");
  return line;
}

}  // namespace

std::vector<size_t> SearchableMonoEntries(const StoreModel& model) {
  std::vector<size_t> out;
  const DirectoryModel& d = Directory(model);
  std::vector<uint32_t> matrices;
  for (size_t i = 0; i < d.entries.size(); ++i) {
    Target t;
    if (!Resolve(model, i, &t).empty() ||
        std::find(matrices.begin(), matrices.end(), t.matrix) != matrices.end())
      continue;
    matrices.push_back(t.matrix);
    out.push_back(i + 1);
  }
  return out;
}

MonoSearchResult SearchMonoEntry(const StoreModel& model, size_t entry,
                                 const MonoSearchOptions& o) {
  Target t;
  const std::string name = "entry " + std::to_string(entry);
  if (entry < 1) throw std::runtime_error(name + ": entries count from 1");
  if (std::string why = Resolve(model, entry - 1, &t); !why.empty())
    throw std::runtime_error(name + " cannot be searched: " + why);
  MonoSearchResult r;
  r.entry = entry;
  r.engine = t.engine;
  r.xDpi = t.params.halftone_params.xResolution;
  r.yDpi = t.params.halftone_params.yResolution;
  r.matrixNumber = t.matrix;
  r.dotRatiosNumber = t.dots;
  r.colourNumber = t.colour;
  r.curveChoice = t.curveChoice;
  MonoCandidate& own = r.manifest;
  own.matrix = model.matrixOptions.at(t.matrix);
  const DropDescription& shape = model.dotRatioShapes.at(t.dots);
  own.smallPeak = shape.smallPeak;
  own.middlePeak = shape.middlePeak;
  own.rounding = shape.rounding;
  if (t.curveChoice) {
    own.curve = std::get<ColourResourceModel>(model.resources.at(t.colour))
                    .selection->monoCurve != 0;
  }

  const fs::path scratch =
      fs::temp_directory_path() /
      ("mono_search_" + std::to_string(getpid()) + "_" + std::to_string(entry));
  auto report = [&](uint32_t k, const MonoCandidate& c, const MonoScore& s,
                    bool best) {
    if (!o.progress) return;
    char head[64];
    std::snprintf(head, sizeof head, "%s %s [%3u/%u] ", name.c_str(),
                  MonoEngineName(t.engine), k + 1, o.budget);
    o.progress(head + Describe(t, c) + ": " + Figures(s) + (best ? "  *" : ""));
  };
  r.manifestScore = Measure(model, t, own, o.quick, scratch / "0");
  if (!r.manifestScore.measured)
    throw std::runtime_error(name +
                             ": the manifest's design cannot be measured: " +
                             r.manifestScore.problem);
  Judge(r.manifestScore, &r.manifestScore);
  r.best = own;
  r.bestScore = r.manifestScore;
  r.tried = 1;
  report(0, own, r.manifestScore, false);

  Sequence q(uint64_t{o.seed} * 0x100000001B3ull + r.colourNumber);
  const uint32_t wide = o.budget / 2;
  while (r.tried < o.budget) {
    const size_t n = std::min<size_t>(kRound, o.budget - r.tried);
    std::vector<MonoCandidate> round;
    for (size_t i = 0; i < n; ++i)
      round.push_back(r.tried + i < wide ? Draw(q, t, own)
                                         : Around(q, t, r.best));
    std::vector<MonoScore> scores(n);
    std::atomic<size_t> next{0};
    auto work = [&] {
      for (size_t i; (i = next++) < n;) {
        scores[i] = Measure(model, t, round[i], o.quick,
                            scratch / std::to_string(r.tried + i));
        Judge(r.manifestScore, &scores[i]);
      }
    };
    std::vector<std::thread> pool;
    const size_t threads = std::clamp<size_t>(o.jobs, 1, n);
    for (size_t i = 1; i < threads; ++i) pool.emplace_back(work);
    work();
    for (std::thread& th : pool) th.join();
    for (size_t i = 0; i < n; ++i) {
      const bool better = scores[i].cost < r.bestScore.cost;
      if (better) r.best = round[i], r.bestScore = scores[i];
      report(r.tried + static_cast<uint32_t>(i), round[i], scores[i], better);
    }
    r.tried += static_cast<uint32_t>(n);
  }
  std::error_code ec;
  fs::remove_all(scratch, ec);
  return r;
}

std::string ManifestSnippet(const MonoSearchResult& r) {
  char text[1024];
  const MonoCandidate& b = r.best;
  int n = std::snprintf(
      text, sizeof text,
      "# entry %zu, %s at %u x %u: HVS %.3f -> %.3f, photo %.3f -> %.3f, "
      "worst tone %+.2f (%u candidates)\n"
      "[[matrix]] number = %u: sigma = %.2f, seed = %u, modulation = \"%s\"\n",
      r.entry, MonoEngineName(r.engine), r.xDpi, r.yDpi, r.manifestScore.hvs,
      r.bestScore.hvs, r.manifestScore.photo, r.bestScore.photo,
      r.bestScore.tone, r.tried, r.matrixNumber, b.matrix.sigma, b.matrix.seed,
      ModulationName(b.matrix.modulation));
  if (Jitter(r.engine))
    n += std::snprintf(text + n, sizeof text - n,
                       "[[dot_ratios]] number = %u: small_peak = %.2f, "
                       "middle_peak = %.2f, rounding = %s\n",
                       r.dotRatiosNumber, b.smallPeak, b.middlePeak,
                       b.rounding == 1.0 / 3
                           ? "(unset)"
                           : std::to_string(b.rounding).substr(0, 4).c_str());
  if (r.curveChoice)
    std::snprintf(text + n, sizeof text - n,
                  "[[colour]] number = %u: selection mono_curve = %d\n",
                  r.colourNumber, b.curve);
  return text;
}

}  // namespace cmht::tools
