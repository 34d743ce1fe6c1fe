// screen_search: finds the threshold matrix (seed, filter width) that gives
// one directory entry of a manifest the least visible texture, measured on
// flats halftoned through the library one pixel to one dot.
//
//   screen_search MANIFEST ENTRY [--seeds N] [--first-seed S] [--sigmas a,b,..]
//
// ENTRY is the entry's place in the colour directory (1 = first, as
// `cmht resources check` counts). The matrix of the entry's resolution class
// is regenerated for every candidate with the manifest's size and resolution;
// every other resource stays as the manifest makes it. Each candidate is
// printed as it finishes (progress on stderr), the best as a [[matrix]]
// snippet on stdout. The measure: the dots' ink (drops 0.25 / 0.55 / 1, a
// 1-bit dot 1) minus its mean, filtered by the eye's contrast sensitivity
// exp(-f / fc), fc = 0.525 ln 11 + 3.91 cycles per degree at 300 mm, RMS
// in levels of 255, over flats of ink 16 to 240; colour entries measure
// every plane with the colour grid set to the flat's colorant. Also the
// share of the spectrum's power in spikes (bins over 8 times their ring's
// median), which a visible tile period raises.
#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "author/blue_noise.h"
#include "author/manifest.h"
#include "author/store_writer.h"
#include "halftone/halftone_instance.h"
#include "print/library_halftoner.h"

namespace {

namespace fs = std::filesystem;
using namespace cmht;
using namespace cmht::tools;

using Complex = std::complex<double>;

void Fft(std::vector<Complex>& v, size_t start, size_t stride, size_t n) {
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(v[start + i * stride], v[start + j * stride]);
  }
  for (size_t len = 2; len <= n; len <<= 1) {
    const Complex w = std::polar(1.0, -2 * M_PI / static_cast<double>(len));
    for (size_t i = 0; i < n; i += len) {
      Complex wk = 1;
      for (size_t k = 0; k < len / 2; ++k, wk *= w) {
        Complex& a = v[start + (i + k) * stride];
        Complex& b = v[start + (i + k + len / 2) * stride];
        const Complex t = b * wk;
        b = a - t;
        a += t;
      }
    }
  }
}

struct Texture {
  double hvs = 0;    // levels of 255
  double spike = 0;  // share of power
  double mean = 0;   // ink 0..1
};

// ink: w x h, row-major; dpi of the two axes.
Texture Measure(const std::vector<double>& ink, size_t w, size_t h, double xDpi, double yDpi) {
  Texture out;
  for (double v : ink) out.mean += v;
  out.mean /= static_cast<double>(ink.size());
  std::vector<Complex> f(ink.size());
  for (size_t i = 0; i < ink.size(); ++i) f[i] = ink[i] - out.mean;
  for (size_t y = 0; y < h; ++y) Fft(f, y * w, 1, w);
  for (size_t x = 0; x < w; ++x) Fft(f, x, w, h);
  const double fc = 0.525 * std::log(11.0) + 3.91;        // cycles per degree
  const double mmPerDegree = 300 * std::tan(M_PI / 180);  // at 300 mm
  const double wMm = w * 25.4 / xDpi, hMm = h * 25.4 / yDpi;
  double filtered = 0, total = 0;
  std::vector<std::vector<double>> rings(64);
  std::vector<std::pair<int, double>> bins;
  const double fMax = std::hypot(0.5 * w / wMm, 0.5 * h / hMm);
  for (size_t v = 0; v < h; ++v)
    for (size_t u = 0; u < w; ++u) {
      const double fu = std::min(u, w - u) / wMm, fv = std::min(v, h - v) / hMm;
      const double fr = std::hypot(fu, fv);
      const double p = std::norm(f[v * w + u]);
      const double s = std::exp(-fr * mmPerDegree / fc);
      filtered += p * s * s;
      total += p;
      const int ring = std::min(63, static_cast<int>(fr / fMax * 64));
      rings[ring].push_back(p);
      bins.push_back({ring, p});
    }
  const double n = static_cast<double>(ink.size());
  out.hvs = 255 * std::sqrt(filtered / (n * n));
  std::vector<double> median(64, 0);
  for (int r = 0; r < 64; ++r) {
    auto& ring = rings[r];
    if (ring.empty()) continue;
    std::nth_element(ring.begin(), ring.begin() + ring.size() / 2, ring.end());
    median[r] = ring[ring.size() / 2];
  }
  double spikes = 0;
  for (const auto& [ring, p] : bins)
    if (p > 8 * median[ring] && p > 0) spikes += p;
  out.spike = total > 0 ? spikes / total : 0;
  return out;
}

