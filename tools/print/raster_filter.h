// The CUPS filter `rastertocmht`: argv is job-id user title copies options
// [file]; the raster comes from the file or, without one, from standard
// input. Each page is printed at the resolution and in the colour space its
// header gives into the output directory, its colours converted from the
// header's colour space; gray and black pages print on black alone when the
// store says so (else through the colour tables). Progress and errors go to stderr as
// "PAGE: n copies", "INFO: ..." and "ERROR: ..." lines.
//
// Options (name=value, space separated, as CUPS passes them):
//   cmht-store=DIR   resource store (default: $CMHT_STORE, else the sample
//                    store of the build)
//   cmht-output=DIR  where the page files go (default: $CMHT_OUTPUT);
//                    without either, each page goes to standard output as
//                    "cmht-page <n>\n", its n-byte JSON sidecar, then the
//                    packed rows of each plane, plane after plane.
//   cmht-halftone-mode=N, cmht-media=N, cmht-colour-mode=N, cmht-group=G,
//   cmht-class=C: as `cmht print` (G and C names or numbers)
#ifndef CMHT_TOOLS_PRINT_RASTER_FILTER_H
#define CMHT_TOOLS_PRINT_RASTER_FILTER_H

#include <iosfwd>
#include <string>
#include <vector>

#include "print/print_job.h"

namespace cmht::print {

// args excludes the program name. Returns the exit status: 0 when every
// page printed, 1 otherwise (with an ERROR: line). SIGTERM, SIGINT, SIGHUP
// and SIGPIPE while it runs end the job the same way; the scratch directory
// of streamed pages is removed on every path.
int RunRasterFilter(const std::vector<std::string>& args, int stdin_fd,
                    const std::string& default_store,
                    const HalftonerFactory& factory, std::ostream& out,
                    std::ostream& err);

}  // namespace cmht::print

#endif  // CMHT_TOOLS_PRINT_RASTER_FILTER_H
