#include "cli/command_support.h"

#include <cstdlib>

#include "store/default_store.h"

namespace cmht {

std::string CommandStore() {
  if (const char* env = std::getenv("CMHT_STORE")) return env;
  return tools::DefaultStore(CMHT_STORE_FROM_EXECUTABLE, CMHT_SAMPLE_STORE);
}

}  // namespace cmht
