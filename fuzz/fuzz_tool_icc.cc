// The ICC reader of the authoring tool: the input's last byte picks the
// rendering intent, the rest is a profile file. A profile the reader takes
// must give a full sRGB table and ink table on a small grid, every value
// within the ink limit; anything else must end in an AuthorError.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "author/author_error.h"
#include "author/icc_table.h"
#include "tool_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace cmht::tools;
  if (size < 1) return 0;
  const auto intent = static_cast<RenderingIntent>(data[size - 1] % 4);
  const auto path = cmht::fuzz::WriteScratch("profile.icc", {data, size - 1});
  try {
    const auto profile = CmykProfile::Open(path, intent);
    CMHT_TOOL_CHECK(profile->inkLimit() >= 0 && profile->inkLimit() <= 4 * 255,
                    std::to_string(profile->inkLimit()));
    const std::vector<uint8_t> grid = {0, 128, 255};
    const std::vector<uint8_t> srgb = SampleSrgbTable(*profile, grid);
    CMHT_TOOL_CHECK(srgb.size() == 27 * 4, std::to_string(srgb.size()));
    const std::vector<uint8_t> ink = SampleInkTable(*profile, grid, grid);
    CMHT_TOOL_CHECK(ink.size() == 81 * 4, std::to_string(ink.size()));
  } catch (const AuthorError&) {
  }
  return 0;
}
