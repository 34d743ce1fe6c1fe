// The store decoders behind `cmht resources show` and `check`: the input is
// cut at kPieceCut into resources, each a four-byte little-endian number (taken
// modulo 100000) and the resource's bytes, written into a fresh store. The
// store is mapped, every resource shown, and the whole store checked
// through the library's negotiations; nothing may throw but DecodeError
// where the tool catches it, and no resource that `show` calls malformed
// leaves a line in its listing. The directory's names are looked up as
// `print --group/--class` does.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <sstream>

#include "cli/commands.h"
#include "decode/resource_parse.h"
#include "decode/store_check.h"
#include "print/directory_names.h"
#include "print/row_source.h"
#include "tool_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace cmht;
  namespace fs = std::filesystem;
  const fs::path store = fuzz::ScratchDir() / "store";
  fs::remove_all(store);
  fs::create_directories(store);
  for (const auto piece : fuzz::Pieces({data, size})) {
    if (piece.size() < 4) continue;
    const uint32_t number =
        (uint32_t{piece[0]} | uint32_t{piece[1]} << 8 |
         uint32_t{piece[2]} << 16 | uint32_t{piece[3]} << 24) %
        100000;
    fuzz::WriteScratch("store/" + std::to_string(number), piece.subspan(4));
  }
  std::ostringstream out, err;
  tools::ShowCommand(store, std::nullopt, out, err);
  const std::string listing = "\n" + out.str(), errors = err.str();
  CMHT_TOOL_CHECK(out.str().empty() || listing.back() == '\n', listing);
  for (size_t at = errors.find("cmht: resource "); at != std::string::npos;
       at = errors.find("cmht: resource ", at + 1)) {
    const size_t number = at + 15, end = errors.find(' ', number);
    const size_t line_end = errors.find('\n', end);
    if (errors.compare(end, 2, " (") != 0 ||
        errors.substr(end, line_end - end).find(") is malformed") ==
            std::string::npos)
      continue;
    const std::string line = "\n" + errors.substr(number, end - number) + ":";
    CMHT_TOOL_CHECK(listing.find(line) == std::string::npos,
                    "a line for a malformed resource" + line);
  }
  if (const auto directory = tools::ResourceStore(store).Read(0, nullptr)) {
    try {
      const tools::DirectoryModel d = tools::ParseDirectory(*directory);
      for (const std::string& name : d.classes)
        print::ResolveKey("class", name, d.classes,
                          static_cast<uint32_t>(d.classBase));
      for (const std::string& name : d.groups)
        print::ResolveKey("group", name, d.groups, 0);
    } catch (const tools::DecodeError&) {
    }
  }
  for (const uint32_t n : tools::ResourceStore(store).Numbers(nullptr)) {
    std::ostringstream one;
    tools::ShowCommand(store, n, one, err);
    CMHT_TOOL_CHECK(one.str().empty() || one.str().back() == '\n', one.str());
  }
  const tools::StoreCheck check =
      tools::CheckStore(tools::ResourceStore(store));
  for (const auto& e : check.entries)
    CMHT_TOOL_CHECK(!e.line.empty(), "an empty entry line");
  return 0;
}
