// The nine halftone engines and the choice between them.
#ifndef CMHT_HALFTONE_ENGINES_ENGINES_H
#define CMHT_HALFTONE_ENGINES_ENGINES_H

#include <cstdint>

#include "halftone/engines/band_frame.h"
#include "halftone/halftone_instance.h"

namespace cmht {

// Each engine halftones one band of a negotiated instance whose band has
// passed Halftone's checks, and returns 0.
[[nodiscard]] uint32_t ToneEngineDouble(HalftoneInstance& ht,
                                        const Band& band) noexcept;
[[nodiscard]] uint32_t BinaryEngineDouble(HalftoneInstance& ht,
                                          const Band& band) noexcept;
[[nodiscard]] uint32_t BinaryEngine(HalftoneInstance& ht,
                                    const Band& band) noexcept;
[[nodiscard]] uint32_t ToneEngineQuad(HalftoneInstance& ht,
                                      const Band& band) noexcept;
[[nodiscard]] uint32_t JitterEngine(HalftoneInstance& ht,
                                    const Band& band) noexcept;
[[nodiscard]] uint32_t JitterEngineTall(HalftoneInstance& ht,
                                        const Band& band) noexcept;
[[nodiscard]] uint32_t ColourEngineSquare(HalftoneInstance& ht,
                                          const Band& band) noexcept;
[[nodiscard]] uint32_t ColourEngine180(HalftoneInstance& ht,
                                       const Band& band) noexcept;
[[nodiscard]] uint32_t ColourEngineDouble(HalftoneInstance& ht,
                                          const Band& band) noexcept;

enum class EngineKind : uint8_t {
  kNone,  // no engine fits: Halftone returns ResultUnsupported
  kToneEngineDouble,
  kBinaryEngineDouble,
  kBinaryEngine,
  kToneEngineQuad,
  kJitterEngine,
  kJitterEngineTall,
  kColourEngineSquare,
  kColourEngine180,
  kColourEngineDouble,
};

// The engine for an instance's halftoneMode, colourFlag, resolutions and
// ratioKind.
[[nodiscard]] EngineKind ChooseEngine(const HalftoneInstance& ht) noexcept;

}  // namespace cmht

#endif
