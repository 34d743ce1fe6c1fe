/*
 * Works out what each resource is by following references from resource 0 and noting the kind
 * under which each number is first named. Colour resources, resource lists and directories are
 * parsed because they name further resources; the others are only classified. Absent and
 * unreadable resources are collected as text, and the walk goes on with the next reference, except
 * that without a usable colour directory it ends at once.
 */
#include "decode/store_map.h"

#include <set>

#include "decode/resource_parse.h"

namespace cmht::tools {

const char* KindName(ResourceKind kind) {
  switch (kind) {
    case ResourceKind::kColourDirectory:
      return "colour directory";
    case ResourceKind::kColourResource:
      return "colour resource";
    case ResourceKind::kResourceList:
      return "halftone resource list";
    case ResourceKind::kGrid:
      return "grid resource";
    case ResourceKind::kMatrix:
      return "threshold matrix";
    case ResourceKind::kDotRatios:
      return "dot-ratio resource";
    case ResourceKind::kChannelMap:
      return "channel map";
    case ResourceKind::kReference:
      return "reference resource";
    case ResourceKind::kCalibrationDirectory:
      return "calibration directory";
    case ResourceKind::kCurves:
      return "calibration curves";
  }
  // Reached only by a value outside the enum. The switch has no default, so a compiler can warn
  // when a new kind lacks a name.
  return "resource";
}

StoreMap MapStore(const ResourceStore& store) {
  StoreMap map;
  std::set<uint32_t> present;
  for (const uint32_t n : store.Numbers(nullptr)) present.insert(n);
  bool firstColour = true;

  // Records a reference; returns the bytes when the resource is there and
  // has not been classified yet.
  auto visit =
      [&](uint32_t number, ResourceKind kind,
          const std::string& by) -> std::optional<std::vector<uint8_t>> {
    // A missing number is not entered in kinds, so each reference to it adds its own line saying
    // who names it.
    if (!present.count(number)) {
      map.missing.push_back("resource " + std::to_string(number) + " (" +
                            KindName(kind) + ", named by " + by +
                            ") is missing");
      return std::nullopt;
    }
    // The first reference fixes the kind. Returning nothing for later ones keeps a shared resource
    // from being parsed, and reported as malformed, more than once.
    if (map.kinds.count(number)) return std::nullopt;
    map.kinds[number] = kind;
    return store.Read(number, nullptr);
  };
  auto bad = [&](uint32_t number, ResourceKind kind, const DecodeError& e) {
    map.malformed.push_back("resource " + std::to_string(number) + " (" +
                            KindName(kind) + "): " + e.what());
  };

  const std::optional<std::vector<uint8_t>> dirBytes =
      visit(0, ResourceKind::kColourDirectory, "the library (always first)");
  if (!dirBytes) return map;
  DirectoryModel directory;
  try {
    directory = ParseDirectory(*dirBytes);
  } catch (const DecodeError& e) {
    bad(0, ResourceKind::kColourDirectory, e);
    return map;
  }
  std::set<uint32_t> bases;
  for (const DirectoryEntryModel& e : directory.entries) {
    const std::string by = "directory entry " + std::to_string(e.resource);
    // Resource 2345 gives base 2000. The set holds each thousand once, however many entries fall
    // in it.
    bases.insert(e.resource / 1000 * 1000);
    if (auto b = visit(e.resource, ResourceKind::kColourResource,
                       "the colour directory")) {
      try {
        const ColourResourceModel c = ParseColourResource(*b);
        // Taken from the first colour resource that parses, in directory order. A malformed one
        // throws before this line, so the next can still supply the count; with none, the default
        // stays.
        if (firstColour) map.channels = c.channelCount, firstColour = false;
        if (c.selection) {
          const SelectionModel& s = *c.selection;
          const std::string sb =
              "the selection block of " + std::to_string(e.resource);
          // Type 1 names a single dot-ratio resource; any other type names one for colour and one
          // for mono. The casts look a negative field up as its unsigned 16-bit number, so -1
          // means 65535.
          if (s.type == 1) {
            visit(s.dotRatios, ResourceKind::kDotRatios, sb);
          } else {
            visit(static_cast<uint16_t>(s.colourDotRatios),
                  ResourceKind::kDotRatios, sb);
            visit(static_cast<uint16_t>(s.monoDotRatios),
                  ResourceKind::kDotRatios, sb);
          }
        }
      } catch (const DecodeError& err) {
        bad(e.resource, ResourceKind::kColourResource, err);
      }
    }
    // Zero means that the entry has no resource list. Inside a list, zero stands for no grid and
    // 0xFFFF for an unused matrix place; none of these count as missing.
    if (e.halftone == 0) continue;
    if (auto b = visit(e.halftone, ResourceKind::kResourceList, by)) {
      try {
        const ResourceListModel list = ParseResourceList(*b);
        const std::string lb = "resource list " + std::to_string(e.halftone);
        if (list.grid != 0) visit(list.grid, ResourceKind::kGrid, lb);
        for (const uint16_t m : list.matrices)
          if (m != 0xFFFF) visit(m, ResourceKind::kMatrix, lb);
      } catch (const DecodeError& err) {
        bad(e.halftone, ResourceKind::kResourceList, err);
      }
    }
  }
  // The calibration chain, when the store carries it.
  if (present.count(980) || present.count(990)) {
    visit(980, ResourceKind::kChannelMap, "the calibration chain");
    visit(990, ResourceKind::kReference, "the calibration chain");
    for (const uint32_t base : bases) {
      const uint32_t number = base + 900;
      // A thousand may do without a calibration directory, so its absence is not a problem.
      if (!present.count(number)) continue;
      if (auto b = visit(number, ResourceKind::kCalibrationDirectory,
                         "the calibration chain")) {
        try {
          // The calibration directory has the colour directory's layout, so the same parser reads
          // it; only the resource numbers are used.
          for (const auto& e : ParseDirectory(*b).entries)
            visit(e.resource, ResourceKind::kCurves,
                  "calibration directory " + std::to_string(number));
        } catch (const DecodeError& err) {
          bad(number, ResourceKind::kCalibrationDirectory, err);
        }
      }
    }
  }
  return map;
}

}  // namespace cmht::tools
