// The PPD that makes a resource store a CUPS printer: its options are the
// store's directory entries (resolution, colour or gray, class as the media
// type, colour mode, halftone mode, group, media key) and quality presets
// for people (Draft, Normal, Photo, Best), each naming an entry that
// exists; *cupsFilter2 hands CUPS raster to rastertocmht. The filter reads
// the same file back (ReadPpdChoices) to learn what the job asked for.
#ifndef CMHT_TOOLS_PRINT_DRIVER_PPD_H
#define CMHT_TOOLS_PRINT_DRIVER_PPD_H

#include <string>
#include <vector>

#include "print/store_entries.h"

namespace cmht::print {

// A quality preset: its name and the entry it prints with.
struct QualityPreset {
  std::string name;  // "Draft", "Normal", "Photo" or "Best"
  StoreEntry entry;
};

// The presets of a directory, among its reachable colour entries of group 1
// and media 0: Normal is the first such entry, Draft the one of fewest dots
// per square inch, Best the one of most, Photo the one of most below Best.
// A preset that would name no entry other than a coarser or finer one
// already named is left out; Normal is always there when any entry is.
std::vector<QualityPreset> QualityPresets(const StoreDirectory& dir);

struct PpdSettings {
  std::string store;       // absolute path of the resource store
  std::string output_dir;  // the admin's folder for page files; empty:
                           // pages go down the CUPS stream
};

// The text of the PPD. Throws PrintError when the store has no readable
// directory or no entry that any options reach.
std::string MakePpd(const PpdSettings& settings);

// What a job asks for, from the PPD at path with the job's options marked
// on it: "cmht-store", "cmht-output", "cmht-class", "cmht-colour-mode",
// "cmht-halftone-mode", "cmht-group", "cmht-media" as (name, value) pairs,
// in the order they apply. The job's print-quality (3, 4, 5) picks the
// Draft, Normal or Best preset when the job names no cmhtQuality.
// Throws PrintError when the file is not a PPD.
std::vector<std::pair<std::string, std::string>> ReadPpdChoices(
    const std::string& path, const std::string& job_options);

}  // namespace cmht::print

#endif  // CMHT_TOOLS_PRINT_DRIVER_PPD_H
