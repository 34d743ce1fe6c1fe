// The manifest reader through every resource it makes: the input is a
// printer manifest (TOML). A manifest the reader takes is built into a store
// (every resource encoded and written), and the store must then read back
// whole: every resource mapped from the directory, none missing, each
// decoded as the kind it is named for. A bad manifest must end in an
// AuthorError naming what is wrong. Manifests whose matrices hold more
// than 2^14 cells, up to the reader's cap, are left to fuzz_tool_designers:
// generating them is the slow part.
#include <toml++/toml.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "author/author_error.h"
#include "author/manifest.h"
#include "author/store_writer.h"
#include "decode/resource_parse.h"
#include "decode/resource_text.h"
#include "decode/store_map.h"
#include "tool_fuzz_support.h"

namespace {

bool SmallMatrices(std::string_view text) {
  uint64_t cells = 0;
  try {
    const toml::table root = toml::parse(text);
    const toml::array* matrices = root["matrix"].as_array();
    if (!matrices) return true;
    for (const toml::node& m : *matrices) {
      const toml::array* size =
          m.is_table() ? (*m.as_table())["size"].as_array() : nullptr;
      if (!size || size->size() != 2) continue;
      auto side = [](const toml::node* n) {
        return n->is_integer() ? n->as_integer()->get() : 0;
      };
      const int64_t w = side(size->get(0)), h = side(size->get(1));
      if (w > 0 && h > 0 && w <= 256 && h <= 256)
        cells += static_cast<uint64_t>(w * h);
    }
  } catch (const toml::parse_error&) {
  }
  // Beyond the reader's cap nothing may be generated: those run.
  return cells <= (1u << 14) || cells > 4u * 256 * 256;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace cmht;
  using namespace cmht::tools;
  if (!SmallMatrices({reinterpret_cast<const char*>(data), size})) return 0;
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
    CMHT_TOOL_CHECK(model.resources.count(number),
                    "a resource nobody built: " + std::to_string(number));
    const auto bytes = built.Read(number, nullptr);
    CMHT_TOOL_CHECK(bytes.has_value(), std::to_string(number));
    try {
      DescribeResource(kind, *bytes, map.channels);
    } catch (const DecodeError& e) {
      fuzz::ToolFail("a built resource decodes",
                     std::to_string(number) + ": " + e.what());
    }
  }
  return 0;
}
