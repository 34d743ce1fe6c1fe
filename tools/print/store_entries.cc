#include "print/store_entries.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <tuple>

#include "decode/resource_parse.h"
#include "print/print_job.h"
#include "store/entry_negotiation.h"
#include "store/library_rules.h"
#include "store/mono_engine.h"
#include "store/printer_info.h"
#include "store/resource_store.h"

namespace cmht::print {

StoreDirectory ReadStoreEntries(const std::string& store, std::string* error) {
  const tools::ResourceStore s(store);
  const auto bytes = s.Read(0, error);
  if (!bytes) return {};
  tools::DirectoryModel d;
  try {
    d = tools::ParseDirectory(*bytes);
  } catch (const tools::DecodeError& e) {
    if (error) *error = store + ": colour directory: " + e.what();
    return {};
  }
  // The parameters and the reachability of each entry are the rule every
  // tool uses (store/entry_negotiation.h).
  StoreDirectory dir;
  dir.default_class = static_cast<uint32_t>(d.classBase);
  dir.heading = d.heading;
  for (size_t i = 0; i < d.entries.size(); ++i) {
    const tools::DirectoryEntryModel& m = d.entries[i];
    const tools::EntryParams p = tools::ParamsForEntry(d, i, 0);
    StoreEntry e;
    e.line = i + 1;
    e.resource = m.resource;
    e.halftone_resource = m.halftone;
    e.group = m.group;
    e.class_name = m.classKey;
    e.mode = m.mode;
    e.group_key = p.colour_params.group;
    e.class_key = p.adjust.classKey;
    e.media = m.tableKey;
    e.x_resolution = m.xResolution;
    e.y_resolution = m.yResolution;
    e.halftone_mode = m.halftoneMode;
    e.halftone_mode_counts = d.version >= 300;
    e.mono = !p.colour;
    e.colour_mode = p.adjust.colourMode;
    e.why_not = tools::WhyUnreachable(d, i);
    e.reachable = e.why_not.empty();
    dir.entries.push_back(e);
  }
  return dir;
}

namespace {

// The mode key colour matching compares for the options: see the colour
// modes above; correction mode 1 gives 4, correction mode 4 gives 0.
uint32_t ColourModeKey(const PrintOptions& o) {
  if (o.correction_mode == 1) return 4;
  if (o.correction_mode == 4) return 0;
  return o.colour_mode == 2 ? 4 : o.colour_mode & 0xFFFF;
}

// How many of the keys other than resolution differ.
int KeysDiffering(const StoreEntry& e, const PrintOptions& o) {
  int n = 0;
  if (e.mono != !o.colour) ++n;
  if (o.colour && !e.mono &&
      (e.colour_mode == 2 ? 4 : e.colour_mode) != ColourModeKey(o))
    ++n;
  if (e.class_key != o.class_key) ++n;
  if (e.group_key != o.group) ++n;
  if (e.media != o.table_key) ++n;
  if (e.halftone_mode_counts && e.halftone_mode != o.halftone_mode) ++n;
  return n;
}

}  // namespace

bool EntryFits(const StoreEntry& e, const PrintOptions& o, bool resolution,
               bool halftone_mode) {
  if (!e.reachable || e.mono != !o.colour) return false;
  if (o.colour &&
      (e.colour_mode == 2 ? 4u : e.colour_mode) != ColourModeKey(o)) {
    return false;
  }
  if (e.class_key != o.class_key || e.group_key != o.group ||
      e.media != o.table_key) {
    return false;
  }
  if (resolution &&
      (e.x_resolution != o.x_resolution || e.y_resolution != o.y_resolution)) {
    return false;
  }
  return !halftone_mode || !e.halftone_mode_counts ||
         e.halftone_mode == o.halftone_mode;
}

std::string SelectingOptions(const StoreEntry& e, uint32_t default_class) {
  std::string s = e.mono ? "--mono " : "";
  s += "-r " + std::to_string(e.x_resolution) + "x" +
       std::to_string(e.y_resolution);
  if (e.halftone_mode_counts) {
    s += " --halftone-mode " + std::to_string(e.halftone_mode);
  }
  if (e.class_key != default_class) s += " --class " + e.class_name;
  if (!e.mono && e.colour_mode) {
    s += " --colour-mode " + std::to_string(e.colour_mode);
  }
  if (e.group_key != 1) s += " --group " + e.group;
  if (e.media) s += " --media " + std::to_string(e.media);
  return s;
}

std::vector<StoreEntry> NearestEntries(const std::vector<StoreEntry>& entries,
                                       const PrintOptions& o, size_t n) {
  std::vector<StoreEntry> out;
  for (const StoreEntry& e : entries) {
    if (e.reachable) out.push_back(e);
  }
  auto distance = [&o](const StoreEntry& e) {
    const double dx = std::abs(double(e.x_resolution) - o.x_resolution);
    const double dy = std::abs(double(e.y_resolution) - o.y_resolution);
    // Entries at the asked resolution come first.
    return std::make_tuple(dx + dy > 0, KeysDiffering(e, o), dx + dy);
  };
  std::stable_sort(out.begin(), out.end(),
                   [&](const StoreEntry& a, const StoreEntry& b) {
                     return distance(a) < distance(b);
                   });
  if (out.size() > n) out.resize(n);
  return out;
}

void PickDefaultEntry(PrintOptions& o, bool resolution, bool halftone_mode) {
  if (!resolution && !halftone_mode) return;
  const StoreDirectory dir = ReadStoreEntries(o.store, nullptr);
  const StoreEntry* pick = nullptr;
  for (const StoreEntry& e : dir.entries) {
    if (EntryFits(e, o, !resolution, !halftone_mode)) {
      pick = &e;
      break;
    }
  }
  if (!pick && resolution) {
    for (const StoreEntry& e : dir.entries) {
      if (e.reachable && e.mono == !o.colour) {
        o.x_resolution = e.x_resolution;
        o.y_resolution = e.y_resolution;
        return;
      }
    }
  }
  if (!pick) return;
  if (resolution) {
    o.x_resolution = pick->x_resolution;
    o.y_resolution = pick->y_resolution;
  }
  if (halftone_mode && pick->halftone_mode_counts) {
    o.halftone_mode = pick->halftone_mode;
  }
}

std::string HalftoneModeText(uint32_t mode, bool mono) {
  if (mode == 2) return "3 drop sizes";
  if (mode == 18) return "draft, 3 drop sizes";
  return mono ? "1 bit, one drop" : "none for colour";
}

namespace {

// The engine that halftones entry e of store: its parameters negotiated
// as a print would, the monochrome engines told apart by whether the
// dot-ratio resource handed in last carries level pairs. "-" when the
// entry does not negotiate.
std::string EntryEngine(const tools::ResourceStore& store,
                        const tools::DirectoryModel& d, size_t index) {
  const tools::EntryParams p = tools::ParamsForEntry(d, index, 64);
  const tools::NegotiatedEntry n = tools::NegotiateEntry(store, p);
  if (!n.ok()) return "-";
  const PrintParams& h = p.halftone_params;
  if (p.colour)
    return tools::ColourEngineFor(h.halftoneMode, h.xResolution, h.yResolution);
  bool level_pairs = false;
  const std::vector<uint32_t>& handed = n.halftone_outcome.resources;
  if (!handed.empty()) {
    try {
      if (const auto bytes = store.Read(handed.back(), nullptr))
        level_pairs = tools::ParseDotRatios(*bytes).levelPairs;
    } catch (const tools::DecodeError&) {
      return "-";
    }
  }
  return tools::MonoEngineName(tools::MonoEngineFor(
      h.halftoneMode, h.xResolution, h.yResolution, level_pairs));
}

}  // namespace

void ListStore(const std::string& store, std::ostream& out) {
  std::string error;
  const StoreDirectory dir = ReadStoreEntries(store, &error);
  if (dir.entries.empty()) {
    throw PrintError(error.empty()
                         ? store + ": the colour directory has no entries"
                         : error);
  }
  out << "Store " << store << ": " << dir.entries.size() << " entries\n";
  char buf[512];
  if (const auto info = tools::ReadPrinterInfo(store, nullptr)) {
    const tools::DropModel& d = info->drops;
    std::snprintf(
        buf, sizeof buf,
        "Drop sizes (ink of a large drop = 1): small %.2f, middle %.2f, "
        "large %.2f; a one-bit screen lays large drops\n",
        d.ink[0], d.ink[1], d.ink[2]);
    out << buf;
  }
  std::snprintf(buf, sizeof buf,
                "%3s  %-10s %-14s %-6s %-8s %5s  %-24s %-19s %s\n", "#",
                "resolution", "mode", "class", "group", "media",
                "halftone mode", "engine", "options");
  out << buf;
  const tools::ResourceStore resources(store);
  const tools::DirectoryModel model =
      tools::ParseDirectory(*resources.Read(0, nullptr));
  for (const StoreEntry& e : dir.entries) {
    const std::string res =
        std::to_string(e.x_resolution) + "x" + std::to_string(e.y_resolution);
    const std::string mode =
        (e.mono ? "mono" : "colour") +
        (e.mode == (e.mono ? "mono" : "colour") ? "" : " " + e.mode);
    const std::string hm = e.halftone_mode_counts
                               ? std::to_string(e.halftone_mode) + ": " +
                                     HalftoneModeText(e.halftone_mode, e.mono)
                               : "any";
    const std::string how = e.reachable ? SelectingOptions(e, dir.default_class)
                                        : "(none: " + e.why_not + ")";
    const std::string engine =
        e.reachable ? EntryEngine(resources, model, e.line - 1) : "-";
    std::snprintf(
        buf, sizeof buf, "%3zu  %-10s %-14s %-6s %-8s %5u  %-24s %-19s %s\n",
        e.line, res.c_str(), mode.c_str(), e.class_name.c_str(),
        e.group.c_str(), e.media, hm.c_str(), engine.c_str(), how.c_str());
    out << buf;
  }
}

}  // namespace cmht::print
