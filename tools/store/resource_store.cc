/*
 * Feeds numbered resource files from a store directory to the library. Both public negotiations
 * share one loop, which reads the file for the current number, hands its bytes to the set-resource
 * call it was given, and follows the number that call reports back. The loop ends at
 * CMHT_NO_RESOURCE or at the first failure, which it describes in the outcome instead of throwing.
 * Listing a store accepts just the spellings that PathOf produces, so a listed number can be read
 * back under the same name.
 */
#include "store/resource_store.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <system_error>

#include "store/printer_info.h"

namespace cmht::tools {
namespace {

// A negotiation asks for at most six resources; a loop that goes on longer
// has met a library fault, not a store fault.
constexpr int kMaxCalls = 16;

// Accepts one spelling per number: "0" and "12" pass, while "012", "+12" and "12a" do not. Without
// the leading zero rule, "012" would be listed as 12 although PathOf(12) names another file.
std::optional<uint32_t> ParseNumber(const std::string& name) {
  if (name.empty() || name.size() > 10) return std::nullopt;
  if (name.size() > 1 && name[0] == '0') return std::nullopt;
  uint32_t value = 0;
  const auto [end, ec] =
      std::from_chars(name.data(), name.data() + name.size(), value);
  // A ten-digit name can still exceed 32 bits: 4294967296 makes from_chars report an error. The
  // end check turns away names with a tail, such as "12a".
  if (ec != std::errc() || end != name.data() + name.size())
    return std::nullopt;
  return value;
}

template <typename SetResource>
NegotiationOutcome Negotiate(const ResourceStore& store, uint32_t first,
                             const char* family, SetResource set,
                             const std::function<void(int)>& after_call) {
  NegotiationOutcome out;
  uint32_t number = first;
  while (number != CMHT_NO_RESOURCE) {
    // Tested before the read, so sixteen calls may succeed and a seventeenth number ends the loop.
    // missing stays false here, which tells this case from an absent file under the same code.
    if (out.calls == kMaxCalls) {
      out.code = ResultBadResource;
      out.resource = number;
      out.message = std::string(family) + " negotiation did not end after " +
                    std::to_string(kMaxCalls) + " resources";
      return out;
    }
    std::string error;
    const std::optional<std::vector<uint8_t>> bytes =
        store.Read(number, &error);
    if (!bytes) {
      out.code = ResultBadResource;
      out.resource = number;
      out.missing = true;
      out.message = error;
      return out;
    }
    // Recorded before the call, so a resource that the library rejects is still the last entry in
    // resources and is included in calls.
    out.resources.push_back(number);
    ++out.calls;
    // Starts at the end marker, so a successful call that leaves next untouched ends the loop. The
    // bytes live until this pass ends, after_call included.
    uint32_t next = CMHT_NO_RESOURCE;
    const uint32_t code = set(bytes->data(), bytes->size(), &next);
    if (code != ResultOk) {
      out.code = code;
      out.resource = number;
      out.message = std::string(family) + " negotiation failed on resource " +
                    std::to_string(number) + ": " + ResultName(code);
      return out;
    }
    if (after_call) after_call(out.calls);
    number = next;
  }
  return out;
}

}  // namespace

std::filesystem::path ResourceStore::PathOf(uint32_t number) const {
  return directory_ / std::to_string(number);
}

std::optional<std::vector<uint8_t>> ResourceStore::Read(
    uint32_t number, std::string* error) const {
  const std::filesystem::path path = PathOf(number);
  auto fail =
      [&](const std::string& why) -> std::optional<std::vector<uint8_t>> {
    if (error) *error = "resource " + std::to_string(number) + " " + why;
    return std::nullopt;
  };
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::status(path, ec);
  // A status error, such as a directory that may not be searched, is reported as missing too.
  if (ec || !std::filesystem::exists(status))
    return fail("is missing from the store " + directory_.string());
  if (!std::filesystem::is_regular_file(status))
    return fail("is not a regular file: " + path.string());
  const uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec) return fail("cannot be read: " + ec.message());
  // Checked before the buffer is allocated; a file of exactly 64 MiB still passes.
  if (size > kMaxResourceBytes)
    return fail("is too large (" + std::to_string(size) + " bytes)");
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  // A file that shrank since its size was taken fails here. An empty file succeeds with zero
  // bytes, leaving the verdict to the library.
  if (!in || !in.read(reinterpret_cast<char*>(bytes.data()),
                      static_cast<std::streamsize>(bytes.size())))
    return fail("cannot be read: " + path.string());
  return bytes;
}

std::vector<uint32_t> ResourceStore::Numbers(
    std::vector<std::string>* strays) const {
  std::vector<uint32_t> numbers;
  std::error_code ec;
  // A directory that cannot be opened yields an empty range, so the result looks like that of an
  // empty store.
  for (const auto& item : std::filesystem::directory_iterator(directory_, ec)) {
    const std::string name = item.path().filename().string();
    const std::optional<uint32_t> n = ParseNumber(name);
    // A subdirectory named "5", or a file named after the end marker's value, fails this test and
    // becomes a stray.
    if (n && *n != CMHT_NO_RESOURCE && item.is_regular_file(ec)) {
      numbers.push_back(*n);
    } else if (IsStoreSideFile(name) && item.is_regular_file(ec)) {
      continue;  // the tools' printer information and profiles
    } else if (strays) {
      strays->push_back(name);
    }
  }
  // Directory iteration has no set order; sorting the values puts 9 before 10.
  std::sort(numbers.begin(), numbers.end());
  return numbers;
}

std::string ResultName(uint32_t code) {
  switch (code) {
    case ResultOk:
      return "ResultOk";
    case ResultNoMemory:
      return "ResultNoMemory";
    case ResultReleaseFailed:
      return "ResultReleaseFailed";
    case ResultUnsupported:
      return "ResultUnsupported";
    case ResultBadParameter:
      return "ResultBadParameter";
    case ResultBadValue:
      return "ResultBadValue";
    case ResultReservedArgument:
      return "ResultReservedArgument";
    case ResultBandTooLong:
      return "ResultBandTooLong";
    case ResultReservedFlag:
      return "ResultReservedFlag";
    case ResultBadResource:
      return "ResultBadResource";
    case ResultBadDotRatios:
      return "ResultBadDotRatios";
  }
  // "0x", eight hex digits at most and the terminator take 11 bytes.
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", code);
  return text;
}

NegotiationOutcome NegotiateColour(
    const ResourceStore& store, CmInstance* instance, uint32_t first,
    const std::function<void(int calls)>& after_call) {
  return Negotiate(
      store, first, "colour",
      [instance](const uint8_t* data, size_t size, uint32_t* next) {
        return CmSetResourceEx(instance, data, size, next);
      },
      after_call);
}

NegotiationOutcome NegotiateHalftone(const ResourceStore& store,
                                     HalftoneInstance* instance,
                                     uint32_t first) {
  return Negotiate(
      store, first, "halftone",
      [instance](const uint8_t* data, size_t size, uint32_t* next) {
        return HalftoneSetResourceEx(instance, data, size, next);
      },
      {});
}

}  // namespace cmht::tools
