#include "cli/commands.h"
#include "decode/store_check.h"

namespace cmht::tools {

int CheckCommand(const std::filesystem::path& storePath, std::ostream& out,
                 std::ostream& err) {
  std::error_code ec;
  if (!std::filesystem::is_directory(storePath, ec)) {
    err << "cmht: " << storePath.string() << " is not a store directory\n";
    return 1;
  }
  const StoreCheck check = CheckStore(ResourceStore(storePath));
  for (const auto& p : check.problems) err << "cmht: " << p << "\n";
  int unreachable = 0;
  for (const auto& e : check.entries) {
    (e.failed ? err : out) << e.line << "\n";
    unreachable += e.unreachable;
  }
  const int failed = check.failed();
  out << check.entries.size() - static_cast<size_t>(failed + unreachable)
      << " entries negotiated, " << failed << " failed, " << unreachable
      << " unreachable\n";
  return check.ok() ? 0 : 1;
}

}  // namespace cmht::tools
