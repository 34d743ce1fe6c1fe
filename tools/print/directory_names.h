// The name lists of a colour directory (resource 0 of a store), so that a
// user can name a group or class ("plain", "PM") instead of its number.
#ifndef CMHT_TOOLS_PRINT_DIRECTORY_NAMES_H
#define CMHT_TOOLS_PRINT_DIRECTORY_NAMES_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace cmht::print {

struct DirectoryNames {
  std::vector<std::string> groups;   // list 1: index = group
  uint32_t class_base = 0;           // added to every index of list 2
  std::vector<std::string> classes;  // list 2
  std::vector<std::string> modes;    // list 3
};

// Reads the three name lists after the entry lines, as the library does:
// the text ends at NUL or 0x1A; lines end at CR or LF. A text without "//"
// gives empty lists.
DirectoryNames ReadDirectoryNames(std::string_view text);

// The number a --group or --class value stands for: a decimal number as it
// is, else the index of the name in the list (plus base); the last equal
// name counts, as in the library; the sum wraps at 32 bits as the library's
// does. Throws PrintError naming the option and the names the directory
// offers.
uint32_t ResolveKey(const std::string& option, const std::string& value,
                    const std::vector<std::string>& names, uint32_t base);

// Sets o.group and o.class_key from --group and --class values (names or
// numbers) through the colour directory of o.store. An empty class value
// takes the directory's first class; an empty group value leaves o.group.
struct PrintOptions;
void ResolveSelectionKeys(PrintOptions& o, const std::string& group,
                          const std::string& class_name);

}  // namespace cmht::print

#endif  // CMHT_TOOLS_PRINT_DIRECTORY_NAMES_H
