// rastertocmht: a CUPS filter from CUPS raster to cmht dot planes. See
// tools/print/raster_filter.h for its arguments and options.
#include <iostream>
#include <string>
#include <vector>

#include "print/raster_filter.h"
#include "store/default_store.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  const std::string store =
      cmht::tools::DefaultStore(CMHT_STORE_FROM_EXECUTABLE, CMHT_SAMPLE_STORE);
  return cmht::print::RunRasterFilter(
      args, 0, store, cmht::print::LibraryFactory(), std::cout, std::cerr);
}
