// What the halftone resource tests share: a store of resources by number,
// lookup-table records with a small hand-made colour table, and the
// caller's loop over HalftoneSetResource / HalftoneSetResourceEx.
#ifndef CMHT_TESTS_HALFTONE_RESOURCES_NEGOTIATION_FIXTURE_H
#define CMHT_TESTS_HALFTONE_RESOURCES_NEGOTIATION_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <vector>

#include "cmht/cmht.h"
#include "format/halftone_format.h"
#include "halftone/halftone_instance.h"

namespace cmht::test {

// Resource numbers of the store.
enum : uint32_t {
  kListNumber = 100,
  kGridNumber = 200,
  kMatrixClass1 = 301,  // classes 1 to 4: 301 to 304
  kDotRatioNumber = 400,
};

// A cube of N x N x N nodes of four channels at the given first-axis
// levels (used on all three axes): channels 0 to 2 are the node's three
// levels, channel 3 is 255 minus their mean, so the gray axis carries ink
// everywhere but at white.
struct ColourTable {
  std::vector<uint8_t> levels;
  std::vector<uint8_t> bytes;

  explicit ColourTable(std::vector<uint8_t> axisLevels)
      : levels(std::move(axisLevels)) {
    const size_t n = levels.size();
    bytes.resize(n * n * n * 4);
    for (size_t x = 0; x < n; ++x)
      for (size_t y = 0; y < n; ++y)
        for (size_t z = 0; z < n; ++z) {
          uint8_t* node = &bytes[((x * n + y) * n + z) * 4];
          node[0] = levels[x];
          node[1] = levels[y];
          node[2] = levels[z];
          node[3] = static_cast<uint8_t>(
              255 - (levels[x] + levels[y] + levels[z]) / 3);
        }
  }
  uint8_t* Node(size_t x, size_t y, size_t z) {
    const size_t n = levels.size();
    return &bytes[((x * n + y) * n + z) * 4];
  }
  // Makes lut describe this table. tableBlock only has to be non-null: the
  // halftone instance never releases it.
  void Attach(LutRecord& lut) {
    lut.channelCount = 4;
    for (int a = 0; a < 3; ++a) {
      lut.axisPoints[a] = static_cast<uint32_t>(levels.size());
      for (size_t k = 0; k < levels.size(); ++k) lut.axisGrid[a][k] = levels[k];
    }
    lut.table = bytes.data();
    lut.tableBlock = bytes.data();
  }
};

// A default five-level table: 0, 64, 128, 192, 255.
inline ColourTable FiveLevelTable() {
  return ColourTable({0, 64, 128, 192, 255});
}

// A gray ramp that falls from 5 at level 200 to 3 at level 201 (window 14).
inline void FillGrayRamp(uint8_t ramp[256]) {
  for (int i = 0; i < 256; ++i)
    ramp[i] = static_cast<uint8_t>(i <= 200 ? 255 - i * 250 / 200 : 3);
}

// One negotiation's inputs: parameters, record and the resource store.
struct Job {
  PrintParams print{};
  LutRecord lut{};
  std::vector<uint8_t> selection;
  ColourTable table = FiveLevelTable();
  std::map<uint32_t, std::vector<uint8_t>> store;

  // colourFlag 0: monochrome; kind 2 adds level pairs to the dot ratios.
  Job(uint32_t colourFlag, int kind, uint32_t xResolution = 720,
      uint32_t yResolution = 720) {
    print.group = 1;
    print.colourFlag = colourFlag;
    print.pixelFormat = colourFlag == 0 ? 0 : 2;
    print.xResolution = xResolution;
    print.yResolution = yResolution;
    print.halftoneMode = kind == 2 ? 2 : 18;
    print.lineWidth = 100;
    lut.halftoneResource = kListNumber;
    FillGrayRamp(lut.grayRamp);
    table.Attach(lut);
    format::SelectionType3Fields s;
    s.colourDotRatios = kDotRatioNumber;
    s.monoDotRatios = kDotRatioNumber;
    selection = format::SelectionType3(s);
    lut.selection = selection.data();
    const uint16_t words[] = {kGridNumber, kMatrixClass1, kMatrixClass1 + 1,
                              kMatrixClass1 + 2, kMatrixClass1 + 3};
    store[kListNumber] = format::ResourceList(words);
    const auto positions = format::EvenGridPositions();
    store[kGridNumber] = format::GridResource(positions);
    for (uint32_t c = 0; c < 4; ++c)
      store[kMatrixClass1 + c] = format::RampMatrix(8 + 8 * c, 4);
    if (kind == 2) {
      const format::LevelPairTable pairs = format::SampleLevelPairs();
      store[kDotRatioNumber] = format::HeadedDotRatios(
          format::LevelPairsHeader(), format::SampleDotRatios(), &pairs);
    } else {
      store[kDotRatioNumber] =
          format::HeadedDotRatios({}, format::SampleDotRatios());
    }
  }
  // Re-points the record at the selection block after it was replaced.
  void SetSelection(std::vector<uint8_t> block) {
    selection = std::move(block);
    lut.selection = selection.data();
  }
};

// A halftone instance made by HalftoneNew for a job and released at the end
// of the scope.
struct ScopedInstance {
  HalftoneInstance* ht = nullptr;
  uint32_t first = 0;
  explicit ScopedInstance(const Job& job) {
    EXPECT_EQ(HalftoneNew(&job.print, &job.lut, 0, &first, &ht), 0u);
  }
  ~ScopedInstance() {
    if (ht != nullptr) {
      EXPECT_EQ(HalftoneDelete(ht), 0u);
    }
  }
  ScopedInstance(const ScopedInstance&) = delete;
  ScopedInstance& operator=(const ScopedInstance&) = delete;
  HalftoneInstance* operator->() const { return ht; }
};

// How the loop hands in each resource.
enum class Entry { kPlain, kSized, kPlainAlias, kSizedAlias };

inline uint32_t SetResource(Entry entry, HalftoneInstance* ht,
                            const std::vector<uint8_t>& bytes, uint32_t* next) {
  switch (entry) {
    case Entry::kPlain:
      return HalftoneSetResource(ht, bytes.data(), next);
    case Entry::kSized:
      return HalftoneSetResourceEx(ht, bytes.data(), bytes.size(), next);
    case Entry::kPlainAlias:
      return A_HalftoneSetResource(ht, bytes.data(), next);
    case Entry::kSizedAlias:
      return A_HalftoneSetResourceEx(ht, bytes.data(), bytes.size(), next);
  }
  return 0xDEAD;
}

// The caller's loop. Returns the result of the last call; calls counts the
// calls made, next the last number reported.
struct Outcome {
  uint32_t result = 0;
  int calls = 0;
  uint32_t next = 0;
  std::vector<uint32_t> asked;  // numbers requested, in order
};

inline Outcome Negotiate(HalftoneInstance* ht, Job& job, Entry entry,
                         uint32_t first) {
  Outcome out;
  uint32_t number = first;
  while (out.calls < 10) {
    out.asked.push_back(number);
    const std::vector<uint8_t>& bytes = job.store.at(number);
    out.next = 0x12345678;
    out.result = SetResource(entry, ht, bytes, &out.next);
    ++out.calls;
    if (out.result != 0 || out.next == CMHT_NO_RESOURCE) break;
    number = out.next;
  }
  return out;
}

}  // namespace cmht::test

#endif
