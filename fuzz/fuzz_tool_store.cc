// The store decoders behind `cmht resources show` and `check`: the input is
// cut at kPieceCut into resources, each a four-byte little-endian number (taken
// modulo 100000) and the resource's bytes, written into a fresh store. The
// store is mapped, every resource shown, and the whole store checked
// through the library's negotiations; nothing may throw but DecodeError
// where the tool catches it, and every listing line is whole.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <sstream>

#include "cli/commands.h"
#include "decode/store_check.h"
#include "tool_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace cmht;
  namespace fs = std::filesystem;
  const fs::path store = fuzz::ScratchDir() / "store";
  fs::remove_all(store);
  fs::create_directories(store);
  for (const auto piece : fuzz::Pieces({data, size})) {
    if (piece.size() < 4) continue;
    const uint32_t number = (uint32_t{piece[0]} | uint32_t{piece[1]} << 8 |
                             uint32_t{piece[2]} << 16 | uint32_t{piece[3]} << 24) % 100000;
    fuzz::WriteScratch("store/" + std::to_string(number), piece.subspan(4));
  }
  std::ostringstream out, err;
  tools::ShowCommand(store, std::nullopt, out, err);
  const std::string listing = out.str();
  CMHT_TOOL_CHECK(listing.empty() || listing.back() == '\n', listing);
  for (const uint32_t n : tools::ResourceStore(store).Numbers(nullptr)) {
    std::ostringstream one;
    tools::ShowCommand(store, n, one, err);
    CMHT_TOOL_CHECK(one.str().empty() || one.str().back() == '\n', one.str());
  }
  const tools::StoreCheck check = tools::CheckStore(tools::ResourceStore(store), {}, tools::Tone::kSkip);
  for (const auto& e : check.entries) CMHT_TOOL_CHECK(!e.line.empty(), "an empty entry line");
  return 0;
}
