// rastertocmht: a CUPS filter from CUPS raster to cmht dot planes. See
// tools/print/raster_filter.h for its arguments and options.
#include <iostream>
#include <string>
#include <vector>

#include "print/raster_filter.h"

#ifndef CMHT_SAMPLE_STORE
#define CMHT_SAMPLE_STORE ""
#endif

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  return cmht::print::RunRasterFilter(args, 0, CMHT_SAMPLE_STORE,
                                      cmht::print::LibraryFactory(),
                                      std::cout, std::cerr);
}
