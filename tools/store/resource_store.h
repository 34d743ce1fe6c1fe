// The caller's side of both negotiations: a resource store on disk and the
// loops that feed its resources to the library.
//
// A store is a directory holding one file per resource, named by the
// resource number in decimal ("0" is the colour directory), beside the
// printer's side files (store/printer_info.h). Nothing else belongs in it. The
// loops ask the store for each number the library reports and hand the bytes in
// through the sized entry points, so a resource that is too short is reported
// as such rather than read past.
#ifndef CMHT_TOOLS_STORE_RESOURCE_STORE_H
#define CMHT_TOOLS_STORE_RESOURCE_STORE_H

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cmht/cmht.h"

namespace cmht::tools {

class ResourceStore {
 public:
  explicit ResourceStore(std::filesystem::path directory)
      : directory_(std::move(directory)) {}

  const std::filesystem::path& directory() const { return directory_; }

  // The path of resource `number`; the name is the number in decimal, so
  // no number can name a file outside the store.
  std::filesystem::path PathOf(uint32_t number) const;

  // The bytes of resource `number`, or nullopt when the store holds no such
  // file (or it cannot be read); then *error, when given, names the number
  // and the reason.
  std::optional<std::vector<uint8_t>> Read(uint32_t number,
                                           std::string* error) const;

  // Every resource number in the store, ascending. Files whose names are
  // neither a decimal resource number nor a side file are listed in *strays
  // when given.
  std::vector<uint32_t> Numbers(std::vector<std::string>* strays) const;

 private:
  std::filesystem::path directory_;
};

// Largest resource the store hands out (far above any real resource).
inline constexpr uintmax_t kMaxResourceBytes = 64u << 20;

// The name of a result code ("ResultBadResource"), or "0x…" for a code the
// library does not define.
std::string ResultName(uint32_t code);

// How a negotiation ended. code is the library's result, or
// ResultBadResource when the store had no resource for the number asked
// (then missing is true). resource is the number of the resource handed
// in by the failing call (or the missing one); calls counts the
// set-resource calls made.
struct NegotiationOutcome {
  uint32_t code = ResultOk;
  uint32_t resource = CMHT_NO_RESOURCE;
  bool missing = false;
  int calls = 0;
  std::vector<uint32_t> resources;  // every number handed in, in order
  std::string message;              // set when code is not ResultOk

  bool ok() const { return code == ResultOk; }
};

// Runs CmSetResourceEx from `first` (what CmNew reported) until the library
// reports CMHT_NO_RESOURCE or a call fails. after_call, when set, runs after
// each successful call with the count of calls made so far.
NegotiationOutcome NegotiateColour(
    const ResourceStore& store, CmInstance* instance, uint32_t first,
    const std::function<void(int calls)>& after_call = {});

// The same for HalftoneSetResourceEx, from what HalftoneNew reported. A
// first number of CMHT_NO_RESOURCE means there is nothing to negotiate and
// is a success with no calls.
NegotiationOutcome NegotiateHalftone(const ResourceStore& store,
                                     HalftoneInstance* instance,
                                     uint32_t first);

}  // namespace cmht::tools

#endif
