// The manifest reader through every resource it makes: the input is a
// printer manifest (TOML). A manifest the reader takes is built into a store
// (every resource encoded and written), and the store must then read back
// whole: every resource mapped from the directory, none missing, each
// decoded as the kind it is named for. A bad manifest must end in an
// AuthorError naming what is wrong.
#include <cstddef>
#include <cstdint>

#include "author/author_error.h"
#include "author/manifest.h"
#include "author/store_writer.h"
#include "decode/resource_parse.h"
#include "decode/resource_text.h"
#include "decode/store_map.h"
#include "tool_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace cmht;
  using namespace cmht::tools;
  const auto manifest = fuzz::WriteScratch("printer.toml", {data, size});
  const auto store = fuzz::ScratchDir() / "store";
  StoreModel model;
  try {
    model = LoadManifest(manifest);
    WriteStore(model, store);
  } catch (const AuthorError&) {
    return 0;
  }
  const ResourceStore built(store);
  const StoreMap map = MapStore(built);
  std::string problems;
  for (const auto& m : map.missing) problems += m + "\n";
  for (const auto& m : map.malformed) problems += m + "\n";
  CMHT_TOOL_CHECK(problems.empty(), problems);
  for (const auto& [number, kind] : map.kinds) {
    CMHT_TOOL_CHECK(model.resources.count(number), "a resource nobody built: " + std::to_string(number));
    const auto bytes = built.Read(number, nullptr);
    CMHT_TOOL_CHECK(bytes.has_value(), std::to_string(number));
    try {
      DescribeResource(kind, *bytes, map.channels);
    } catch (const DecodeError& e) {
      fuzz::ToolFail("a built resource decodes", std::to_string(number) + ": " + e.what());
    }
  }
  return 0;
}
