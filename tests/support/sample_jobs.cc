/*
 * Builds a resource store in memory and a list of jobs from one table of shapes, then runs a job
 * through colour matching, halftoning and a small page. Row j of kShapes yields a directory entry,
 * a colour resource and a set of knobs, tied together by the table key j + 1, so the builders must
 * go on using the same index. During a run the library names the next resource it wants, and the
 * runner looks it up in the store until none is wanted. The colour instance supplies the table
 * that the halftone instance is created with, so it is released last.
 */
#include "support/sample_jobs.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>

#include "format/calibration_format.h"
#include "format/colour_format.h"
#include "format/halftone_format.h"

namespace cmht::test {
namespace {

// Numbers in the store.
enum : uint32_t {
  kDirectory = 0,
  kColourBase = 1001,  // colour resource of job j: 1001 + j
  kListA = 100,        // matrices 300 to 303
  kListB = 101,        // matrices 310 to 313
  kGrid = 200,
  kRatiosHeaded = 400,
  kRatiosPairs = 401,  // with level pairs: monochrome kind 2
  kRatiosBare = 402,
  kChannelMap = 980,
  kReference = 990,
  kCalibrationDirectory = 1900,  // resource base 1000 + 900
  kCurves = 1950,
};

// One row feeds three places that must agree: the directory entry, the selection fields of the
// colour resource, and the knobs the job is run with.
struct JobShape {
  const char* name;
  bool colour;
  uint8_t halftoneMode;
  uint16_t x, y;
  // Store number of the matrix list, kListA or kListB, that the job's directory entry names.
  uint32_t list;
  // Store numbers of the dot ratios. A row sets the one for its kind of job and leaves the other
  // 0.
  uint16_t colourRatios, monoRatios;
  int16_t curveChoice;
  // Source pixels per dot: 0 is one pixel a dot, 1 stretches a pixel over two dots, and -1 gives a
  // monochrome dot two source values.
  int8_t pixelRepeat;
  int gridPoints;
  bool adjusted;    // adjustments, gamma and curves
  bool calibrated;  // a calibration record in the options
};

// One job per engine, then adjustments, averaging and calibration.
constexpr JobShape kShapes[] = {
    {"mono_jitter_180", false, 18, 180, 180, kListA, 0, kRatiosHeaded, 0, 0, 9,
     false, false},
    {"mono_jitter_tall", false, 2, 360, 720, kListA, 0, kRatiosBare, 0, 1, 17,
     false, false},
    {"mono_tone_double", false, 2, 720, 360, kListA, 0, kRatiosPairs, 0, 0, 9,
     false, false},
    {"mono_tone_quad", false, 2, 1440, 360, kListB, 0, kRatiosPairs, 1, 0, 17,
     false, false},
    {"mono_binary_double", false, 0, 720, 360, kListA, 0, kRatiosPairs, 0, 0, 9,
     false, false},
    {"mono_binary", false, 0, 360, 360, kListB, 0, kRatiosPairs, 0, 0, 9, false,
     false},
    {"colour_square", true, 2, 720, 720, kListA, kRatiosHeaded, 0, 0, 0, 9,
     false, false},
    {"colour_180", true, 18, 180, 180, kListA, kRatiosBare, 0, 0, 0, 17, false,
     false},
    {"colour_double", true, 2, 1440, 720, kListB, kRatiosHeaded, 0, 1, 0, 9,
     false, false},
    {"colour_adjusted", true, 2, 360, 360, kListA, kRatiosHeaded, 0, 0, 1, 9,
     true, false},
    {"mono_jitter_averaged", false, 2, 720, 720, kListB, 0, kRatiosHeaded, 0,
     -1, 9, true, false},
    {"colour_calibrated", true, 2, 720, 720, kListB, kRatiosBare, 0, 0, 0, 9,
     false, true},
};
constexpr int kJobCount = sizeof kShapes / sizeof kShapes[0];

// The width grows with the job, from 200 dots for job 0 to 332 for job 11, so the bands end at
// different places.
uint32_t LineWidth(int job) { return 200 + 12 * static_cast<uint32_t>(job); }

// A permutation of the cells (odd multiplier modulo a power of two), so
// every threshold from 0 to cells - 1 appears once.
Bytes PermutationMatrix(uint32_t width, uint32_t height) {
  // Works for power-of-two cell counts up to 65536, where the largest threshold still fits 16
  // bits. With 8 x 8 cells, cells 0 and 1 get 47 and 38.
  const uint32_t cells = width * height;
  std::vector<uint16_t> values(cells);
  for (uint32_t i = 0; i < cells; ++i) {
    values[i] = static_cast<uint16_t>((i * 40503u + 7919u) % cells);
  }
  return format::ThresholdMatrix(width, height, values);
}

// A four-channel table: cyan, magenta and yellow the complements of red,
// green and blue with a little cross-talk, black the shared part.
Bytes ColourResourceFor(int job) {
  const JobShape& s = kShapes[job];
  format::ColourResource r;
  r.outputKind = 1;
  r.channelCount = 4;
  r.densityLow = 100;
  r.densityHigh = static_cast<int16_t>(100 + 5 * job);
  for (int a = 0; a < 3; ++a) r.axisGrid[a] = format::UniformGrid(s.gridPoints);
  const std::vector<uint8_t> levels = r.axisGrid[0];
  const size_t n = levels.size();
  r.table = format::MakeTable(r, [&](size_t p, size_t ch) {
    // The position p counts blue fastest and red slowest. With n = 9, p = 100 is red step 1, green
    // step 2 and blue step 1, since 81 + 18 + 1 = 100.
    const int red = levels[p / (n * n)];
    const int green = levels[p / n % n];
    const int blue = levels[p % n];
    const int c = 255 - red, m = 255 - green, y = 255 - blue;
    // Black is the smallest of the three inks, so the weighted means below are at least k and stay
    // non-negative after k / 2 is taken off. Full black gives 255 - 127 = 128 for each colour ink
    // and 255 for black.
    const int k = std::min({c, m, y});
    switch (ch) {
      case 0:
        return (c * 7 + m) / 8 - k / 2;
      case 1:
        return (m * 7 + y) / 8 - k / 2;
      case 2:
        return (y * 7 + c) / 8 - k / 2;
      default:
        return k;
    }
  });
  // One gray value per grid step, from 255 at level 0 down to 0 at level 255.
  for (size_t i = 0; i < n; ++i) {
    r.grayValues.push_back(static_cast<uint8_t>(255 - levels[i]));
  }
  format::SelectionType3Fields sel;
  sel.colourDotRatios = static_cast<int16_t>(s.colourRatios);
  sel.colourCurveChoice = s.curveChoice;
  sel.monoDotRatios = static_cast<int16_t>(s.monoRatios);
  sel.monoCurveChoice = s.curveChoice;
  r.selection = format::SelectionType3(sel);
  return format::WriteColourResource(r);
}

// Both directories start from the same name lists. The knobs pick names by position, so key 1
// means G1, B or M1, and reordering a list would send the jobs to other entries.
format::ColourDirectory BaseDirectory() {
  format::ColourDirectory d;
  d.version = 301;
  d.groups = {"G0", "G1", "G2"};
  d.classes = {"A", "B"};
  d.modes = {"M0", "M1", "M2", "M3", "M4"};
  d.closing = "M1";  // the mode key of pixelFormat 0 jobs
  return d;
}

// Writes two directories with an entry per job, then the resources those entries lead to. A number
// added to a list here also needs its resource in the store, or the negotiation stops when it is
// asked for.
Store BuildStore() {
  Store store;
  format::ColourDirectory directory = BaseDirectory();
  format::ColourDirectory calibration = BaseDirectory();
  for (int j = 0; j < kJobCount; ++j) {
    const JobShape& s = kShapes[j];
    // The key j + 1 is the tableKey that BuildJobs gives the same job; resolutions and halftone
    // mode must match its knobs too.
    directory.entries.push_back({static_cast<int32_t>(kColourBase + j),
                                 static_cast<int32_t>(s.list), "G1", "B", s.x,
                                 s.y, "M1", j + 1, s.halftoneMode});
    // The calibration directory is read with mode key 0.
    calibration.entries.push_back({static_cast<int32_t>(kCurves), 0, "G1", "B",
                                   s.x, s.y, "M0", j + 1, s.halftoneMode});
    store[kColourBase + j] = ColourResourceFor(j);
  }
  const std::string text = format::WriteColourDirectory(directory);
  store[kDirectory] = Bytes(text.begin(), text.end());
  const std::string calText = format::WriteColourDirectory(calibration);
  store[kCalibrationDirectory] = Bytes(calText.begin(), calText.end());

  // The first record's 7 is also the number the calibration record in BuildJobs is made with.
  const format::ChannelMapRecord maps[] = {{7, {0, 1, 2, 3}},
                                           {9, {3, 2, 1, 0}}};
  store[kChannelMap] = format::ChannelMapResource(maps);
  const uint8_t reference[] = {50, 50, 50, 50};
  store[kReference] = format::ReferenceValues(reference);
  // Row r shifts the identity by 3 * (r - 10): row 0 lowers values by 30, row 10 leaves them
  // alone, and row 36 raises them by 78, clamped to 0 to 255.
  std::vector<format::CurveRow> rows(37);
  for (size_t r = 0; r < rows.size(); ++r) {
    for (int v = 0; v < 256; ++v) {
      rows[r][v] = static_cast<uint8_t>(
          std::clamp(v + (static_cast<int>(r) - 10) * 3, 0, 255));
    }
  }
  store[kCurves] = format::CurveResource(rows);

  // A list holds the grid's number first, then four matrix numbers.
  const uint16_t listA[] = {kGrid, 300, 301, 302, 303};
  const uint16_t listB[] = {kGrid, 310, 311, 312, 313};
  store[kListA] = format::ResourceList(listA);
  store[kListB] = format::ResourceList(listB);
  store[kGrid] = format::GridResource(format::EvenGridPositions());
  // The sizes differ in shape as well as in area, and each side is a power of two, as
  // PermutationMatrix needs.
  store[300] = PermutationMatrix(16, 16);
  store[301] = PermutationMatrix(32, 16);
  store[302] = PermutationMatrix(64, 32);
  store[303] = PermutationMatrix(16, 32);
  store[310] = PermutationMatrix(256, 256);
  store[311] = PermutationMatrix(128, 64);
  store[312] = PermutationMatrix(8, 8);
  store[313] = PermutationMatrix(64, 64);
  // The same sample ratios are stored in three forms: with a header, with a header and level
  // pairs, and bare.
  store[kRatiosHeaded] = format::HeadedDotRatios({}, format::SampleDotRatios());
  const format::LevelPairTable pairs = format::SampleLevelPairs();
  store[kRatiosPairs] = format::HeadedDotRatios(
      format::LevelPairsHeader(), format::SampleDotRatios(), &pairs);
  store[kRatiosBare] = format::BareDotRatios(format::SampleDotRatios());
  return store;
}

// Turns the shapes into knobs and option data in table order, so job j asks for the directory
// entry that BuildStore wrote for row j.
std::vector<SampleJob> BuildJobs() {
  std::vector<SampleJob> jobs;
  for (int j = 0; j < kJobCount; ++j) {
    const JobShape& s = kShapes[j];
    SampleJob job;
    job.name = s.name;
    ColourKnobs& k = job.knobs;
    k = ColourKnobs{};
    k.tableKey = static_cast<uint32_t>(j + 1);
    k.classKey = 1;
    k.colourMode = 1;
    k.group = 1;
    k.pixelFormat = s.colour ? 2 : 0;
    k.colourFlag = s.colour ? 1 : 0;
    k.xResolution = s.x;
    k.yResolution = s.y;
    k.halftoneMode = s.halftoneMode;
    k.pixelRepeat = s.pixelRepeat;
    k.lineWidth = static_cast<uint16_t>(LineWidth(j));
    k.gamma = 150;
    // Room for three curves of 256 bytes. It is kept even when no curves are picked, because a
    // calibration record is appended after these 768 bytes.
    job.optionData.assign(768, 0);
    if (s.adjusted) {
      k.brightness = 12;
      k.contrast = -8;
      k.saturation = 20;
      k.redOffset = 3;
      k.blueOffset = -4;
      k.gamma = 180;
      k.optionCount = 2;
      k.optionPicks[0] = 1;  // gamma
      k.optionPicks[1] = 2;  // curves
      for (int c = 0; c < 3; ++c) {
        for (int v = 0; v < 256; ++v) {
          // Lifts the middle and keeps both ends: for c = 2, 128 becomes 128 + 128 * 127 * 3 /
          // 2048 = 151, while 0 and 255 stay put. The result cannot pass 255.
          job.optionData[c * 256 + v] =
              static_cast<uint8_t>(v + v * (255 - v) * (c + 1) / 2048);
        }
      }
    }
    if (s.calibrated) {
      k.optionCount = 1;
      k.optionPicks[0] = 3;  // calibration
      const uint8_t inks[] = {56, 48, 50, 61};
      const Bytes record = format::CalibrationRecord(7, inks);
      // The body after "CW:"; the fuzz caller adds the prefix and the end.
      job.optionData.insert(job.optionData.end(), record.begin(),
                            record.end() - 2);
    }
    // Must follow both blocks above, which set optionCount for adjusted and calibrated jobs.
    if (k.optionCount == 0) k.flags = 1;  // no option list at all
    jobs.push_back(job);
  }
  return jobs;
}

}  // namespace

// Built on the first call and kept until the program ends. The language makes this initialisation
// happen once even when several threads call together, and the reference stays valid.
const Store& SampleStore() {
  static const Store store = BuildStore();
  return store;
}

const std::vector<SampleJob>& SampleJobs() {
  static const std::vector<SampleJob> jobs = BuildJobs();
  return jobs;
}

// Depends on nothing but its arguments, so a dot gets the same value whichever band asks for it.
// Row 1, column 2, component 0 gives 6 + 5 + 6 = 17.
uint8_t SourceValue(uint32_t row, uint32_t column, int component) {
  // Two slow gradients and a gentle ripple, different per component.
  const uint32_t c = static_cast<uint32_t>(component);
  const uint32_t v =
      column * (3 + c) + row * (5 + 2 * c) + ((column * row + 17 * c) % 23) * 3;
  return static_cast<uint8_t>(v % 256);
}

PageResult RunSampleJob(const SampleJob& job, bool sized) {
  return RunSampleJob(job, SampleStore(), sized);
}

// Result codes are appended in call order, and a failed step ends its negotiation. The instances
// are still released on that path, and negotiated stays false.
PageResult RunSampleJob(const SampleJob& job, const Store& store, bool sized) {
  PageResult page;
  ColourCaller caller;
  MakeColourCaller(job.knobs, job.optionData, caller);
  // A copy, because the group may be changed further down before the halftone instance is made.
  PrintParams print = caller.print;

  // A number that is not in the store gives null, which ends a negotiation without adding a code.
  auto resource = [&](uint32_t number) -> const Bytes* {
    const auto it = store.find(number);
    return it == store.end() ? nullptr : &it->second;
  };

  CmInstance* cm = nullptr;
  uint32_t next = 0;
  page.codes.push_back(CmNew(&caller.adjust, &print, 0, &next, &cm));
  bool colourDone = false;
  // The limit of eight calls ends a negotiation that keeps asking for resources.
  for (int call = 0; call < 8 && cm != nullptr; ++call) {
    const Bytes* r = resource(next);
    if (r == nullptr) break;
    page.colourResources.push_back(*r);
    const uint32_t code = sized
                              ? CmSetResourceEx(cm, r->data(), r->size(), &next)
                              : CmSetResource(cm, r->data(), &next);
    page.codes.push_back(code);
    if (code != ResultOk) break;
    if (next == CMHT_NO_RESOURCE) {
      colourDone = true;
      break;
    }
  }
  // Without a finished colour negotiation no halftone instance is made, so the page keeps its
  // codes and resources but has no dots.
  if (!colourDone) {
    page.codes.push_back(CmDelete(cm));
    return page;
  }

  // Has to come after the colour negotiation, which uses the job's own group, and before
  // HalftoneNew.
  if (job.halftoneGroupOne) print.group = 1;
  HalftoneInstance* ht = nullptr;
  // The table comes from cm, so cm is kept until the halftone instance is gone.
  const uint32_t created = HalftoneNew(&print, CmGetLut(cm), 0, &next, &ht);
  page.codes.push_back(created);
  bool halftoneDone = false;
  for (int call = 0; call < 8 && created == ResultOk; ++call) {
    const Bytes* r = resource(next);
    if (r == nullptr) break;
    page.halftoneResources.push_back(*r);
    const uint32_t code =
        sized ? HalftoneSetResourceEx(ht, r->data(), r->size(), &next)
              : HalftoneSetResource(ht, r->data(), &next);
    page.codes.push_back(code);
    if (code != ResultOk) break;
    if (next == CMHT_NO_RESOURCE) {
      halftoneDone = true;
      break;
    }
  }
  page.negotiated = halftoneDone;

  if (halftoneDone) {
    const bool colour = print.colourFlag != 0;
    const bool twoBit = print.halftoneMode == 18 || print.halftoneMode == 2;
    const uint32_t bits = twoBit ? 2 : 1;
    const uint32_t width = print.lineWidth;
    // Rounds up to whole bytes: 260 dots at one bit take 33 bytes.
    const size_t rowBytes = (width * bits + 7) / 8;
    const int planes = colour ? 4 : 1;
    // The second band starts inside a byte, so the first leaves a partial
    // byte behind and the second keeps the dots ahead of its firstDot.
    const uint32_t split = width * 3 / 7;
    const int32_t repeat = print.pixelRepeat;
    for (uint32_t row = 0; row < kPageRows; ++row) {
      // One zeroed buffer serves both bands, with the planes rowBytes apart. A fresh buffer per
      // band would lose the dots the first band left in a shared byte.
      Bytes rowDots(rowBytes * planes, 0);
      const uint32_t starts[2] = {0, split};
      const uint32_t counts[2] = {split, width - split};
      for (int b = 0; b < 2; ++b) {
        const uint32_t start = starts[b], count = counts[b];
        Bytes source;
        // Two neighbouring values per dot, v and v + 3, so there is something to average; v + 3
        // wraps past 255.
        if (repeat == -1 && !colour) {
          for (uint32_t d = 0; d < count; ++d) {
            const uint8_t v = SourceValue(row, start + d, 0);
            source.push_back(v);
            source.push_back(static_cast<uint8_t>(v + 3));
          }
        } else {
          // With a repeat of 1, a band of 90 dots needs 45 pixels; an odd count rounds up. Colour
          // sources with a negative repeat use a step of 1.
          const uint32_t step = repeat >= 0 ? uint32_t(repeat) + 1 : 1;
          for (uint32_t d = 0; d < count; d += step) {
            for (int c = 0; c < (colour ? 3 : 1); ++c) {
              source.push_back(SourceValue(row, start + d, c));
            }
            // Pads a colour pixel to four bytes.
            if (colour) source.push_back(0);
          }
        }
        // A band without dots would leave the vector empty, and data() may then be null.
        if (source.empty()) source.push_back(0);
        // For job 0, 200 dots split at 85. At two bits a dot the second band starts at bit 170,
        // which is byte 21 and dot 1 within it.
        const uint32_t bit = start * bits;
        page.codes.push_back(
            Halftone(ht, source.data(), rowDots.data() + bit / 8, rowBytes,
                     (bit % 8) / bits, count, start, 0, row, 0, 0));
      }
      page.dots.insert(page.dots.end(), rowDots.begin(), rowDots.end());
    }
  }
  // ht can exist although its negotiation failed, so the test is on the pointer and not on
  // halftoneDone.
  if (ht != nullptr) page.codes.push_back(HalftoneDelete(ht));
  page.codes.push_back(CmDelete(cm));
  return page;
}

}  // namespace cmht::test
