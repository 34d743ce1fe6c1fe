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
inline void Spread(int32_t base, int32_t* x, int32_t& carry) {
  static_assert(Skips(K.runs, 0), "entry x is written by its own share");
  AddRuns<K>(x, base);
  x[0] = Plus(Times(K.own, base), carry);
  carry = Times(K.carryShare, base);
}

// The kernel choice of each family. Large: code 3 and code 2 on a - 255.
// Small: code 1 on u = a - 255. None: no dot, on a. dens is the level's
// total share (1 to 255 here).
// From a share of kWideFrom on, every code of a family spreads one kernel and
// only the base tells a dot from none: Wide(a, dot, even, x, carry) spreads
// it without a branch on the decision (kWideFrom 256: no such path).
struct SquareKernels {
  // dens above the wide limit: KernelJ8 on 4 x (a - 255) for a dot of any
  // code, on 4 x a for none.
  static constexpr uint32_t kWideFrom = kSquareShareLimits.wide + 1;
  static void Wide(int32_t a, uint32_t dot, bool, int32_t* x, int32_t& carry) {
    Spread<kKernelJ8>(Times(4, Minus(a, static_cast<int32_t>(dot * 255))), x,
                      carry);
  }
  static void Large(int32_t a, bool, int32_t* x, int32_t& carry) {
    Spread<kKernelJ8>(Times(4, Minus(a, 255)), x, carry);
  }
  static void Small(int32_t u, uint32_t dens, bool even, int32_t* x,
                    int32_t& carry) {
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
  static void None(int32_t a, uint32_t dens, bool, int32_t* x, int32_t& carry) {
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
  static void Wide(int32_t a, uint32_t dot, bool, int32_t* x, int32_t& carry) {
    Spread<kKernelT8>(Times(4, Minus(a, static_cast<int32_t>(dot * 255))), x,
                      carry);
  }
  static void Large(int32_t a, bool, int32_t* x, int32_t& carry) {
    Spread<kKernelT8>(Times(4, Minus(a, 255)), x, carry);
  }
  static void Small(int32_t u, uint32_t dens, bool, int32_t* x,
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
  static void None(int32_t a, uint32_t dens, bool, int32_t* x, int32_t& carry) {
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
  // No branch-free path: above the wide limit a dot of any code spreads
  // KernelD16 on 2 x (a - 255) and none KernelD8Z on a, and applying both
  // (the one not taken on base 0) was slower on full rows, 26 -> 20
  // Mpixels/s: the longer chain from the decision to the next dot's entry
  // costs more than the branches it saves.
  static constexpr uint32_t kWideFrom = 256;
  static void Large(int32_t a, bool, int32_t* x, int32_t& carry) {
    Spread<kKernelD16>(Times(2, Minus(a, 255)), x, carry);
  }
  static void Small(int32_t u, uint32_t dens, bool, int32_t* x,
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
  static void None(int32_t a, uint32_t, bool even, int32_t* x, int32_t& carry) {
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

// The tables the step reads, taken from the instance once per call.
struct LevelTables {
  const DotTotals* totals;
  const DotBounds* bounds;
  const int16_t* thresholdCurve;
};

inline LevelTables LevelTablesOf(const HalftoneInstance& ht) {
  return {ht.dotTotals, ht.dotBounds, ht.thresholdCurve};
}

// One dot on ink level k (0 to 255) against threshold t:
// codes 3 and 2 by the screen (the cell bounds of the level against t),
// code 1 by error diffusion on the level's total share against
// thresholdCurve[dens] + limitShift, where limitShift is -T or +T. A level
// whose code-1 share is 0 (dens 0) is screened without touching the line or
// the carry. Without middle dots the code-2 test is left out. entry is the
// value of x[0] (a caller may hold it in a register).
template <class Kernels, bool kMiddle>
inline uint32_t DiffuseLevel(const LevelTables& tables, uint32_t k, uint32_t t,
                             int32_t limitShift, bool even, int32_t entry,
                             int32_t* x, int32_t& carry) {
  const uint32_t dens = tables.totals[k].total;
  assert(dens <= 255);  // a share in 1/255: the triple sums to 255 at most
  const uint32_t lo = tables.bounds[k].large;
  const uint32_t hi = tables.bounds[k].largeMiddle;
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
      const uint32_t large = lo > t ? 1 : 0;
      const uint32_t middle = kMiddle && hi > t ? 1 : 0;
      const uint32_t small =
          a >= Plus(tables.thresholdCurve[dens & 0xFF], limitShift) ? 1 : 0;
      uint32_t code = small;
      code ^= (code ^ 2) & (0u - middle);
      code ^= (code ^ 3) & (0u - large);
      Kernels::Wide(a, large | middle | small, even, x, carry);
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
  if (a >= Plus(tables.thresholdCurve[dens & 0xFF], limitShift)) {
    Kernels::Small(Minus(a, 255), dens, even, x, carry);
    return 1;
  }
  Kernels::None(a, dens, even, x, carry);
  return 0;
}

}  // namespace cmht

#endif
