/*
 * Turns a resource store on disk into the in-memory store and jobs that RunSampleJob takes.
 * ReadStore copies the resources, and ToolStoreJobs derives a job from each directory entry that
 * can be reached. Both should be given the same directory, since the jobs ask for resources by
 * number.
 */
#include "support/tool_store_jobs.h"

#include <stdexcept>
#include <string>

#include "decode/resource_parse.h"
#include "decode/store_check.h"
#include "store/entry_negotiation.h"
#include "store/resource_store.h"

namespace cmht::test {

Store ReadStore(const std::filesystem::path& directory) {
  const tools::ResourceStore store(directory);
  Store out;
  for (const uint32_t number : store.Numbers(nullptr)) {
    // A resource that cannot be read is left out, so a run that asks for it stops there.
    if (auto bytes = store.Read(number, nullptr)) out[number] = *bytes;
  }
  return out;
}

std::vector<SampleJob> ToolStoreJobs(const std::filesystem::path& directory) {
  const tools::ResourceStore store(directory);
  std::string error;
  // Resource 0 is the directory; without it there are no entries to work from, so the store's
  // message is thrown.
  const auto text = store.Read(0, &error);
  if (!text) throw std::runtime_error(error);
  const tools::DirectoryModel d = tools::ParseDirectory(*text);
  std::vector<SampleJob> jobs;
  for (size_t i = 0; i < d.entries.size(); ++i) {
    // Skipped entries make the job list shorter than the directory, so a job's position is not its
    // entry's index.
    if (!tools::WhyUnreachable(d, i).empty()) continue;
    const tools::EntryParams p = tools::ParamsForEntry(d, i, 256);
    const AdjustmentBlock& a = p.adjust;
    const PrintParams& q = p.colour_params;
    SampleJob job;
    job.name = "store_" + std::to_string(p.colour_resource);
    ColourKnobs& k = job.knobs;
    k = ColourKnobs{};
    k.tableKey = a.tableKey;
    k.classKey = a.classKey;
    k.colourMode = static_cast<uint8_t>(a.colourMode);
    k.group = static_cast<uint8_t>(q.group);
    k.subgroup = static_cast<int8_t>(q.subgroup);
    k.pixelFormat = static_cast<uint8_t>(q.pixelFormat);
    k.colourFlag = static_cast<uint8_t>(q.colourFlag);
    k.xResolution = static_cast<uint16_t>(q.xResolution);
    k.yResolution = static_cast<uint16_t>(q.yResolution);
    k.halftoneMode = static_cast<uint8_t>(q.halftoneMode);
    k.lineWidth = static_cast<uint16_t>(q.lineWidth);
    k.gamma = 150;
    k.flags = 1;  // no option list
    // The record goes after the three curves' 768 bytes, which stay zero here.
    job.optionData.assign(768, 0);
    const std::vector<uint8_t> record =
        tools::CalibrationRecordFor(store, p.colour_resource);
    if (!record.empty()) {
      k.flags = 0;
      k.optionCount = 1;
      k.optionPicks[0] = 3;  // calibration
      // The record without its end, which the caller adds.
      job.optionData.insert(job.optionData.end(), record.begin(),
                            record.end() - 2);
    }
    job.halftoneGroupOne = p.halftone_params.group != q.group;
    jobs.push_back(job);
  }
  return jobs;
}

}  // namespace cmht::test
