// Writes the seed corpora of the fuzz targets from the sample jobs (every
// resource made by the format writers), laid out as each target cuts its
// input, and from the cmht tool's sample printer store when its directory
// is given. Usage: fuzz_make_seeds <directory> [store]; writes
// <directory>/<target>/*.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "support/sample_jobs.h"
#include "support/tool_store_jobs.h"

namespace cmht::fuzz {

using test::Bytes;
using test::PageResult;
using test::ReadStore;
using test::RunSampleJob;
using test::SampleJob;
using test::SampleJobs;
using test::SampleStore;
using test::SourceValue;
using test::Store;
using test::ToolStoreJobs;
namespace {

// An input as the targets cut it: sections of resources, then parameters.
struct Seed {
  std::vector<std::vector<Bytes>> sections;
  Bytes params;

  Bytes Join() const {
    Bytes out;
    for (size_t s = 0; s < sections.size(); ++s) {
      if (s > 0) out.insert(out.end(), kSection, kSection + 4);
      for (size_t r = 0; r < sections[s].size(); ++r) {
        if (r > 0) out.insert(out.end(), kCut, kCut + 4);
        out.insert(out.end(), sections[s][r].begin(), sections[s][r].end());
      }
    }
    out.insert(out.end(), params.begin(), params.end());
    return out;
  }
};

class SeedStore {
 public:
  // Starts from an empty directory, so that no stale seed stays behind.
  explicit SeedStore(std::filesystem::path root) : root_(std::move(root)) {
    std::filesystem::remove_all(root_);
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

Bytes Concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Three bands: a row in two bands (the second starting inside a byte),
// then part of the next row.
Bytes BandsFor(const ColourKnobs& k) {
  BandPlanKnobs plan{};
  plan.head = 3;
  const uint16_t width = k.lineWidth;
  const uint16_t split = static_cast<uint16_t>(width * 3 / 7);
  plan.bands[0] = {0, split, 0, 0, 0, 0x55, 0};
  plan.bands[1] = {static_cast<uint8_t>(split % 4),
                   static_cast<uint16_t>(width - split),
                   split,
                   0,
                   3,
                   0xAA,
                   0};
  plan.bands[2] = {1, static_cast<uint16_t>(width / 2), 5, 1, 0, 0, 0};
  return BandKnobBytes(plan);
}

// Seeds of every target from one job; index is the job's place among the
// sample jobs (the dot-ratio target runs only those), or -1.
void WriteJobSeeds(SeedStore& store, const SampleJob& job,
                   const Store& resources, int index) {
  const Bytes tail = {1, 0xFF};  // a call after the end; no failed allocation
  {
    const PageResult page = RunSampleJob(job, resources);
    if (!page.negotiated) {
      // Still a seed, but a shallow one: say so.
      std::fprintf(stderr,
                   "fuzz_make_seeds: %s does not negotiate:", job.name.c_str());
      for (uint32_t code : page.codes) std::fprintf(stderr, " %x", code);
      std::fprintf(stderr, "\n");
    }
    const Bytes knobs = ColourKnobBytes(job.knobs);
    if (!page.colourResources.empty()) {
      store.Put("fuzz_directory", job.name,
                Concat(Concat(page.colourResources[0], knobs), tail));
    }
    Seed colour;
    colour.sections = {{job.optionData}, page.colourResources};
    colour.params = Concat(knobs, tail);
    store.Put("fuzz_colour_negotiation", job.name, colour.Join());

    Bytes pool;
    for (uint32_t i = 0; i < 1024; ++i)
      pool.push_back(SourceValue(i / 61, i, int(i % 3)));
    Seed halftone;
    halftone.sections = {
        {job.optionData}, page.colourResources, page.halftoneResources, {pool}};
    const uint8_t switches = job.halftoneGroupOne ? 7 : 3;
    halftone.params =
        Concat(Concat(knobs, BandsFor(job.knobs)), {switches, 0xFF});
    store.Put("fuzz_halftone", job.name, halftone.Join());

    if (page.colourResources.size() >= 2) {
      Seed resource;
      resource.sections = {{job.optionData}, {page.colourResources[1]}};
      resource.params = Concat(knobs, tail);
      store.Put("fuzz_colour_resource", job.name, resource.Join());
    }
    if (index >= 0 && page.colourResources.size() == 6) {
      // The record's body after "CW:", without its end; the chain's four
      // resources.
      Seed chain;
      chain.sections = {
          {Bytes(job.optionData.begin() + 768, job.optionData.end())},
          {page.colourResources.begin() + 2, page.colourResources.end()}};
      chain.params = {0, 1, 0xFF};
      store.Put("fuzz_calibration", job.name, chain.Join());
    }
    if (index >= 0 && !page.halftoneResources.empty()) {
      const Bytes params = {static_cast<uint8_t>(index), 1, 0xFF};
      store.Put(
          "fuzz_dot_ratios", job.name,
          Concat(Concat(page.halftoneResources.back(), BandsFor(job.knobs)),
                 params));
    }
  }
}

// Jobs whose line is 0xFFFFFFC0 dots long: 4 x (lineWidth + 64) wraps to 0
// in 32 bits; the error lines cannot be had, and the bands near the end of
// the line must be refused.
void WriteWideLineSeeds(SeedStore& store) {
  for (size_t index : {size_t{2}, size_t{6}}) {
    const SampleJob& job = SampleJobs()[index];
    const PageResult page = RunSampleJob(job);
    ColourKnobs k = job.knobs;
    k.flags |= 2;
    k.lineWidth = 63;
    BandPlanKnobs plan{};
    plan.head = 2;
    plan.bands[0] = {0x80, 16, 0xFF00, 0, 0, 0, 0};    // ends at 0xFFFFFF10
    plan.bands[1] = {0x81, 0x30, 0xFF90, 0, 0, 0, 0};  // ends at the line's end
    Seed halftone;
    halftone.sections = {
        {job.optionData}, page.colourResources, page.halftoneResources, {}};
    halftone.params =
        Concat(Concat(ColourKnobBytes(k), BandKnobBytes(plan)), {3, 0xFF});
    store.Put("fuzz_halftone", "wide_line_" + job.name, halftone.Join());
  }
}

void WriteSeeds(SeedStore& store, const char* toolStore) {
  WriteWideLineSeeds(store);
  for (size_t i = 0; i < SampleJobs().size(); ++i) {
    WriteJobSeeds(store, SampleJobs()[i], SampleStore(), static_cast<int>(i));
  }
  if (toolStore != nullptr) {
    const Store resources = ReadStore(toolStore);
    for (const SampleJob& job : ToolStoreJobs(toolStore)) {
      WriteJobSeeds(store, job, resources, -1);
    }
  }
}

}  // namespace
}  // namespace cmht::fuzz

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: fuzz_make_seeds <directory> [sample store]\n");
    return 2;
  }
  cmht::fuzz::SeedStore store(argv[1]);
  cmht::fuzz::WriteSeeds(store, argc == 3 ? argv[2] : nullptr);
  std::printf("fuzz_make_seeds: %d seeds in %s\n", store.written(), argv[1]);
  return 0;
}
