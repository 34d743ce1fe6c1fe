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
// every plane with the colour grid set to the flat's colorant), through the
// quality measure (tools/quality), with the share of the spectrum's power in
// spikes, which a visible tile period raises. --peer PEER_DITHER measures the
// peer's HybridEvenTone dots on the same flats beside it; --crops writes
// plane 0 at levels 16, 128 and 240 as a picture, --spectra prints their
// radially averaged spectra.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "author/blue_noise.h"
#include "author/manifest.h"
#include "author/store_writer.h"
#include "halftone/halftone_instance.h"
#include "quality/metrics.h"
#include "store/entry_negotiation.h"
#include "store/library_rules.h"
#include "store/printer_info.h"

namespace {

namespace fs = std::filesystem;
using namespace cmht;
using namespace cmht::tools;

// The ink of a small, middle and large drop, from the store's printer.
std::array<double, 3> dropInk = {0.25, 0.55, 1.0};  // set once, from the store

struct Texture {
  double hvs = 0;    // levels of 255, mean error left out
  double spike = 0;  // share of power
  double mean = 0;   // ink 0..1
};

Texture Measure(const std::vector<uint8_t>& codes, size_t w, size_t h,
                double xDpi, double yDpi, bool binary) {
  const std::array<double, 3> drops =
      binary ? std::array<double, 3>{1, 1, 1} : dropInk;
  const quality::InkPlane plane = quality::InkFromCodes(
      codes, static_cast<int>(w), static_cast<int>(h), xDpi, yDpi, drops);
  const quality::Texture t = quality::MeasureTexture(plane, 0);
  return {t.hvsRmsNoMean, t.spikeShare, t.meanInk};
}

struct Entry {
  EntryParams params;
  uint32_t list = 0;  // the halftone list
};

Entry EntryOf(const StoreModel& model, size_t index) {
  const auto& d = std::get<DirectoryModel>(model.resources.at(0));
  if (index < 1 || index > d.entries.size())
    throw std::runtime_error("no such entry");
  if (const std::string why = WhyUnreachable(d, index - 1); !why.empty())
    throw std::runtime_error("entry " + std::to_string(index) +
                             " is unreachable: " + why);
  return {ParamsForEntry(d, index - 1, 512), d.entries[index - 1].halftone};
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
// The flats' size: 512 dots across and as many rows as make it square on
// paper, after 64 rows that let the error diffusion settle.
size_t FlatRows(const PrintParams& p) {
  return std::clamp<size_t>(std::bit_floor(static_cast<size_t>(
                                512.0 * p.yResolution / p.xResolution)),
                            64, 1024);
}

// crops, when given, receives plane 0's codes of every flat.
Texture MeasureEntry(const fs::path& store, const Entry& e,
                     std::vector<Texture>* flats,
                     std::vector<std::vector<uint8_t>>* crops = nullptr) {
  const size_t w = 512, h = FlatRows(e.params.halftone_params);
  const size_t settle = 64;
  const PrintParams& params = e.params.halftone_params;
  const bool colour = params.colourFlag != 0;
  const bool binary = BitsPerDot(params) == 1;
  Texture sum;
  for (const int level : kLevels) {
    const NegotiatedEntry n = NegotiateEntry(ResourceStore(store), e.params);
    if (!n.ok()) throw std::runtime_error(n.failure->message);
    HalftoneInstance* ht = n.halftone.get();
    if (colour) std::memset(ht->blocks[kLevelTable].data, level, 4 * 32768);
    const int planes = colour ? 4 : 1;
    const size_t stride = w / 4 + 1;
    std::vector<uint8_t> src(w * (colour ? 4 : 1),
                             static_cast<uint8_t>(colour ? 128 : 255 - level));
    std::vector<uint8_t> out(stride * planes);
    std::vector<std::vector<uint8_t>> codes(planes,
                                            std::vector<uint8_t>(w * h));
    for (size_t row = 0; row < settle + h; ++row) {
      std::fill(out.begin(), out.end(), 0);
      Halftone(ht, src.data(), out.data(), stride, 0, static_cast<uint32_t>(w),
               0, 0, static_cast<uint32_t>(row), 0, 0);
      if (row < settle) continue;
      for (int p = 0; p < planes; ++p)
        for (size_t x = 0; x < w; ++x) {
          const uint8_t byte = out[p * stride + (binary ? x / 8 : x / 4)];
          codes[p][(row - settle) * w + x] =
              static_cast<uint8_t>(binary ? (byte >> (7 - x % 8)) & 1
                                          : (byte >> (6 - 2 * (x % 4))) & 3);
        }
    }
    if (crops) crops->push_back(codes[0]);
    Texture flat;
    for (int p = 0; p < planes; ++p) {
      const Texture t = Measure(codes[p], w, h, params.xResolution,
                                params.yResolution, binary);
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

// The peer's dots for the same flats (its dots mode, one K channel at the
// entry's resolution); an empty result when the program fails.
std::vector<Texture> MeasurePeer(const std::string& peer,
                                 const PrintParams& p) {
  const size_t w = 512, settle = 64, h = FlatRows(p);
  std::vector<Texture> out;
  const fs::path dir = fs::temp_directory_path() /
                       ("screen_search_peer_" + std::to_string(getpid()));
  fs::create_directories(dir);
  for (const int level : kLevels) {
    const fs::path in = dir / "in.pgm", result = dir / "out.pgm";
    {
      FILE* f = std::fopen(in.c_str(), "wb");
      std::fprintf(f, "P5\n%zu %zu\n255\n", w, h + settle);
      const std::vector<uint8_t> pixels(w * (h + settle),
                                        static_cast<uint8_t>(level));
      std::fwrite(pixels.data(), 1, pixels.size(), f);
      std::fclose(f);
    }
    const std::string x = std::to_string(p.xResolution),
                      y = std::to_string(p.yResolution);
    char drops[64];
    std::snprintf(drops, sizeof drops, "%g,%g,%g", dropInk[0], dropInk[1],
                  dropInk[2]);
    const pid_t pid = fork();
    if (pid == 0) {
      execl(peer.c_str(), peer.c_str(), "--dots", in.c_str(), "-a",
            "HybridEvenTone", "-x", x.c_str(), "-y", y.c_str(), "--drops",
            drops, "-o", result.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    FILE* f = std::fopen(result.c_str(), "rb");
    size_t rw = 0, rh = 0;
    int max = 0;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !f ||
        std::fscanf(f, "P5 %zu %zu %d", &rw, &rh, &max) != 3 || rw != w ||
        rh != h + settle) {
      if (f) std::fclose(f);
      out.clear();
      break;
    }
    std::fgetc(f);
    std::vector<uint8_t> codes(w * (h + settle));
    const size_t got = std::fread(codes.data(), 1, codes.size(), f);
    std::fclose(f);
    if (got != codes.size()) {
      out.clear();
      break;
    }
    codes.erase(codes.begin(),
                codes.begin() + static_cast<std::ptrdiff_t>(w * settle));
    out.push_back(Measure(codes, w, h, p.xResolution, p.yResolution, false));
  }
  fs::remove_all(dir);
  return out;
}

// The radially averaged spectrum of plane 0 of a flat (1 = white noise of
// its coverage), 16 bands up to the Nyquist limit, with the share of power
// in spikes and below 4 cycles/mm.
void PrintSpectrum(int level, const std::vector<uint8_t>& codes,
                   const PrintParams& p) {
  const size_t w = 512, h = FlatRows(p);
  const bool binary = BitsPerDot(p) == 1;
  const std::array<double, 3> drops =
      binary ? std::array<double, 3>{1, 1, 1} : dropInk;
  const quality::Spectrum sp = quality::RadialSpectrum(
      quality::InkFromCodes(codes, static_cast<int>(w), static_cast<int>(h),
                            p.xResolution, p.yResolution, drops));
  std::fprintf(stderr,
               "  spectrum at ink %3d (to %.1f cycles/mm; spikes %.2f, below "
               "4/mm %.3f):",
               level, sp.nyquist, sp.spikeShare, sp.lowShare);
  const size_t rings = sp.power.size();
  for (size_t band = 0; band < 16; ++band) {
    double sum = 0;
    size_t n = 0;
    for (size_t r = band * rings / 16; r < (band + 1) * rings / 16; ++r)
      sum += sp.power[r], ++n;
    std::fprintf(stderr, " %.2f", n ? sum / n : 0);
  }
  std::fprintf(stderr, "\n");
}

// Plane 0 of the flats at levels 16, 128 and 240, side by side, as a P5
// picture of laid ink (white paper, black a full large drop).
void WriteCrops(const fs::path& path,
                const std::vector<std::vector<uint8_t>>& crops, size_t w,
                size_t h, bool binary) {
  const int picks[] = {0, 4, 8};  // levels 16, 128, 240 in kLevels
  const size_t cw = std::min<size_t>(w, 192), ch = std::min<size_t>(h, 192);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  std::fprintf(f, "P5\n%zu %zu\n255\n", 3 * cw + 8, ch);
  for (size_t y = 0; y < ch; ++y)
    for (int k = 0; k < 3; ++k) {
      for (size_t x = 0; x < cw; ++x) {
        const uint8_t code = crops[picks[k]][y * w + x];
        const double ink = binary ? code : (code ? dropInk[code - 1] : 0);
        std::fputc(static_cast<int>(std::lround(255 * (1 - ink))), f);
      }
      if (k < 2)
        for (int gap = 0; gap < 4; ++gap) std::fputc(128, f);
    }
  std::fclose(f);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(
        stderr,
        "usage: screen_search MANIFEST ENTRY [--seeds N] [--first-seed S] "
        "[--sigmas a,b,...] [--measure] [--peer PEER_DITHER] [--crops OUT.pgm] "
        "[--spectra]\n");
    return 2;
  }
  const fs::path manifest = argv[1];
  const size_t entryIndex = std::stoul(argv[2]);
  uint32_t seeds = 4, firstSeed = 1;
  std::vector<double> sigmas;
  bool measureOnly = false;
  std::string peer, cropPath;
  bool showSpectra = false;
  for (int i = 3; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--seeds" && i + 1 < argc)
      seeds = static_cast<uint32_t>(std::stoul(argv[++i]));
    else if (a == "--first-seed" && i + 1 < argc)
      firstSeed = static_cast<uint32_t>(std::stoul(argv[++i]));
    else if (a == "--sigmas" && i + 1 < argc) {
      std::string s = argv[++i];
      for (size_t at = 0; at < s.size();) {
        const size_t comma = s.find(',', at);
        sigmas.push_back(std::stod(s.substr(at, comma - at)));
        at = comma == std::string::npos ? s.size() : comma + 1;
      }
    } else if (a == "--measure")
      measureOnly = true;
    else if (a == "--peer" && i + 1 < argc)
      peer = argv[++i];
    else if (a == "--crops" && i + 1 < argc)
      cropPath = argv[++i];
    else if (a == "--spectra")
      showSpectra = true;
    else {
      std::fprintf(stderr, "screen_search: unknown argument %s\n", a.c_str());
      return 2;
    }
  }
  try {
    StoreModel model = LoadManifest(manifest);
    const Entry e = EntryOf(model, entryIndex);
    const fs::path store = fs::temp_directory_path() /
                           ("screen_search_" + std::to_string(getpid()));
    WriteStore(model, store);
    std::string error;
    if (const auto info = ReadPrinterInfo(store, &error))
      dropInk = info->drops.ink;
    else
      throw std::runtime_error(error);
    std::vector<Texture> flats;
    std::vector<std::vector<uint8_t>> crops;
    const Texture base = MeasureEntry(store, e, &flats, &crops);
    if (showSpectra)
      for (const int pick : {0, 4, 8})  // levels 16, 128, 240
        PrintSpectrum(kLevels[pick], crops[pick], e.params.halftone_params);
    if (!cropPath.empty())
      WriteCrops(cropPath, crops, 512, FlatRows(e.params.halftone_params),
                 BitsPerDot(e.params.halftone_params) == 1);
    const std::vector<Texture> peerFlats =
        peer.empty() ? std::vector<Texture>{}
                     : MeasurePeer(peer, e.params.halftone_params);
    if (!peer.empty() && peerFlats.empty())
      std::fprintf(stderr, "screen_search: the peer's dots failed\n");
    std::fprintf(stderr,
                 "entry %zu as the manifest makes it: HVS %.3f, spikes %.2f\n",
                 entryIndex, base.hvs, base.spike);
    double peerHvs = 0;
    for (size_t i = 0; i < flats.size(); ++i) {
      std::fprintf(stderr, "  ink %3d: HVS %.3f spikes %.2f mean ink %.3f",
                   kLevels[i], flats[i].hvs, flats[i].spike, flats[i].mean);
      if (i < peerFlats.size()) {
        std::fprintf(stderr, "   peer: HVS %.3f spikes %.2f mean ink %.3f",
                     peerFlats[i].hvs, peerFlats[i].spike, peerFlats[i].mean);
        peerHvs += peerFlats[i].hvs * peerFlats[i].hvs / std::size(kLevels);
      }
      std::fprintf(stderr, "\n");
    }
    if (!peerFlats.empty())
      std::fprintf(stderr, "peer: HVS %.3f\n", std::sqrt(peerHvs));
    if (measureOnly) {
      fs::remove_all(store);
      return 0;
    }
    const auto& list = std::get<ResourceListModel>(model.resources.at(e.list));
    const uint16_t matrixNumber =
        list.matrices[ResolutionClass(static_cast<int>(
                                          e.params.halftone_params.xResolution),
                                      static_cast<int>(e.params.halftone_params
                                                           .yResolution)) -
                      1];
    MatrixModel& matrix =
        std::get<MatrixModel>(model.resources.at(matrixNumber));
    // A matrix of halved ranks (halved = true) holds no value at or above
    // half its cells; its candidates are halved the same way.
    const bool halved =
        !matrix.values.empty() &&
        *std::max_element(matrix.values.begin(), matrix.values.end()) <
            matrix.values.size() / 2;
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
        o.aspect = static_cast<double>(e.params.halftone_params.xResolution) /
                   e.params.halftone_params.yResolution;
        matrix.values = GenerateBlueNoise(o);
        if (halved)
          for (uint16_t& v : matrix.values) v = static_cast<uint16_t>(v / 2);
        WriteStore(model, store);
        const Texture t = MeasureEntry(store, e, nullptr);
        std::fprintf(stderr, "sigma %.2f seed %u: HVS %.4f spikes %.2f%s\n",
                     sigma, seed, t.hvs, t.spike,
                     t.hvs < bestHvs ? "  (best so far)" : "");
        if (t.hvs < bestHvs) bestHvs = t.hvs, best = o;
      }
    fs::remove_all(store);
    std::printf(
        "[[matrix]]\nnumber = %u\nsize = [%u, %u]\nresolution = [%u, "
        "%u]\nsigma = %.2f\nseed = %u\n%s"
        "# HVS %.4f (manifest's: %.4f)\n",
        matrixNumber, best.width, best.height,
        e.params.halftone_params.xResolution,
        e.params.halftone_params.yResolution, best.sigma, best.seed,
        halved ? "halved = true\n" : "", bestHvs, base.hvs);
  } catch (const std::exception& ex) {
    std::fprintf(stderr, "screen_search: %s\n", ex.what());
    return 1;
  }
  return 0;
}
