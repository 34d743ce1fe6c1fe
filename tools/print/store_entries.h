// The entries of a store's colour directory as the options of `cmht print`
// that reach them: the resolution, colour or monochrome, the mode, class,
// group, media and halftone mode. Used to pick defaults, to say which
// entries are nearest when none fits, to list a store and to write its PPD.
#ifndef CMHT_TOOLS_PRINT_STORE_ENTRIES_H
#define CMHT_TOOLS_PRINT_STORE_ENTRIES_H

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace cmht::print {

struct PrintOptions;

struct StoreEntry {
  size_t line = 0;        // 1-based place in the directory
  uint32_t resource = 0;  // colour resource
  uint32_t halftone_resource = 0;
  std::string group, class_name, mode;  // the names the entry gives
  uint32_t group_key = 0, class_key = 0, media = 0;
  uint32_t x_resolution = 0, y_resolution = 0;
  uint32_t halftone_mode = 0;  // compared only when halftone_mode_counts
  bool halftone_mode_counts = true;
  bool mono = false;         // reached by monochrome printing
  uint32_t colour_mode = 0;  // colour entries: the --colour-mode that
                             // reaches the entry's mode
  bool reachable = true;     // false: no options reach it, and why_not
  std::string why_not;       // says why
};

struct StoreDirectory {
  std::vector<StoreEntry> entries;  // in the directory's order
  uint32_t default_class = 0;       // the first class (the default of --class)
  std::string heading;              // the directory's heading line
};

// The directory of a store. An unreadable or malformed directory gives no
// entries and sets *error.
StoreDirectory ReadStoreEntries(const std::string& store, std::string* error);

// Whether the options choose entry e; resolution and halftone mode are
// compared only when the flags say so.
bool EntryFits(const StoreEntry& e, const PrintOptions& o,
               bool resolution = true, bool halftone_mode = true);

// The options that choose e: "--mono -r 720x720 --halftone-mode 2" plus
// --class, --colour-mode, --group and --media where they differ from the
// defaults.
std::string SelectingOptions(const StoreEntry& e, uint32_t default_class);

// Up to n reachable entries nearest to what o asks for: those at its
// resolution first, then by fewest differing keys, then by the closest
// resolution.
std::vector<StoreEntry> NearestEntries(const std::vector<StoreEntry>& entries,
                                       const PrintOptions& o, size_t n);

// Fills the resolution (when resolution is set) and the halftone mode
// (when halftone_mode is set) from the first entry that fits the other
// options; when none fits, the resolution of the first entry of the same
// colour or monochrome kind. A store without a readable directory leaves
// the options as they are (printing then says what is wrong).
void PickDefaultEntry(PrintOptions& o, bool resolution, bool halftone_mode);

// What a halftone mode prints: "3 drop sizes", "draft, 3 drop sizes",
// "1 bit" (monochrome modes other than 2 and 18).
std::string HalftoneModeText(uint32_t mode, bool mono);

// The table of `cmht print --list`: one line per entry with its
// resolution, colour or monochrome and mode, class, group, media, halftone
// mode, the engine that halftones it and the options that choose it. Throws
// PrintError when the store has no readable directory.
void ListStore(const std::string& store, std::ostream& out);

}  // namespace cmht::print

#endif  // CMHT_TOOLS_PRINT_STORE_ENTRIES_H
