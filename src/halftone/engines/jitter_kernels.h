// The error-diffusion kernels of the jitter-curve and colour engines, as
// data: how each spreads a dot's error over the error line and the carry,
// and the share limits at which each family changes kernel.
#ifndef CMHT_HALFTONE_ENGINES_JITTER_KERNELS_H
#define CMHT_HALFTONE_ENGINES_JITTER_KERNELS_H

#include <array>
#include <cstdint>

#include "halftone/engines/band_frame.h"

namespace cmht {
// Tables laid out by hand, one row per line.
// clang-format off

// Runs add their multiples of the base to the entries they name (never
// entry x itself); then entry x := own x base + carry and the carry becomes
// carryShare x base.
template <size_t N>
struct DotKernel {
  int32_t own;
  int32_t carryShare;
  std::array<Run, N> runs;
};

template <size_t N>
constexpr DotKernel<N> MakeDotKernel(int32_t own, int32_t carryShare,
                                     const Run (&runs)[N]) {
  DotKernel<N> k{own, carryShare, {}};
  for (size_t i = 0; i < N; ++i) k.runs[i] = runs[i];
  return k;
}

template <size_t N>
constexpr int32_t Parts(const DotKernel<N>& k) {
  return k.own + k.carryShare + RunParts(k.runs);
}

// JitterEngine, and the planes of ColourEngineSquare and ColourEngine180.
// The J32A and J32C kernels place one share by the parity of the matrix
// value; "even" is the choice made for an even thr (inverted in some colour
// planes).
// Columns: own share, carry share, then the runs {from, to, multiple} by
// distance from x.
inline constexpr auto kKernelJ8 = MakeDotKernel(2, 1,
    {{-2, -1, 1}, {1, 1, 2}, {2, 2, 1}});
inline constexpr auto kKernelJ32AEven = MakeDotKernel(4, 4,
    {{-4, -2, 2}, {-1, -1, 4}, {1, 2, 4}, {3, 5, 2}});
inline constexpr auto kKernelJ32AOdd = MakeDotKernel(6, 4,
    {{-4, -2, 2}, {-1, -1, 4}, {1, 2, 4}, {3, 4, 2}});
inline constexpr auto kKernelJ32B = MakeDotKernel(3, 3,
    {{-7, -6, 1}, {-5, -2, 2}, {-1, -1, 3}, {1, 3, 3}, {4, 7, 1}});
inline constexpr auto kKernelJ32CEven = MakeDotKernel(2, 2,
    {{-10, -5, 1}, {-4, -1, 2}, {1, 4, 2}, {5, 9, 1}, {10, 10, 1}});
inline constexpr auto kKernelJ32COdd = MakeDotKernel(2, 2,
    {{-10, -5, 1}, {-4, -1, 2}, {1, 4, 2}, {5, 9, 1}, {11, 11, 1}});
// The runs that J32CEven and J32COdd share.
inline constexpr auto kKernelJ32CShared = MakeDotKernel(2, 2,
    {{-10, -5, 1}, {-4, -1, 2}, {1, 4, 2}, {5, 9, 1}});
inline constexpr auto kKernelJ8Z = MakeDotKernel(8, 0,
    {{-2, -2, 4}, {-1, -1, 8}, {1, 1, 8}, {2, 2, 4}});

// JitterEngineTall (no use of the parity).
inline constexpr auto kKernelT8 = MakeDotKernel(3, 1,
    {{-2, -1, 1}, {1, 2, 1}});
inline constexpr auto kKernelT16 = MakeDotKernel(16, 4,
    {{-2, -2, 2}, {-1, -1, 4}, {1, 1, 4}, {2, 2, 2}});
inline constexpr auto kKernelT32A = MakeDotKernel(8, 6,
    {{-4, -2, 2}, {-1, -1, 4}, {1, 4, 2}});
inline constexpr auto kKernelT32B = MakeDotKernel(2, 2,
    {{-9, -5, 1}, {-4, -1, 2}, {1, 4, 2}, {5, 11, 1}});
inline constexpr auto kKernelT8Z = MakeDotKernel(16, 0,
    {{-1, -1, 8}, {1, 1, 8}});

// ColourEngineDouble.
inline constexpr auto kKernelD16 = MakeDotKernel(2, 2,
    {{-4, -3, 1}, {-2, -1, 2}, {1, 2, 2}, {3, 4, 1}});
inline constexpr auto kKernelD32A = MakeDotKernel(2, 0,
    {{-7, -6, 1}, {-5, -4, 2}, {-3, -1, 3}, {1, 3, 3}, {4, 5, 2}, {6, 7, 1}});
inline constexpr auto kKernelD32B = MakeDotKernel(2, 0,
    {{-10, -6, 1}, {-5, -1, 2}, {1, 5, 2}, {6, 10, 1}});
inline constexpr auto kKernelD8ZEven = MakeDotKernel(8, 0,
    {{-3, -2, 4}, {-1, -1, 4}, {1, 1, 8}, {2, 2, 4}});
inline constexpr auto kKernelD8ZOdd = MakeDotKernel(8, 0,
    {{-2, -2, 4}, {-1, -1, 8}, {1, 1, 4}, {2, 3, 4}});

// 8 parts of a base four times the error (twice for D16: 16 parts).
static_assert(Parts(kKernelJ8) == 8 && Parts(kKernelT8) == 8);
static_assert(Parts(kKernelD16) == 16);
static_assert(Parts(kKernelJ32AEven) == 32 && Parts(kKernelJ32AOdd) == 32);
static_assert(Parts(kKernelJ32B) == 32 && Parts(kKernelJ32CEven) == 32 &&
              Parts(kKernelJ32COdd) == 32 && Parts(kKernelJ8Z) == 32);
static_assert(Parts(kKernelT16) == 32 && Parts(kKernelT32A) == 32 &&
              Parts(kKernelT32B) == 32 && Parts(kKernelT8Z) == 32);
static_assert(Parts(kKernelD32A) == 32 && Parts(kKernelD32B) == 32 &&
              Parts(kKernelD8ZEven) == 32 && Parts(kKernelD8ZOdd) == 32);

// The share limits (of the level's total share dens, 1 to 255, all strict)
// at which each family changes kernel, one row per family. Square and 180
// dpi: a small dot spreads KernelJ8 above wide, J32A above middle, J32B above
// narrow, else J32C; no dot KernelJ8 above wide, else J8Z. Tall: a small dot
// KernelT8 above wide, T16 above middle, T32A above narrow, else T32B; no
// dot T8, T16 and else T8Z. Colour double: a small dot KernelD16 above wide,
// D32A above middle, else D32B; no dot always D8Z. Codes 2 and 3 spread
// J8, T8 and D16 at any share.
struct ShareLimits {
  uint32_t wide;
  uint32_t middle;
  uint32_t narrow;
};
//                                              wide  middle  narrow
inline constexpr ShareLimits kSquareShareLimits = {15,     3,      1};
inline constexpr ShareLimits kTallShareLimits   = {111,    8,      2};
inline constexpr ShareLimits kDoubleShareLimits = {14,     3,      0};

// clang-format on
}  // namespace cmht

#endif  // CMHT_HALFTONE_ENGINES_JITTER_KERNELS_H
