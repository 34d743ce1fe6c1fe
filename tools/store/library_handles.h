// Instances of the library that delete themselves: a unique_ptr per kind
// with the library's own delete call. Where both live together, keep the
// colour-matching handle first so that the halftone instance (made from its
// table) is deleted before it.
#ifndef CMHT_TOOLS_STORE_LIBRARY_HANDLES_H
#define CMHT_TOOLS_STORE_LIBRARY_HANDLES_H

#include <memory>

#include "cmht/cmht.h"

namespace cmht::tools {

struct CmDeleter {
  void operator()(CmInstance* instance) const noexcept {
    (void)CmDelete(instance);
  }
};
struct HalftoneDeleter {
  void operator()(HalftoneInstance* instance) const noexcept {
    (void)HalftoneDelete(instance);
  }
};

using CmHandle = std::unique_ptr<CmInstance, CmDeleter>;
using HalftoneHandle = std::unique_ptr<HalftoneInstance, HalftoneDeleter>;

}  // namespace cmht::tools

#endif  // CMHT_TOOLS_STORE_LIBRARY_HANDLES_H
