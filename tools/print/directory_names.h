// The name lists of a colour directory (resource 0 of a store), so that a
// user can name a group or class ("plain", "PM") instead of its number.
#ifndef CMHT_TOOLS_PRINT_DIRECTORY_NAMES_H
#define CMHT_TOOLS_PRINT_DIRECTORY_NAMES_H

#include <cstdint>
#include <string>
#include <vector>

namespace cmht::print {

// The number a --group or --class value stands for: a decimal number as it
// is, else the index of the name in the list (plus base); the last equal
// name counts, as in the library; the sum wraps at 32 bits as the library's
// does. Throws PrintError naming the option and the names the directory
// offers.
uint32_t ResolveKey(const std::string& option, const std::string& value,
                    const std::vector<std::string>& names, uint32_t base);

// Sets o.group and o.class_key from --group and --class values (names or
// numbers) through the colour directory of o.store, read by the store and
// parsed as `resources check` parses it. An empty class value takes the
// directory's first class; an empty group value leaves o.group. A
// directory that cannot be parsed is a PrintError saying where.
struct PrintOptions;
void ResolveSelectionKeys(PrintOptions& o, const std::string& group,
                          const std::string& class_name);

}  // namespace cmht::print

#endif  // CMHT_TOOLS_PRINT_DIRECTORY_NAMES_H
