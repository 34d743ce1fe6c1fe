// The caller's adjustments as three channel curves and a saturation amount.
//
// The caller asks for brightness, contrast, saturation and gamma changes,
// per-channel offsets and per-channel curves of its own (option 256). They
// become one 256-entry curve per channel: index = a grid colour's level of
// that channel, value = the level at which the adjustment pass reads the
// table for it. Everything is integer arithmetic on levels 0..255.
#ifndef CMHT_COLOUR_COMPUTE_ADJUSTMENT_CURVES_H
#define CMHT_COLOUR_COMPUTE_ADJUSTMENT_CURVES_H

#include <array>
#include <cstdint>

#include "cmht/cmht.h"

namespace cmht {

struct AdjustmentState {
  void* self;              // the state's own block
  int32_t saturation;      // -50..50, from the block
  int32_t curves[3][256];  // red, green, blue; each value 0..255
};

// Builds the state from an adjustment block (the adjustment pass hands in a
// copy whose saturation may already carry the resource's boost). Checks, in
// this order: memory for the state (ResultNoMemory), reserved not 0, then
// brightness, contrast, saturation, the three offsets outside -50..50
// (ResultBadParameter), then the gamma of option 1 outside 100..300
// (ResultBadValue). On success *state receives the state, which the caller
// releases with ReleaseAdjustmentState; on failure nothing is left behind.
[[nodiscard]] uint32_t BuildAdjustmentState(const AdjustmentBlock& block,
                                            AdjustmentState** state) noexcept;

// Releases a state from BuildAdjustmentState; null is accepted.
void ReleaseAdjustmentState(AdjustmentState* state) noexcept;

// Changes count colour entries of 4 bytes in place (byte 0 unused; red,
// green and blue at bytes 1, 2 and 3): first the saturation, which keeps
// the lowest channel and stretches the other two away from it, then each
// channel through its curve. Defined with the adjustment pass.
void ApplyAdjustment(const AdjustmentState& state, uint8_t* entries,
                     uint32_t count) noexcept;

// The tone curve of brightness and contrast (each -50..50), before gamma,
// offsets and smoothing: tone[i] for levels i = 0..255, each 0..255.
void BuildToneCurve(int32_t brightness, int32_t contrast,
                    int32_t tone[256]) noexcept;

// 255 x (x/255)^(gamma/100) rounded to a whole level, worked in units of
// 5000 x ln. x 0..255, gamma 100..300 in hundredths; returns 0..255.
int32_t GammaLevel(int32_t x, int32_t gamma) noexcept;

// 5000 x ln n as the sum of the rounded logarithms of n's prime factors,
// for n = 1..511 (PrimeLog(1) = 0). Returns 0 for n outside that range.
uint32_t PrimeLog(uint32_t n) noexcept;

// 5000 x ln p rounded, for the 97 primes p = 2 .. 509; entries 97..99 are 0.
extern const uint32_t primeLogTable[100];

// GammaLevel(i, 180) - GammaLevel(i, 150) and the same for 220, i = 0..255.
// Computed from GammaLevel when the library is compiled.
extern const std::array<int32_t, 256> gammaDelta180;
extern const std::array<int32_t, 256> gammaDelta220;

}  // namespace cmht

#endif
