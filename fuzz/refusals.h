// The set-resource calls of the current input that did not give ResultOk,
// in order, as "CmSetResource 0x300" (or "HalftoneSetResource ..."): the
// replayer holds the committed regressions that must be refused to the code
// they must get (replay_main.cc). The library's targets note them
// (fuzz_support.cc; each FuzzInput starts a new list); the tool's targets,
// which reach the library through the tools, note none.
#ifndef CMHT_FUZZ_REFUSALS_H
#define CMHT_FUZZ_REFUSALS_H

#include <cstdint>
#include <string>
#include <vector>

namespace cmht::fuzz {

void NoteRefusal(const char* call, uint32_t result);
const std::vector<std::string>& Refusals();

}  // namespace cmht::fuzz

#endif
