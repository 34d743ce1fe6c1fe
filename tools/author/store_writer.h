// Writing a store so that nothing half-written looks complete.
#ifndef CMHT_TOOLS_AUTHOR_STORE_WRITER_H
#define CMHT_TOOLS_AUTHOR_STORE_WRITER_H

#include <filesystem>

#include "author/resource_model.h"

namespace cmht::tools {

// Writes every resource of the model, and printer.json, into a fresh temporary directory
// beside `store`, then renames it to `store`. An existing store there is
// replaced; an existing file or a directory holding anything but resource
// files is left alone and the call fails. Throws AuthorError; on failure
// the temporary directory is removed and `store` is as it was.
void WriteStore(const StoreModel& model, const std::filesystem::path& store);

}  // namespace cmht::tools

#endif
