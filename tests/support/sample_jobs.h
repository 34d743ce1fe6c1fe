// Sample print jobs built with the resource format writers: one resource
// store (directory, colour resources, calibration resources, halftone
// resources) and a job per halftone engine, plus jobs with adjustments and
// with calibration. Used for the fuzz seeds, the thread test and the misuse
// table, and run end to end as a driver would: both negotiations, then a
// page of bands.
#ifndef CMHT_TESTS_SUPPORT_SAMPLE_JOBS_H
#define CMHT_TESTS_SUPPORT_SAMPLE_JOBS_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "support/colour_caller.h"

namespace cmht::test {

using Bytes = std::vector<uint8_t>;
using Store = std::map<uint32_t, Bytes>;

struct SampleJob {
  std::string name;
  ColourKnobs knobs;  // adjustments, print parameters and option picks
  Bytes optionData;   // as in a fuzz input: curves, then the record's body
  // Colour matching with the job's group, halftoning with group 1 (the
  // density entries of the tool's sample store).
  bool halftoneGroupOne = false;
};

// The resource store that every sample job draws from.
const Store& SampleStore();

// The jobs: monochrome and colour, one per engine, and a few with
// adjustments, gamma, curves and calibration.
const std::vector<SampleJob>& SampleJobs();

// What a job gave: every result code in order, the resources handed in
// (in the order asked), and the dots of the page, row after row (colour:
// the four planes of a row one after the other).
struct PageResult {
  std::vector<uint32_t> codes;
  std::vector<Bytes> colourResources;
  std::vector<Bytes> halftoneResources;
  Bytes dots;
  bool negotiated = false;  // both negotiations ended with result 0
};

inline constexpr uint32_t kPageRows = 8;

// Runs the job: CmNew, CmSetResourceEx (or CmSetResource when sized is
// false) with the resources the library asks for, HalftoneNew, the
// halftone resources, then kPageRows rows of the job's lineWidth, each in
// two bands. Releases everything.
PageResult RunSampleJob(const SampleJob& job, bool sized = true);
PageResult RunSampleJob(const SampleJob& job, const Store& store,
                        bool sized = true);

// The source value of a column of a row: a smooth photo-like field
// (component 0 to 2 for colour sources).
uint8_t SourceValue(uint32_t row, uint32_t column, int component);

}  // namespace cmht::test

#endif  // CMHT_TESTS_SUPPORT_SAMPLE_JOBS_H
