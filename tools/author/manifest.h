// The manifest: a TOML file describing every resource of a store. Its
// format is documented in the README; resources/sample/printer.toml uses
// every part of it.
#ifndef CMHT_TOOLS_AUTHOR_MANIFEST_H
#define CMHT_TOOLS_AUTHOR_MANIFEST_H

#include <filesystem>

#include "author/store_writer.h"

namespace cmht::tools {

// Reads the manifest and authors every resource it describes (colour
// tables through the ICC profile, matrices by void and cluster, dot
// ratios from the drop description). Throws AuthorError whose text names
// the file, the line and the key of the first problem.
StoreModel LoadManifest(const std::filesystem::path& manifest);

}  // namespace cmht::tools

#endif
