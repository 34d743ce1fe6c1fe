// Which monochrome engine a halftone instance runs, from the parameters
// the caller passes and the kind of its dot-ratio resource, and what that
// engine's arithmetic lets it lay at most.
#ifndef CMHT_TOOLS_STORE_MONO_ENGINE_H
#define CMHT_TOOLS_STORE_MONO_ENGINE_H

#include <cstdint>
#include <vector>

namespace cmht::tools {

enum class MonoEngine {
  kNone,    // the parameters reach no monochrome engine
  kJitter,  // screen places middle and large drops, diffusion small ones
  kJitterTall,
  kToneDouble,  // screen places large drops, diffusion middle ones; a dot
                // counts 1
  kToneQuad,    // the same, every dot counted twice
  kBinary,      // one drop size, placed by diffusion
  kBinaryDouble,
};

// levelPairs: the dot-ratio resource carries level pairs (a tone table).
MonoEngine MonoEngineFor(uint32_t halftoneMode, uint32_t xResolution,
                         uint32_t yResolution, bool levelPairs);
const char* MonoEngineName(MonoEngine engine);

// The resolution class (1 to 4) that picks the threshold matrix from a
// halftone list.
int ResolutionClass(uint32_t xResolution, uint32_t yResolution);

// The largest share of cells the tone-table engines can give large drops
// on this matrix: the library scales shares to half the cells at 2880 dpi.
double LargestLargeShare(const std::vector<uint16_t>& matrix,
                         uint32_t xResolution);

// The most ink per cell (of a large drop in every cell) the engine can lay
// on this matrix with a middle drop of ink middleInk: ToneEngineQuad
// counts every dot twice, so it fills at most half the cells.
double EngineReach(MonoEngine engine, const std::vector<uint16_t>& matrix,
                   uint32_t xResolution, double middleInk);

}  // namespace cmht::tools

#endif  // CMHT_TOOLS_STORE_MONO_ENGINE_H
