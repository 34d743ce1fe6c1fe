/*
 * Gives fuzz targets files on disk, cuts inputs into pieces and aborts on a broken promise.
 * WriteScratch gets its directory from ScratchDir, which makes it on the first call and registers
 * its removal at exit. A failed write ends in ToolFail.
 */
#include "tool_fuzz_support.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <system_error>

#include "refusals.h"

namespace cmht::fuzz {
namespace {

// Never deleted, so the path is still valid when the exit handler uses it.
std::filesystem::path* scratch = nullptr;

void RemoveScratch() {
  // The error code overload reports a failed removal without throwing during exit.
  std::error_code ec;
  if (scratch) std::filesystem::remove_all(*scratch, ec);
}

}  // namespace

const std::filesystem::path& ScratchDir() {
  if (!scratch) {
    const char* tmp = std::getenv("TMPDIR");
    scratch = new std::filesystem::path(
        std::filesystem::path(tmp && *tmp ? tmp : "/tmp") /
        ("cmht-fuzz-" + std::to_string(getpid())));
    // The process number keeps parallel runs apart; a leftover directory with the same number is
    // cleared first.
    std::filesystem::remove_all(*scratch);
    std::filesystem::create_directories(*scratch);
    std::atexit(RemoveScratch);
  }
  return *scratch;
}

std::filesystem::path WriteScratch(const std::string& name,
                                   std::span<const uint8_t> bytes) {
  const std::filesystem::path path = ScratchDir() / name;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) ToolFail("the scratch file can be written", path.string());
  return path;
}

// The spans point into bytes, which must outlive them. Empty input gives one empty piece, and a
// marker at the very end adds an empty last piece.
std::vector<std::span<const uint8_t>> Pieces(std::span<const uint8_t> bytes) {
  std::vector<std::span<const uint8_t>> pieces;
  auto from = bytes.begin();
  for (;;) {
    const auto at = std::search(from, bytes.end(), std::begin(kPieceCut),
                                std::end(kPieceCut));
    pieces.emplace_back(from, at);
    if (at == bytes.end()) return pieces;
    from = at + 4;
  }
}

void ToolFail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "broken promise: %s\n  %s\n", what, detail.c_str());
  std::fflush(stderr);
  // abort skips atexit handlers, so the scratch directory stays behind after a failure.
  std::abort();
}

// The tool's targets call the library through the tools and note no
// refusals of their own; the replayer asks all targets.
const std::vector<std::string>& Refusals() {
  static const std::vector<std::string> none;
  return none;
}

}  // namespace cmht::fuzz
