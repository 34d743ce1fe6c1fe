// The per-dot diffusion step on an ink level that the jitter-curve engines
// run once per dot and the colour engines once per plane, and the kernel
// choice of the three families (square and 180 dpi, tall, colour double);
// the kernels themselves and the share limits are in jitter_kernels.h.
//
// Error unit: an error-line entry holds error in 1/32 of a share step (a
// share runs 0 to 255, a dot of any code removes 255) and is read as
// (entry + 16) >> 5. Every kernel hands out 32 times the error it spreads.
// The carry is the share of the previous dot for the next row at the current
// column: a dot writes its own entry as own x base + carry and leaves in the
// carry its share for the entry right of it.
#ifndef CMHT_HALFTONE_ENGINES_JITTER_STEP_H
#define CMHT_HALFTONE_ENGINES_JITTER_STEP_H

#include <cassert>
#include <cstdint>

#include "halftone/engines/band_frame.h"
#include "halftone/engines/jitter_kernels.h"
#include "halftone/halftone_instance.h"

namespace cmht {

template <const auto& K>
CMHT_PER_DOT void Spread(int32_t base, int32_t* x, int32_t& carry) {
  static_assert(Skips(K.runs, 0), "entry x is written by its own share");
  AddRuns<K>(x, base);
  x[0] = Plus(Times(K.own, base), carry);
  carry = Times(K.carryShare, base);
}

// The kernel choice of each family. Large: code 3 and code 2 on a - 255.
// Small: code 1 on u = a - 255. None: no dot, on a. dens is the level's
// total share (1 to 255 here).
// From a share of kWideFrom on, every code of a family spreads one kernel and
// only the base tells a dot from none: Wide(err, dot, even, x, carry)
// spreads it on the dot's error err (a - 255 or a) without a branch on the
// decision dot (1 or 0).
struct SquareKernels {
  // dens above the wide limit: KernelJ8 on 4 x (a - 255) for a dot of any
  // code, on 4 x a for none.
  static constexpr uint32_t kWideFrom = kSquareShareLimits.wide + 1;
  CMHT_PER_DOT static void Wide(int32_t err, uint32_t, bool, int32_t* x,
                                int32_t& carry) {
    Spread<kKernelJ8>(Times(4, err), x, carry);
  }
  CMHT_PER_DOT static void Large(int32_t a, bool, int32_t* x, int32_t& carry) {
    Spread<kKernelJ8>(Times(4, Minus(a, 255)), x, carry);
  }
  CMHT_PER_DOT static void Small(int32_t u, uint32_t dens, bool even,
                                 int32_t* x, int32_t& carry) {
    if (dens > kSquareShareLimits.wide) {
      Spread<kKernelJ8>(Times(4, u), x, carry);
    } else if (dens > kSquareShareLimits.middle) {
      // J32AEven and J32AOdd in one: +5 gains 2u on the even choice, the
      // own share is 6u instead of 4u on the odd one.
      const int32_t odd = even ? 0 : u;
      AddRuns<kKernelJ32AOdd>(x, u);
      x[5] = Plus(x[5], Times(2, Minus(u, odd)));
      x[0] = Plus(Plus(Times(4, u), Times(2, odd)), carry);
      carry = Times(4, u);
    } else if (dens > kSquareShareLimits.narrow) {
      Spread<kKernelJ32B>(u, x, carry);
    } else {
      // J32CEven and J32COdd in one: the last share goes to +10 or +11.
      const int32_t odd = even ? 0 : u;
      AddRuns<kKernelJ32CShared>(x, u);
      x[10] = Plus(x[10], Minus(u, odd));
      x[11] = Plus(x[11], odd);
      x[0] = Plus(Times(2, u), carry);
      carry = Times(2, u);
    }
  }
  CMHT_PER_DOT static void None(int32_t a, uint32_t dens, bool, int32_t* x,
                                int32_t& carry) {
    if (dens > kSquareShareLimits.wide) {
      Spread<kKernelJ8>(Times(4, a), x, carry);
    } else {
      Spread<kKernelJ8Z>(a, x, carry);
    }
  }
};

struct TallKernels {
  // dens above the wide limit: KernelT8 on 4 x (a - 255) for a dot, on
  // 4 x a for none.
  static constexpr uint32_t kWideFrom = kTallShareLimits.wide + 1;
  CMHT_PER_DOT static void Wide(int32_t err, uint32_t, bool, int32_t* x,
                                int32_t& carry) {
    Spread<kKernelT8>(Times(4, err), x, carry);
  }
  CMHT_PER_DOT static void Large(int32_t a, bool, int32_t* x, int32_t& carry) {
    Spread<kKernelT8>(Times(4, Minus(a, 255)), x, carry);
  }
  CMHT_PER_DOT static void Small(int32_t u, uint32_t dens, bool, int32_t* x,
                                 int32_t& carry) {
    if (dens > kTallShareLimits.wide) {
      Spread<kKernelT8>(Times(4, u), x, carry);
    } else if (dens > kTallShareLimits.middle) {
      Spread<kKernelT16>(u, x, carry);
    } else if (dens > kTallShareLimits.narrow) {
      Spread<kKernelT32A>(u, x, carry);
    } else {
      Spread<kKernelT32B>(u, x, carry);
    }
  }
  CMHT_PER_DOT static void None(int32_t a, uint32_t dens, bool, int32_t* x,
                                int32_t& carry) {
    if (dens > kTallShareLimits.wide) {
      Spread<kKernelT8>(Times(4, a), x, carry);
    } else if (dens > kTallShareLimits.middle) {
      Spread<kKernelT16>(a, x, carry);
    } else {
      Spread<kKernelT8Z>(a, x, carry);
    }
  }
};

struct DoubleKernels {
  // Above the wide limit a dot of any code spreads KernelD16 on 2 x err and
  // none D8Z (its even or odd form) on 4 x err; Wide spreads the union of
  // the three with the shares of the one that applies chosen by masks.
  static constexpr uint32_t kWideFrom = kDoubleShareLimits.wide + 1;
  CMHT_PER_DOT static void Wide(int32_t err, uint32_t dot, bool even,
                                int32_t* x, int32_t& carry) {
    const int32_t f = Times(4, err);
    const int32_t h = Times(2, err);
    // Masks from arithmetic: the parity of a real matrix changes at random
    // from dot to dot, and a branch on it would be mispredicted.
    const uint32_t none = dot ^ 1;
    const uint32_t evenBit = static_cast<uint32_t>(even);
    const auto dotShare = static_cast<int32_t>(0u - dot);
    const auto noneEven = static_cast<int32_t>(0u - (none & evenBit));
    const auto noneOdd = static_cast<int32_t>(0u - (none & (evenBit ^ 1)));
    const int32_t edge = h & dotShare;  // D16's outer shares
    x[-4] = Plus(x[-4], edge);
    x[-3] = Plus(x[-3], edge | (f & noneEven));
    x[-2] = Plus(x[-2], f);
    x[-1] = Plus(x[-1], Plus(f, f & noneOdd));
    x[1] = Plus(x[1], Plus(f, f & noneEven));
    x[2] = Plus(x[2], f);
    x[3] = Plus(x[3], edge | (f & noneOdd));
    x[4] = Plus(x[4], edge);
    x[0] = Plus(Plus(f, f & ~dotShare), carry);
    carry = f & dotShare;
  }
  CMHT_PER_DOT static void Large(int32_t a, bool, int32_t* x, int32_t& carry) {
    Spread<kKernelD16>(Times(2, Minus(a, 255)), x, carry);
  }
  CMHT_PER_DOT static void Small(int32_t u, uint32_t dens, bool, int32_t* x,
                                 int32_t& carry) {
    if (dens > kDoubleShareLimits.wide) {
      Spread<kKernelD16>(Times(2, u), x, carry);
    } else if (dens > kDoubleShareLimits.middle) {
      Spread<kKernelD32A>(u, x, carry);
    } else {
      Spread<kKernelD32B>(u, x, carry);
    }
  }
  // D8ZEven and D8ZOdd in one, the base split into its even and odd part
  // (one of them 0). With a real blue-noise matrix the parity of thr is a
  // coin toss from dot to dot and mispredicted as a branch half the time:
  // folding the parity choices here and in J32A and J32C took the A4 page
  // at 1440 x 720 from 6.6-6.9 s to 6.3-6.4 s with the same dots. (The
  // benchmark's matrix keeps bit 0 constant over 128 x 128 blocks, so there
  // the branches were predicted and the folds show no gain.)
  CMHT_PER_DOT static void None(int32_t a, uint32_t, bool even, int32_t* x,
                                int32_t& carry) {
    const int32_t four = Times(4, a);
    const int32_t fourOdd = even ? 0 : four;
    const int32_t fourEven = Minus(four, fourOdd);
    x[-3] = Plus(x[-3], fourEven);
    x[-2] = Plus(x[-2], four);
    x[-1] = Plus(x[-1], Plus(four, fourOdd));
    x[1] = Plus(x[1], Plus(four, fourEven));
    x[2] = Plus(x[2], four);
    x[3] = Plus(x[3], fourOdd);
    x[0] = Plus(Times(8, a), carry);
    carry = 0;
  }
};

// The level tables the step reads: the instance's dot totals, cell bounds
// and threshold curve, all reached from one pointer.
struct LevelTables {
  const HalftoneInstance* ht;
  uint32_t Total(uint32_t k) const { return ht->dotTotals[k].total; }
  uint32_t DotCells(uint32_t k) const { return ht->dotTotals[k].dotCells; }
  uint32_t Large(uint32_t k) const { return ht->dotBounds[k].large; }
  uint32_t LargeMiddle(uint32_t k) const {
    return ht->dotBounds[k].largeMiddle;
  }
  int32_t Limit(uint32_t dens) const { return ht->thresholdCurve[dens & 0xFF]; }
};

inline LevelTables LevelTablesOf(const HalftoneInstance& ht) { return {&ht}; }

// One dot on ink level k (0 to 255) against threshold t:
// codes 3 and 2 by the screen (the cell bounds of the level against t),
// code 1 by error diffusion on the level's total share against
// thresholdCurve[dens] + limitShift, where limitShift is -T or +T. A level
// whose code-1 share is 0 (dens 0) is screened without touching the line or
// the carry. Without middle dots the code-2 test is left out. entry is the
// value of x[0] (a caller may hold it in a register).
template <class Kernels, bool kMiddle>
CMHT_PER_DOT uint32_t DiffuseLevel(const LevelTables& tables, uint32_t k,
                                   uint32_t t, int32_t limitShift, bool even,
                                   int32_t entry, int32_t* x, int32_t& carry) {
  const uint32_t dens = tables.Total(k);
  assert(dens <= 255);  // a share in 1/255: the triple sums to 255 at most
  const uint32_t lo = tables.Large(k);
  const uint32_t hi = tables.LargeMiddle(k);
  if (dens == 0) {
    if (lo > t) return 3;
    return kMiddle && hi > t ? 2 : 0;
  }
  const int32_t a = Plus(static_cast<int32_t>(dens), Plus(entry, 16) >> 5);
  if constexpr (Kernels::kWideFrom <= 255) {
    if (dens >= Kernels::kWideFrom) {
      // The decision in flags and masks, not branches: which code wins
      // depends on the matrix and the error and is not predictable.
      // Measured on full rows of the peer's image: ColourEngineSquare 19.6
      // -> 27..30 Mpixels/s, ColourEngine180 27 -> 33, JitterEngine and
      // JitterEngineTall (with the shift table) 87 and 96 -> 100..108.
      // Written as bit operations: as choices the compiler makes them
      // branches again.
      const uint32_t small = a >= Plus(tables.Limit(dens), limitShift) ? 1 : 0;
      const uint32_t large = lo > t ? 1 : 0;
      const uint32_t screened = (kMiddle && hi > t ? 1 : 0) | large;
      // Code 3 for a large dot, 2 for a middle one, else the small decision.
      const uint32_t code = ((small & ~screened) | screened << 1) + large;
      const uint32_t dot = small | screened;
      Kernels::Wide(Minus(a, static_cast<int32_t>(255 & (0u - dot))), dot, even,
                    x, carry);
      return code;
    }
  }
  if (lo > t) {
    Kernels::Large(a, even, x, carry);
    return 3;
  }
  if (kMiddle && hi > t) {
    Kernels::Large(a, even, x, carry);
    return 2;
  }
  if (a >= Plus(tables.Limit(dens), limitShift)) {
    Kernels::Small(Minus(a, 255), dens, even, x, carry);
    return 1;
  }
  Kernels::None(a, dens, even, x, carry);
  return 0;
}

}  // namespace cmht

#endif
