// The colour directory reader: the whole input before the parameters is the
// directory text of the first CmSetResource call, sized or (NUL-terminated)
// unsized; the tail holds the keys it is matched against.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_support.h"

namespace cmht::fuzz {
namespace {

constexpr size_t kParamBytes = kColourParamBytes + 2;

}  // namespace
}  // namespace cmht::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace cmht::fuzz;
  const FuzzInput input(data, size, kParamBytes);
  ParamReader params = input.params();
  ColourCaller caller;
  MakeColourCaller(ReadColourKnobs(params), {}, caller);
  const uint8_t knobs = params.U8();
  ResetPlatform(params.U8());

  CmInstance* cm = nullptr;
  uint32_t next = 0;
  const uint32_t created = CmNew(&caller.adjust, &caller.print, 0, &next, &cm);
  if (created != ResultOk) {
    CMHT_FUZZ_CHECK(created == ResultNoMemory, created);
    Finish(nullptr);
    return 0;
  }
  const std::span<const uint8_t> text = input.Front();
  uint32_t result;
  next = 0xDEADBEEF;
  if (knobs & 1) {
    // The unsized entry point trusts the text to end at NUL.
    std::vector<uint8_t> copy(text.begin(), text.end());
    copy.push_back(0);
    result = CmSetResource(cm, copy.data(), &next);
  } else {
    const Resource directory(text);
    result = CmSetResourceEx(cm, directory.data(), directory.size(), &next);
  }
  CMHT_FUZZ_CHECK(result == ResultOk || result == ResultBadResource ||
                      result == ResultNoMemory,
                  result);
  if (result != ResultOk) NoteRefusal("CmSetResource", result);
  if (result == ResultOk) {
    // A chosen entry names a colour resource above 0.
    CMHT_FUZZ_CHECK(static_cast<int32_t>(next) > 0, next);
  } else if (result == ResultBadResource) {
    CMHT_FUZZ_CHECK(next == 0, next);
  } else {
    CMHT_FUZZ_CHECK(next == CMHT_NO_RESOURCE, next);
  }
  Finish(cm);
  return 0;
}
