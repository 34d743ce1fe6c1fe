// `cmht resources check`: every entry of the colour directory negotiated
// through the library, both families, with the parameters that choose it.
#ifndef CMHT_TOOLS_DECODE_STORE_CHECK_H
#define CMHT_TOOLS_DECODE_STORE_CHECK_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "store/resource_store.h"

namespace cmht::tools {

struct EntryCheck {
  std::string line;  // one readable line for the entry
  bool unreachable = false;
  bool failed = false;
};

struct StoreCheck {
  std::vector<std::string> problems;  // store-level: missing or malformed
  std::vector<EntryCheck> entries;
  int failed() const;
  bool ok() const { return problems.empty() && failed() == 0; }
};

// The parameters for entry e of the directory: an entry whose mode is the
// one the directory gives pixel format 0 is checked as monochrome (pixel
// format 0, colour flag 0), every other as colour (pixel format 7, colour
// flag 1), its mode key made by colourMode (2 for the key 4, which also
// runs the hue correction). Colour matching runs with the entry's group
// and subgroup 0; halftoning with group 1. When the store carries the
// calibration chain for the entry's thousand, a calibration record with
// the reference values plus 6 is passed. One band of the line is then
// halftoned.
// onHalftone, when given, sees every halftone instance whose negotiation
// ended well, before its band, with the entry's index in the directory.
// With Tone::kJudge, every monochrome entry whose band went well has its
// gray ramp halftoned as flats and judged (decode/tone_check.h): the line
// names the engine and how close the tone came, and an entry whose ramp
// falls or misses its target by more than a level fails. kSkip checks the
// negotiations alone (a few milliseconds instead of a second).
enum class Tone { kJudge, kSkip };
using HalftoneObserver =
    std::function<void(size_t entry, HalftoneInstance* instance)>;
StoreCheck CheckStore(const ResourceStore& store,
                      const HalftoneObserver& onHalftone = {},
                      Tone tone = Tone::kJudge);

// The calibration record check passes with colour resource `resource`:
// "CW:", the channel map's first key (1 without one), the reference values
// plus 6 within 30 to 70, then FE FF. Empty when the store has no
// calibration directory for the resource's thousand (resource / 1000 *
// 1000 + 900), or the resource, channel map or reference is missing or
// does not read.
std::vector<uint8_t> CalibrationRecordFor(const ResourceStore& store,
                                          uint32_t resource);

}  // namespace cmht::tools

#endif