struct Entry {
  AdjustmentBlock adjust{};
  PrintParams params{};
  uint32_t list = 0;
};

Entry EntryOf(const StoreModel& model, size_t index) {
  const auto& d = std::get<DirectoryModel>(model.resources.at(0));
  if (index < 1 || index > d.entries.size()) throw std::runtime_error("no such entry");
  const DirectoryEntryModel& e = d.entries[index - 1];
  auto nameIndex = [](const std::vector<std::string>& v, const std::string& n) {
    return static_cast<int>(std::find(v.begin(), v.end(), n) - v.begin());
  };
  const int mode = nameIndex(d.modes, e.mode);
  const bool mono = d.defaultMode && *d.defaultMode == e.mode;
  Entry out;
  out.adjust.classKey = static_cast<uint32_t>(nameIndex(d.classes, e.classKey) + d.classBase);
  out.adjust.tableKey = e.tableKey;
  out.adjust.colourMode = mono ? 0 : (mode == 4 ? 2 : static_cast<uint32_t>(mode));
  PrintParams& p = out.params;
  p.group = static_cast<uint32_t>(nameIndex(d.groups, e.group));
  p.pixelFormat = mono ? 0 : 7;
  p.colourFlag = mono ? 0 : 1;
  p.xResolution = e.xResolution;
  p.yResolution = e.yResolution;
  p.halftoneMode = e.halftoneMode;
  out.list = e.halftone;
  return out;
}

// The resolution class's list word, as the library picks it.
int ResolutionClass(int x, int y) {
  if ((x == 1440 && y == 720) || x >= 4 * y) return 3;
  if (x == 2 * y || x > y) return 2;
  if (2 * x == y) return 4;
  return 1;
}

constexpr int kLevels[] = {16, 32, 64, 96, 128, 160, 192, 224, 240};

