// The CUPS filter `rastertocmht`: argv is job-id user title copies options
// [file]; the raster (CUPS or PWG) comes from the file or, without one,
// from standard input. Each page is printed at the resolution and in the
// colour space its header gives, its colours converted from the header's
// colour space; gray and black pages print on black alone when the store
// says so (else through the colour tables). A page at a resolution the
// store has no entry for prints at the nearest one it has, scaled, with an
// INFO line. Progress and errors go to stderr as "PAGE: n copies",
// "INFO: ...", "WARNING: ..." and "ERROR: ..." lines. The README's "The
// CUPS filter" section describes the output stream.
//
// What a job prints with, each later source overriding the earlier:
//   $CMHT_STORE, $CMHT_OUTPUT: the store (default: the sample store of the
//     build) and the folder the page files go into;
//   the PPD that $PPD names (cmht resources ppd): *cmhtStore,
//     *cmhtOutputDirectory and *cmhtOutputMode, then the keys of the marked
//     Print Quality preset, or for Custom quality the marked MediaType (class),
//     cmhtColourMode, cmhtHalftoneMode, cmhtGroup and cmhtMedia;
//   the job's options cmht-halftone-mode=N, cmht-media=N,
//     cmht-colour-mode=N, cmht-group=G, cmht-class=C (G and C names or
//     numbers, as `cmht print`), and, only when run by hand (no
//     $DEVICE_URI), cmht-store=DIR and cmht-output=DIR: in a CUPS job the
//     folders are the admin's and those two options are ignored.
// The page files' mode: $CMHT_OUTPUT_MODE, the PPD's *cmhtOutputMode or,
// by hand only, the job's cmht-output-mode=MODE (octal, such as 0644 or
// 0640: the owner reads and writes, nobody else writes, nothing runs);
// under CUPS 0644 when none is given, by hand the caller's umask. A folder
// the filter makes can be entered by those who can read its files.
// With an output folder, page n of job J is written there as
// jobJ-pn.plane0.. , .json, .preview.png and .crop.png; without one, each
// page goes to standard output as "cmht-page <bytes>\n", the sidecar of
// that many bytes, then the packed rows of each plane, plane after plane.
// The INFO line of the job names $CONTENT_TYPE (the type of the document
// the job began as) and $DEVICE_URI without its user name and password.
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
