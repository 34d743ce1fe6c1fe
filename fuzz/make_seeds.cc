// Writes the seed corpora of the fuzz targets: valid negotiations built
// with the resource format writers, laid out as the targets read their
// input. Usage: fuzz_make_seeds <directory>; writes <directory>/<target>/*.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"

namespace cmht::fuzz {
namespace {

using Bytes = std::vector<uint8_t>;

class SeedStore {
 public:
  // Starts from an empty directory, so that no stale seed stays behind.
  explicit SeedStore(std::filesystem::path root) : root_(std::move(root)) {
    std::filesystem::remove_all(root_);
  }
  // Makes the target's directory even when it gets no seed.
  void Open(const std::string& target) {
    std::filesystem::create_directories(root_ / target);
  }
  void Put(const std::string& target, const std::string& name,
           const Bytes& bytes) {
    const std::filesystem::path dir = root_ / target;
    std::filesystem::create_directories(dir);
    std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    ++written_;
  }
  int written() const { return written_; }

 private:
  std::filesystem::path root_;
  int written_ = 0;
};

// A monochrome job at 720 x 360 dpi with no adjustments and no options.
ColourKnobs PlainKnobs() {
  ColourKnobs k{};
  k.group = 1;
  k.xResolution = 720;
  k.yResolution = 360;
  k.halftoneMode = 2;
  k.lineWidth = 256;
  k.gamma = 150;
  k.flags = 1;
  return k;
}

Bytes Concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

void WriteSeeds(SeedStore& store) {
  const Bytes plain = ColourKnobBytes(PlainKnobs());
  const Bytes tail2 = {0, 0xFF};  // no extra call, no allocation failure
  BandPlanKnobs bands{};
  bands.head = 0;
  bands.bands[0] = {0, 64, 0, 0, 0, 0, 0};
  bands.bands[1] = {1, 64, 64, 1, 0, 0, 0};

  // Parameters alone: the instances are made and released unused.
  store.Open("fuzz_directory");
  store.Put("fuzz_colour_negotiation", "no_resources", Concat(plain, tail2));
  store.Put("fuzz_halftone", "no_resources",
            Concat(Concat(plain, BandKnobBytes(bands)), tail2));
}

}  // namespace
}  // namespace cmht::fuzz

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_make_seeds <directory>\n");
    return 2;
  }
  cmht::fuzz::SeedStore store(argv[1]);
  cmht::fuzz::WriteSeeds(store);
  std::printf("fuzz_make_seeds: %d seeds in %s\n", store.written(), argv[1]);
  return 0;
}
