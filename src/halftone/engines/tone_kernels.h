// The error-diffusion kernels of the tone-table engines, as data: how each
// splits a dot's error over the error line and the carry, and the ink limits
// at which each engine changes kernel.
#ifndef CMHT_HALFTONE_ENGINES_TONE_KERNELS_H
#define CMHT_HALFTONE_ENGINES_TONE_KERNELS_H

#include <array>
#include <cstdint>

#include "halftone/engines/band_frame.h"

namespace cmht {
// Tables laid out by hand, one row per line.
// clang-format off

// A tone-table kernel splits the error err of a dot into e = err >> shift
// (rounding toward minus infinity) and the remainder err AND mask. The carry
// to the next dot becomes remainder + entry x + 1 + carryShare x e (the next
// column's entry is folded into the carry), entry x + 1 becomes nextShare x e,
// and the runs add their multiples of e to the entries they name. Entries
// left of x + 1 carry error to the next row.
template <size_t N>
struct ToneKernel {
  int32_t shift;
  int32_t mask;
  int32_t carryShare;
  int32_t nextShare;
  std::array<Run, N> runs;
};

template <size_t N>
constexpr ToneKernel<N> MakeToneKernel(int32_t shift, int32_t mask,
                                       int32_t carryShare, int32_t nextShare,
                                       const Run (&runs)[N]) {
  ToneKernel<N> k{shift, mask, carryShare, nextShare, {}};
  for (size_t i = 0; i < N; ++i) k.runs[i] = runs[i];
  return k;
}

// Number of e that a kernel hands out.
template <size_t N>
constexpr int32_t Parts(const ToneKernel<N>& k) {
  return k.carryShare + k.nextShare + RunParts(k.runs);
}

// ToneEngineDouble and the binary engines (Kernel64 also ToneEngineQuad).
// Columns: shift, mask, carry share, share of entry x + 1, then the runs
// {from, to, multiple} by distance from x.
inline constexpr auto kKernel8A = MakeToneKernel(3, 7, 3, 0,
    {{-2, -1, 1}, {0, 0, 2}, {2, 2, 1}});
inline constexpr auto kKernel8B = MakeToneKernel(3, 7, 2, 1,
    {{-2, -1, 1}, {0, 0, 2}, {2, 2, 1}});
inline constexpr auto kKernel16 = MakeToneKernel(4, 15, 3, 1,
    {{-4, -3, 1}, {-2, 0, 2}, {2, 2, 2}, {3, 4, 1}});
inline constexpr auto kKernel32 = MakeToneKernel(5, 31, 3, 3,
    {{-7, -4, 1}, {-3, 0, 2}, {2, 3, 3}, {4, 4, 2}, {5, 5, 3}, {6, 8, 1}});
// The remainder keeps only the low five bits (mask 31, not 63): when bit 5 of
// err is set, 32 units of the dot's error are dropped.
inline constexpr auto kKernel64 = MakeToneKernel(6, 31, 4, 3,
    {{-12, -10, 1}, {-9, -4, 2}, {-3, 0, 3}, {2, 6, 3}, {7, 13, 2},
     {14, 14, 1}});

static_assert(Parts(kKernel8A) == 8 && Parts(kKernel8B) == 8);
static_assert(Parts(kKernel16) == 16 && Parts(kKernel32) == 32);
static_assert(Parts(kKernel64) == 64);

// ToneEngineQuad, same columns. Every kernel here sets entry x + 1 to 0.
inline constexpr auto kKernelQ32A = MakeToneKernel(5, 31, 2, 0,
    {{-10, -6, 1}, {-5, 0, 2}, {2, 5, 2}, {6, 10, 1}});
inline constexpr auto kKernelQ32B = MakeToneKernel(5, 31, 2, 0,
    {{-14, 0, 1}, {2, 3, 2}, {4, 14, 1}});
// Five-bit remainder, as Kernel64.
inline constexpr auto kKernelQ64 = MakeToneKernel(6, 31, 2, 0,
    {{-26, -5, 1}, {-4, 0, 2}, {2, 6, 2}, {7, 26, 1}});
inline constexpr auto kKernelQ16A = MakeToneKernel(4, 15, 8, 0,
    {{-4, -1, 1}, {0, 0, 2}, {2, 3, 1}});
inline constexpr auto kKernelQ8 = MakeToneKernel(3, 7, 2, 0,
    {{-2, -1, 1}, {0, 0, 2}, {2, 2, 2}});
inline constexpr auto kKernelQ16B = MakeToneKernel(4, 15, 4, 0,
    {{-4, 0, 1}, {2, 2, 4}, {3, 3, 2}, {4, 4, 1}});
inline constexpr auto kKernelQ16C = MakeToneKernel(4, 15, 2, 0,
    {{-4, -3, 1}, {-2, -1, 2}, {0, 0, 3}, {2, 3, 2}, {4, 4, 1}});

static_assert(Parts(kKernelQ32A) == 32 && Parts(kKernelQ32B) == 32);
static_assert(Parts(kKernelQ64) == 64 && Parts(kKernelQ8) == 8);
static_assert(Parts(kKernelQ16A) == 16 && Parts(kKernelQ16B) == 16 &&
              Parts(kKernelQ16C) == 16);

// The ink limits (on the scale of S, all strict) at which the engines change
// kernel, one row per engine. ToneEngineDouble and the binary engines: a dot
// spreads Kernel8B above dotWide, Kernel32 above dotMiddle, else Kernel64; a
// level without a dot spreads Kernel8A above noneWide, else Kernel16 (a
// code-3 dot always Kernel8A).
struct ToneInkLimits {
  int32_t noneWide;
  int32_t dotWide;
  int32_t dotMiddle;
};
//                                                 noneWide  dotWide  dotMiddle
inline constexpr ToneInkLimits kToneDoubleLimits   = {3072,     6144,    768};
inline constexpr ToneInkLimits kBinaryDoubleLimits = {3072,     6144,    768};
inline constexpr ToneInkLimits kBinaryLimits       = {1280,     2560,    256};

// ToneEngineQuad: one row per limit, highest first; above a row's limit a dot
// and a level without one spread that row's kernels, below the last limit
// KernelQ64 and KernelQ16C (a code-3 dot always KernelQ32A).
//   above 2048: KernelQ32A, KernelQ16A
//   above 1536: Kernel64,   KernelQ8
//   above  768: KernelQ32B, KernelQ16B
inline constexpr int32_t kQuadInkLimits[] = {2048, 1536, 768};

// clang-format on
}  // namespace cmht

#endif  // CMHT_HALFTONE_ENGINES_TONE_KERNELS_H
