// The sample jobs of a store the cmht tool built: one per entry of its
// colour directory that parameters can reach, run with the parameters the
// tools give that entry (ParamsForEntry) and the calibration record that
// `resources check` hands in with it. For the fuzz seeds of the library's
// targets, so that they start from what a driver of the sample printer
// hands in.
#ifndef CMHT_TESTS_SUPPORT_TOOL_STORE_JOBS_H
#define CMHT_TESTS_SUPPORT_TOOL_STORE_JOBS_H

#include <filesystem>
#include <vector>

#include "support/sample_jobs.h"

namespace cmht::test {

// Every resource of the store at directory, by number.
Store ReadStore(const std::filesystem::path& directory);

// The jobs of the store's reachable entries, named "store_<colour
// resource>", lines of 256 dots. Throws when the store has no directory
// that reads.
std::vector<SampleJob> ToolStoreJobs(const std::filesystem::path& directory);

}  // namespace cmht::test

#endif  // CMHT_TESTS_SUPPORT_TOOL_STORE_JOBS_H