// Mean texture over the flats (RMS of the per-flat HVS errors) and the
// largest spike share; per flat in `flats` when given.
Texture MeasureEntry(const fs::path& store, const Entry& e, std::vector<Texture>* flats) {
  const size_t w = 512;
  size_t h = static_cast<size_t>(512.0 * e.params.yResolution / e.params.xResolution);
  h = std::clamp<size_t>(std::bit_floor(h), 64, 1024);
  const size_t settle = 64;
  PrintParams params = e.params;
  params.lineWidth = static_cast<uint32_t>(w);
  const bool colour = params.colourFlag != 0;
  const bool binary = print::BitsPerDot(params) == 1;
  const double drop[4] = {0, 0.25, 0.55, 1.0};
  Texture sum;
  for (const int level : kLevels) {
    PrintParams halftoneParams = params;
    halftoneParams.group = 1;
    auto inst = print::Negotiate(e.adjust, params, halftoneParams, store.string());
    HalftoneInstance* ht = inst->halftone;
    if (colour) std::memset(ht->blocks[kLevelTable].data, level, 4 * 32768);
    const int planes = colour ? 4 : 1;
    const size_t stride = w / 4 + 1;
    std::vector<uint8_t> src(w * (colour ? 4 : 1), static_cast<uint8_t>(colour ? 128 : 255 - level));
    std::vector<uint8_t> out(stride * planes);
    std::vector<std::vector<double>> ink(planes, std::vector<double>(w * h));
    for (size_t row = 0; row < settle + h; ++row) {
      std::fill(out.begin(), out.end(), 0);
      Halftone(ht, src.data(), out.data(), stride, 0, static_cast<uint32_t>(w), 0, 0,
               static_cast<uint32_t>(row), 0, 0);
      if (row < settle) continue;
      for (int p = 0; p < planes; ++p)
        for (size_t x = 0; x < w; ++x) {
          const uint8_t byte = out[p * stride + (binary ? x / 8 : x / 4)];
          const int code = binary ? (byte >> (7 - x % 8)) & 1 : (byte >> (6 - 2 * (x % 4))) & 3;
          ink[p][(row - settle) * w + x] = binary ? code : drop[code];
        }
    }
    Texture flat;
    for (int p = 0; p < planes; ++p) {
      const Texture t = Measure(ink[p], w, h, params.xResolution, params.yResolution);
      flat.hvs += t.hvs * t.hvs / planes;
      flat.spike = std::max(flat.spike, t.spike);
      flat.mean += t.mean / planes;
    }
    flat.hvs = std::sqrt(flat.hvs);
    if (flats) flats->push_back(flat);
    sum.hvs += flat.hvs * flat.hvs / std::size(kLevels);
    sum.spike = std::max(sum.spike, flat.spike);
  }
  sum.hvs = std::sqrt(sum.hvs);
  return sum;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: screen_search MANIFEST ENTRY [--seeds N] [--first-seed S] "
                         "[--sigmas a,b,...] [--measure]\n");
    return 2;
  }
  const fs::path manifest = argv[1];
  const size_t entryIndex = std::stoul(argv[2]);
  uint32_t seeds = 4, firstSeed = 1;
  std::vector<double> sigmas;
  bool measureOnly = false;
  for (int i = 3; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--seeds" && i + 1 < argc) seeds = static_cast<uint32_t>(std::stoul(argv[++i]));
    else if (a == "--first-seed" && i + 1 < argc) firstSeed = static_cast<uint32_t>(std::stoul(argv[++i]));
    else if (a == "--sigmas" && i + 1 < argc) {
      std::string s = argv[++i];
      for (size_t at = 0; at < s.size();) {
        const size_t comma = s.find(',', at);
        sigmas.push_back(std::stod(s.substr(at, comma - at)));
        at = comma == std::string::npos ? s.size() : comma + 1;
      }
    } else if (a == "--measure") measureOnly = true;
    else {
      std::fprintf(stderr, "screen_search: unknown argument %s\n", a.c_str());
      return 2;
    }
  }
  try {
    StoreModel model = LoadManifest(manifest);
    const Entry e = EntryOf(model, entryIndex);
    const fs::path store = fs::temp_directory_path() / ("screen_search_" + std::to_string(getpid()));
    WriteStore(model, store);
    std::vector<Texture> flats;
    const Texture base = MeasureEntry(store, e, &flats);
    std::fprintf(stderr, "entry %zu as the manifest makes it: HVS %.3f, spikes %.2f\n", entryIndex,
                 base.hvs, base.spike);
    for (size_t i = 0; i < flats.size(); ++i)
      std::fprintf(stderr, "  ink %3d: HVS %.3f spikes %.2f mean ink %.3f\n", kLevels[i], flats[i].hvs,
                   flats[i].spike, flats[i].mean);
    if (measureOnly) {
      fs::remove_all(store);
      return 0;
    }
    const auto& list = std::get<ResourceListModel>(model.resources.at(e.list));
    const uint16_t matrixNumber =
        list.matrices[ResolutionClass(static_cast<int>(e.params.xResolution),
                                      static_cast<int>(e.params.yResolution)) - 1];
    MatrixModel& matrix = std::get<MatrixModel>(model.resources.at(matrixNumber));
    if (sigmas.empty()) sigmas = {1.5};
    BlueNoiseOptions best;
    double bestHvs = 1e9;
    for (const double sigma : sigmas)
      for (uint32_t seed = firstSeed; seed < firstSeed + seeds; ++seed) {
        BlueNoiseOptions o;
        o.width = matrix.width;
        o.height = matrix.height;
        o.sigma = sigma;
        o.seed = seed;
        o.aspect = static_cast<double>(e.params.xResolution) / e.params.yResolution;
        matrix.values = GenerateBlueNoise(o);
        WriteStore(model, store);
        const Texture t = MeasureEntry(store, e, nullptr);
        std::fprintf(stderr, "sigma %.2f seed %u: HVS %.4f spikes %.2f%s\n", sigma, seed, t.hvs, t.spike,
                     t.hvs < bestHvs ? "  (best so far)" : "");
        if (t.hvs < bestHvs) bestHvs = t.hvs, best = o;
      }
    fs::remove_all(store);
    std::printf("[[matrix]]\nnumber = %u\nsize = [%u, %u]\nresolution = [%u, %u]\nsigma = %.2f\nseed = %u\n"
                "# HVS %.4f (manifest's: %.4f)\n",
                matrixNumber, best.width, best.height, e.params.xResolution, e.params.yResolution,
                best.sigma, best.seed, bestHvs, base.hvs);
  } catch (const std::exception& ex) {
    std::fprintf(stderr, "screen_search: %s\n", ex.what());
    return 1;
  }
  return 0;
}
