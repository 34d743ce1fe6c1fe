// ColourEngineDouble: every code in every plane, spread with its own kernels
// (the large kernel on twice the error).
//
// The engine runs its four planes one after the other over chunks of
// columns, where the other colour engines run all four at every dot: the
// front end (grid nodes and amounts) and what the planes take of the matrix
// are worked out once per column, and each plane's loop keeps its carry and
// the entry of the next column in registers. Its planes share nothing, so
// the dots are those of ColourStep's order.
#include "halftone/engines/band_frame.h"
#include "halftone/engines/colour_step.h"
#include "halftone/engines/engines.h"
#include "halftone/engines/jitter_step.h"
#include "halftone/halftone_instance.h"

namespace cmht {

namespace {

// Local to this file, as is every function of the band loop made for it.
struct Double : DiffuseEveryPlane<DoubleKernels> {};

// What a dot of an ink level takes from the level tables, in one record.
struct Level {
  uint32_t dens;  // the level's total share; 0 for level 0, never wide
  int32_t limit;  // thresholdCurve[dens]
  uint32_t large;
  uint32_t largeMiddle;
};

class DoubleChunks : public ColourStep<Double> {
  using Base = ColourStep<Double>;

 public:
  static constexpr uint32_t kChunkDots = 256;

  struct CallTables : Base::CallTables {
    Level levels[256];
  };

  DoubleChunks(const HalftoneInstance& ht, const Band& band, CallTables& call)
      : Base(ht, band, call), levels_(call.levels) {
    for (uint32_t k = 0; k < 256; ++k) {
      const uint32_t dens = tables_.Total(k);
      levels_[k] = {k == 0 ? 0 : dens, tables_.Limit(dens), tables_.Large(k),
                    tables_.LargeMiddle(k)};
    }
  }

  template <class Source>
  CMHT_PER_DOT void Chunk(Source& source, uint32_t col, uint32_t n,
                          uint32_t* codes) {
    Column columns[kChunkDots];
    const MatrixRow matrix = matrix_;
    for (uint32_t i = 0; i < n; ++i) {
      const uint32_t c = (col + i) & matrix.mask;
      const uint32_t thr = matrix.cells[c];
      const uint32_t thr2 = matrix.cells[matrix.mask - c];
      const int32_t t = kModulationCurve[thr & 0xFE];
      Column& column = columns[i];
      column.amounts = Amounts(source.Next(), thr);
      column.t[0] = lastCell_ - thr;
      column.t[1] = thr;
      column.t[2] = thr2;
      column.t[3] = lastCell_ - thr2;
      column.plus = t;
      column.minus = -t;
      column.thrEven = (thr & 1) == 0 ? -1 : 0;
    }
    uint8_t planeCodes[4][kChunkDots];
    RunPlane<0>(columns, col, n, planeCodes[0]);
    RunPlane<1>(columns, col, n, planeCodes[1]);
    RunPlane<2>(columns, col, n, planeCodes[2]);
    RunPlane<3>(columns, col, n, planeCodes[3]);
    for (uint32_t i = 0; i < n; ++i) {
      codes[i] = planeCodes[0][i] | uint32_t{planeCodes[1][i]} << 8 |
                 uint32_t{planeCodes[2][i]} << 16 |
                 uint32_t{planeCodes[3][i]} << 24;
    }
  }

 private:
  // What the planes take of one column: plane p's threshold t[p], the limit
  // shifts (+T for plane 0, -T for the others) and the parity of thr as a
  // mask (all ones when even).
  struct Column {
    uint32_t amounts;
    uint32_t t[4];
    int32_t plus;
    int32_t minus;
    int32_t thrEven;
  };

  // Plane p over a chunk. Above the wide limit the dot is DiffuseLevel's
  // decision and DoubleKernels::Wide's spread, with the entry of the next
  // column kept in a register: the next dot reads it from there rather than
  // through memory, and nothing writes it back before that dot replaces it.
  // Any other dot goes through DiffusePlane on the line itself.
  template <int kPlane>
  CMHT_PER_DOT void RunPlane(const Column* columns, uint32_t col, uint32_t n,
                             uint8_t* out) {
    const Level* levels = levels_;
    int32_t* x = lines_[kPlane] + col;
    int32_t carry = carry_[kPlane];
    int32_t entry = x[0];
    for (uint32_t i = 0; i < n; ++i, ++x) {
      const Column& column = columns[i];
      const uint32_t k = (column.amounts >> (8 * kPlane)) & 0xFF;
      const Level level = levels[k];
      const uint32_t t = column.t[kPlane];
      const int32_t limitShift = kPlane == 0 ? column.plus : column.minus;
      // Plane 1 takes the even choice when thr is even, the others when odd.
      const int32_t evenMask = kPlane == 1 ? column.thrEven : ~column.thrEven;
      if (level.dens < DoubleKernels::kWideFrom) {
        x[0] = entry;
        out[i] = static_cast<uint8_t>(DiffusePlane<DoubleKernels, true>(
            tables_, k, t, limitShift, evenMask != 0, x, carry));
        entry = x[1];
        continue;
      }
      const int32_t a =
          Plus(static_cast<int32_t>(level.dens), Plus(entry, 16) >> 5);
      const uint32_t small = a >= Plus(level.limit, limitShift) ? 1 : 0;
      const uint32_t large = level.large > t ? 1 : 0;
      const uint32_t screened = (level.largeMiddle > t ? 1 : 0) | large;
      out[i] =
          static_cast<uint8_t>(((small & ~screened) | screened << 1) + large);
      const uint32_t dot = small | screened;
      const int32_t err = Minus(a, static_cast<int32_t>(255 & (0u - dot)));
      const int32_t f = Times(4, err);
      const auto dotShare = static_cast<int32_t>(0u - dot);
      const int32_t none = ~dotShare;
      const int32_t noneEven = f & evenMask & none;
      const int32_t noneOdd = f & ~evenMask & none;
      const int32_t edge = Times(2, err) & dotShare;  // D16's outer shares
      x[-4] = Plus(x[-4], edge);
      x[-3] = Plus(x[-3], edge | noneEven);
      x[-2] = Plus(x[-2], f);
      x[-1] = Plus(x[-1], Plus(f, noneOdd));
      x[0] = Plus(Plus(f, f & none), carry);
      carry = f & dotShare;
      entry = Plus(x[1], Plus(f, noneEven));
      x[2] = Plus(x[2], f);
      x[3] = Plus(x[3], edge | noneOdd);
      x[4] = Plus(x[4], edge);
    }
    x[0] = entry;
    carry_[kPlane] = carry;
  }

  Level* levels_;
};

}  // namespace

uint32_t ColourEngineDouble(HalftoneInstance& ht, const Band& band) noexcept {
  return RunBand<DoubleChunks>(ht, band);
}

}  // namespace cmht
