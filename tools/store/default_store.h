// The store a tool uses when the user names none: the sample store
// installed with the tool, else the one the build made.
#ifndef CMHT_TOOLS_STORE_DEFAULT_STORE_H
#define CMHT_TOOLS_STORE_DEFAULT_STORE_H

#include <string>

// A tool's build gives it the two paths DefaultStore takes
// (cmht_default_store, tools/store/CMakeLists.txt); without them, both
// are empty.
#ifndef CMHT_STORE_FROM_EXECUTABLE
#define CMHT_STORE_FROM_EXECUTABLE ""
#endif
#ifndef CMHT_SAMPLE_STORE
#define CMHT_SAMPLE_STORE ""
#endif

namespace cmht::tools {

// from_executable: the installed sample store's path relative to the
// directory of the running executable ("../share/cmht/sample"); when that
// directory holds a colour directory (resource 0) it is the answer.
// Otherwise build_tree, the store the build made (an executable run from
// the build tree, or an installation without the sample).
std::string DefaultStore(const std::string& from_executable,
                         const std::string& build_tree);

}  // namespace cmht::tools

#endif  // CMHT_TOOLS_STORE_DEFAULT_STORE_H
