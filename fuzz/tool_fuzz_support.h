// What the fuzz targets of the cmht tool share: a private scratch directory
// for the files the tool's readers open by name, and the check that turns
// a broken promise of the tool into a crash the fuzzer keeps.
#ifndef CMHT_FUZZ_TOOL_FUZZ_SUPPORT_H
#define CMHT_FUZZ_TOOL_FUZZ_SUPPORT_H

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace cmht::fuzz {

// A directory of this process under TMPDIR (or /tmp), made on first use and
// removed when the process exits.
const std::filesystem::path& ScratchDir();

// Writes bytes to ScratchDir()/name, replacing it; returns the path.
std::filesystem::path WriteScratch(const std::string& name,
                                   std::span<const uint8_t> bytes);

// The marker that cuts an input into pieces (the library targets' kCut).
inline constexpr uint8_t kPieceCut[4] = {0xC0, 0x7F, 0xE5, 0x2C};

// The pieces of bytes between the markers (one piece when there is none).
std::vector<std::span<const uint8_t>> Pieces(std::span<const uint8_t> bytes);

// Aborts naming the broken promise and the tool's message.
[[noreturn]] void ToolFail(const char* what, const std::string& detail);
#define CMHT_TOOL_CHECK(cond, detail) \
  ((cond) ? (void)0 : ::cmht::fuzz::ToolFail(#cond, (detail)))

}  // namespace cmht::fuzz

#endif
