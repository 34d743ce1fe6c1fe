// The per-dot step of the engines that read the tone table (monochrome
// instances with level pairs), and the kernels that the two-to-one and the
// binary engines spread their error with.
//
// Tone table (levelTable): 256 entries of two u32 words, entry v at words
// 2v and 2v + 1, indexed by the input level v (0 black to 255 white):
//   w0 = (D << 16) | S   S: ink of the level, 0 to 65535 (65535 = every dot);
//                        D: S minus the level's error-diffusion threshold,
//                        signed 16-bit
//   w1 = R               matrix cells that carry a code-3 dot, signed 32-bit
// Error unit: error line 0 and the carry hold ink on the scale of S.
#ifndef CMHT_HALFTONE_ENGINES_TONE_STEP_H
#define CMHT_HALFTONE_ENGINES_TONE_STEP_H

#include <array>
#include <cstdint>

#include "halftone/halftone_instance.h"
#include "halftone/engines/band_frame.h"

namespace cmht {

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

template <const auto& K>
inline void SpreadTone(int32_t err, int32_t* x, int32_t& carry) {
  static_assert(Skips(K.runs, 1), "entry x + 1 is folded into the carry");
  const int32_t e = err >> K.shift;
  carry = Plus(Plus(err & K.mask, x[1]), Times(K.carryShare, e));
  x[1] = Times(K.nextShare, e);
  AddRuns<K>(x, e);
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

// The step of every tone-table engine. Config gives:
//   kBitsPerDot, kLargeByCells (code 3 placed by R against the matrix),
//   kDotInk (ink one dot removes), kDotCode (code of a diffused dot),
//   SpreadLarge(err, x, carry), SpreadDot(err, S, x, carry),
//   SpreadNone(err, S, x, carry).
template <class Config>
class ToneStep {
 public:
  static constexpr int kBitsPerDot = Config::kBitsPerDot;
  static constexpr int kPlanes = 1;
  static constexpr int kPixelBytes = 1;
  static constexpr bool kAverages = false;

  ToneStep(const HalftoneInstance& ht, const Band& /*band*/)
      : tone_(reinterpret_cast<const uint32_t*>(ht.blocks[kLevelTable].data)),
        line_(ErrorLine(ht, 0)) {}

  uint32_t Step(uint32_t v, uint32_t col, uint32_t thr) {
    const uint32_t w0 = tone_[2 * v];
    bool large = false;
    if constexpr (Config::kLargeByCells) {
      large = static_cast<int32_t>(tone_[2 * v + 1]) >
              static_cast<int32_t>(thr);
    }
    // A level without ink and threshold: the screen alone decides, and
    // neither the carry nor the line changes.
    if (w0 == 0) return large ? 3 : 0;

    int32_t* x = line_ + col;
    const auto s = static_cast<int32_t>(w0 & 0xFFFF);
    const auto d = static_cast<int32_t>(static_cast<int16_t>(w0 >> 16));
    const int32_t t = kModulationCurve[thr & 0xFE];
    const int32_t a = Plus(s, carry_);
    if (large) {
      Config::SpreadLarge(Minus(a, Config::kDotInk), x, carry_);
      return 3;
    }
    if (Plus(d, carry_) >= 256 * t) {
      Config::SpreadDot(Minus(a, Config::kDotInk), s, x, carry_);
      return Config::kDotCode;
    }
    Config::SpreadNone(a, s, x, carry_);
    return 0;
  }

 private:
  const uint32_t* tone_;
  int32_t* line_;
  int32_t carry_ = 0;  // the full error the next dot adds
};

}  // namespace cmht

#endif
