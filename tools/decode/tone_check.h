// The tone a monochrome entry prints: flats halftoned through the library
// at steps of the gray ramp, their laid ink weighed by the printer's drop
// model, against the ink the entry's tables ask for.
#ifndef CMHT_TOOLS_DECODE_TONE_CHECK_H
#define CMHT_TOOLS_DECODE_TONE_CHECK_H

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "cmht/cmht.h"
#include "store/printer_info.h"

namespace cmht::tools {

// Flats are this wide and run this many rows, the first kToneSkipRows
// (while the error lines fill) not counted.
inline constexpr uint32_t kToneWidth = 256, kToneRows = 128, kToneSkipRows = 32;

// Step s of the gray ramp is the input level 255 - s: 0 is white.
inline constexpr int kToneStep = 5;

struct ToneStep {
  int step = 0;
  double target =
      0;  // ink the entry asks for, in levels (255: a large drop per cell)
  double laid = 0;  // ink laid, in the same levels
};

// The target per input level (0 black .. 255 white), in ink levels: a tone
// table's entry (toneTable true) asks for the black ink of the colour
// table's gray diagonal, interpolated between its nodes; a jitter-curve
// entry for its gray ramp. reach (0..1 of a large drop per cell) caps it
// where the engine's arithmetic lays no more (a tone table's nodes, between
// which the engine interpolates).
std::array<double, 256> MonoToneTarget(const LutRecord& lut, bool toneTable,
                                       double reach);

// Halftones a flat at every step through instance (negotiated, lineWidth at
// least kToneWidth). Throws std::runtime_error naming the result code when
// a band fails.
std::vector<ToneStep> MeasureMonoTone(HalftoneInstance* instance, int bits,
                                      const DropModel& drops,
                                      const std::array<double, 256>& target);

// Empty when every step lies within one level of its target and no step
// lays less ink than the one before (by more than a quarter level, the
// dither's wander on a flat); else what is wrong, naming the step: a fall
// before a miss.
std::string JudgeTone(const std::vector<ToneStep>& steps,
                      const std::string& ink);

}  // namespace cmht::tools

#endif  // CMHT_TOOLS_DECODE_TONE_CHECK_H
