#include "store/default_store.h"

#include <filesystem>
#include <system_error>

namespace cmht::tools {

std::string DefaultStore(const std::string& from_executable,
                         const std::string& build_tree) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec && !from_executable.empty()) {
    const fs::path installed =
        (exe.parent_path() / from_executable).lexically_normal();
    if (fs::is_regular_file(installed / "0", ec)) return installed.string();
  }
  return build_tree;
}

}  // namespace cmht::tools
