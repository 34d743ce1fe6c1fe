// The adjustment curves: tone curve, gamma, offsets, smoothing, caller curves.
//
// Notation: every division truncates toward zero (C++ integer division);
// clamp limits a level to 0..255. The cubic products (x^3 x f) can pass 32
// bits (f reaches about 2.2 million for a contrast of 1) and are formed in
// 64 bits; every other intermediate fits in 32.
#include "colour/compute/adjustment_curves.h"

#include <cstring>

#include "base/memory.h"
#include "base/options.h"

namespace cmht {

// Column: 5000 x ln p rounded to the nearest integer, p the (k+1)-th prime.
// Rows of ten: primes 2..29, 31..71, 73..113, 127..173, 179..229, 233..281,
// 283..349, 353..409, 419..463, 467..509 (the last row ends with 3 unused 0).
constexpr uint32_t primeLogTable[100] = {
    3466,  5493,  8047,  9730,  11989, 12825, 14166, 14722, 15677, 16836,
    17170, 18055, 18568, 18806, 19251, 19851, 20388, 20554, 21023, 21313,
    21452, 21847, 22094, 22443, 22874, 23076, 23174, 23364, 23457, 23637,
    24221, 24376, 24600, 24672, 25020, 25086, 25281, 25469, 25590, 25766,
    25937, 25992, 26261, 26313, 26416, 26467, 26759, 27036, 27125, 27169,
    27255, 27382, 27424, 27627, 27745, 27861, 27974, 28011, 28120, 28192,
    28227, 28401, 28634, 28699, 28731, 28795, 29011, 29100, 29247, 29275,
    29332, 29417, 29527, 29608, 29688, 29740, 29818, 29920, 29970, 30069,
    30189, 30213, 30331, 30354, 30422, 30468, 30535, 30623, 30667, 30689,
    30732, 30859, 30941, 30982, 31063, 31103, 31162, 0,     0,     0,
};

namespace {

constexpr int32_t kGammaNone = 150;  // gamma 1.5 in hundredths: no change
constexpr uint32_t kPrimeLog255 = 27706;

constexpr bool IsOddPrime(uint32_t m) {
  for (uint32_t d = 3; d * d <= m; d += 2) {
    if (m % d == 0) return false;
  }
  return true;
}

// The small primes are divided out in order; since n <= 511 < 29 x 29, what
// is left above 1 is a single prime from 29 to 509, whose entry is found by
// counting the primes among the odd numbers from 29 up to it.
constexpr uint32_t PrimeLogOf(uint32_t n) {
  if (n < 1 || n > 511) return 0;
  constexpr uint32_t kSmall[9] = {2, 3, 5, 7, 11, 13, 17, 19, 23};
  uint32_t sum = 0;
  for (uint32_t k = 0; k < 9 && n != 1; ++k) {
    while (n % kSmall[k] == 0) {
      sum += primeLogTable[k];
      n /= kSmall[k];
    }
  }
  if (n == 1) return sum;
  uint32_t index = 9;  // the entry of 29
  for (uint32_t m = 29; m < n; m += 2) {
    if (IsOddPrime(m)) ++index;
  }
  return index < 97 ? sum + primeLogTable[index] : sum;
}

// With q the gamma in units of 1/2048, the level is the (n - 1) / 2 of the
// smallest odd n with 2048 PrimeLog(n) + 27706 q - 63855256 > PrimeLog(x) q,
// that is n / 511 > (x / 255)^gamma: 255 (x/255)^gamma rounded. For gamma
// 100..300 and x 1..254 the search ends at n <= 509 and all products fit
// in 32 bits (27706 x 6144 < 2^28).
constexpr int32_t GammaLevelOf(int32_t x, int32_t gamma) {
  if (x <= 0) return 0;
  if (x >= 255) return 255;
  const int32_t q = (gamma * 2048) / 100;
  const int32_t k = static_cast<int32_t>(kPrimeLog255) * q - 63855256;
  const int32_t v =
      static_cast<int32_t>(PrimeLogOf(static_cast<uint32_t>(x))) * q;
  uint32_t n = 1;
  while (n < 511 && 2048 * static_cast<int32_t>(PrimeLogOf(n)) + k <= v) n += 2;
  return static_cast<int32_t>((n - 1) / 2);
}

constexpr std::array<int32_t, 256> MakeGammaDelta(int32_t gamma) {
  std::array<int32_t, 256> delta{};
  for (int32_t i = 0; i < 256; ++i) {
    delta[static_cast<size_t>(i)] =
        GammaLevelOf(i, gamma) - GammaLevelOf(i, kGammaNone);
  }
  return delta;
}

constexpr int32_t Clamp(int64_t v) {
  return v < 0 ? 0 : v > 255 ? 255 : static_cast<int32_t>(v);
}

constexpr int64_t Cube(int32_t v) { return static_cast<int64_t>(v) * v * v; }

bool InRange(int32_t v) { return v >= -50 && v <= 50; }

// The gamma of option 1: 0, a missing entry or a null data pointer mean 150.
uint32_t GammaOption(const OptionList* options) {
  const void* data = FindOption(OptionGamma, options);
  if (data == nullptr) return kGammaNone;
  uint32_t gamma;
  std::memcpy(&gamma, data, sizeof gamma);
  return gamma == 0 ? kGammaNone : gamma;
}

}  // namespace

constexpr std::array<int32_t, 256> gammaDelta180 = MakeGammaDelta(180);
constexpr std::array<int32_t, 256> gammaDelta220 = MakeGammaDelta(220);

uint32_t PrimeLog(uint32_t n) noexcept { return PrimeLogOf(n); }

int32_t GammaLevel(int32_t x, int32_t gamma) noexcept {
  return GammaLevelOf(x, gamma);
}

void BuildToneCurve(int32_t brightness, int32_t contrast,
                    int32_t tone[256]) noexcept {
  for (int32_t i = 0; i < 256; ++i) tone[i] = i;

  // Brightness above 0: a line of slope a/100 from 0 that bends at k into a
  // cubic shoulder ending at 256; f makes both pieces meet with equal slope
  // (f in units of 1/65536, the cubic divided by 100 x 65536).
  if (brightness > 0) {
    const int32_t a = 10000 / (100 - brightness);
    const int32_t k = ((300 - a) * 256) / (2 * a);
    const int32_t f = (a * 65536) / (3 * (k - 256) * (k - 256));
    for (int32_t i = 0; i < 256; ++i) {
      tone[i] = i < k ? (tone[i] * a) / 100
                      : Clamp(256 + (Cube(tone[i] - 256) * f) / 6553600);
    }
  } else if (brightness < 0) {
    // A cubic toe from 0 up to k, then a line of slope a/100 through 256.
    const int32_t a = 10000 / (100 + brightness);
    const int32_t k = ((3 * a - 300) * 256) / (2 * a);
    const int32_t f = (a * 65536) / (3 * k * k);
    for (int32_t i = 0; i < 256; ++i) {
      tone[i] = i < k ? Clamp((Cube(tone[i]) * f) / 6553600)
                      : ((tone[i] - 256) * a + 25600) / 100;
    }
  }
  for (int32_t i = 0; i < 256; ++i) tone[i] = Clamp(tone[i]);

  // Contrast above 0: a toe below k1, a line of slope a/100 through 128 up
  // to k2, and a shoulder above. The piece is chosen by the index, the
  // formula applied to the value the brightness step left.
  if (contrast > 0) {
    const int32_t a = 10000 / (100 - contrast);
    const int32_t k1 = ((3 * a - 300) * 128) / (2 * a);
    const int32_t f1 = (a * 65536) / (3 * k1 * k1);
    const int32_t k2 = ((a + 300) * 128) / (2 * a);
    const int32_t f2 = (a * 65536) / (3 * (k2 - 256) * (k2 - 256));
    for (int32_t i = 0; i < 256; ++i) {
      const int32_t x = tone[i];
      if (i < k1) {
        tone[i] = Clamp((Cube(x) * f1) / 6553600);
      } else if (i < k2) {
        tone[i] = ((x - 128) * a + 12800) / 100;
      } else {
        tone[i] = Clamp(256 + (Cube(x - 256) * f2) / 6553600);
      }
    }
  } else if (contrast < 0) {
    for (int32_t i = 0; i < 256; ++i) {
      tone[i] = ((tone[i] - 128) * (100 + contrast) + 12800) / 100;
    }
  }
  for (int32_t i = 0; i < 256; ++i) tone[i] = Clamp(tone[i]);
}

uint32_t BuildAdjustmentState(const AdjustmentBlock& block,
                              AdjustmentState** state) noexcept {
  *state = nullptr;
  AdjustmentState* s = AllocRecord<AdjustmentState>();
  if (s == nullptr) return ResultNoMemory;
  s->self = s;

  uint32_t result = ResultOk;
  if (block.reserved != 0 || !InRange(block.brightness) ||
      !InRange(block.contrast) || !InRange(block.saturation) ||
      !InRange(block.redOffset) || !InRange(block.greenOffset) ||
      !InRange(block.blueOffset)) {
    result = ResultBadParameter;
  }
  const uint32_t gamma =
      result == ResultOk ? GammaOption(block.options) : kGammaNone;
  if (result == ResultOk && (gamma < 100 || gamma > 300)) {
    result = ResultBadValue;
  }
  if (result != ResultOk) {
    ReleaseAdjustmentState(s);
    return result;
  }

  int32_t tone[256];
  BuildToneCurve(block.brightness, block.contrast, tone);

  // The gamma difference against the default 1.5.
  int32_t delta[256];
  for (int32_t i = 0; i < 256; ++i) {
    if (gamma == kGammaNone) {
      delta[i] = 0;
    } else if (gamma == 180) {
      delta[i] = gammaDelta180[static_cast<size_t>(i)];
    } else if (gamma == 220) {
      delta[i] = gammaDelta220[static_cast<size_t>(i)];
    } else {
      delta[i] = GammaLevelOf(i, static_cast<int32_t>(gamma)) -
                 GammaLevelOf(i, kGammaNone);
    }
  }

  const int32_t offsets[3] = {block.redOffset, block.greenOffset,
                              block.blueOffset};
  const auto* callerCurves =
      static_cast<const uint8_t*>(FindOption(OptionCurves, block.options));
  for (int c = 0; c < 3; ++c) {
    int32_t* curve = s->curves[c];
    for (int32_t i = 0; i < 256; ++i) {
      curve[i] = Clamp(tone[i] + delta[i] + offsets[c]);
    }
    // Smoothing in place: each j = 1..253 averages its left neighbour as
    // already smoothed, itself and its right neighbour (rounded down, all
    // values being non-negative). Entries 0, 254 and 255 stay.
    for (int32_t j = 1; j <= 253; ++j) {
      curve[j] = (curve[j - 1] + curve[j] + curve[j + 1]) / 3;
    }
    // The caller's own curve, 256 bytes per channel, applied last.
    if (callerCurves != nullptr) {
      const uint8_t* own = callerCurves + 256 * c;
      for (int32_t i = 0; i < 256; ++i) curve[i] = own[curve[i]];
    }
  }
  s->saturation = block.saturation;
  *state = s;
  return ResultOk;
}

void ReleaseAdjustmentState(AdjustmentState* state) noexcept {
  if (state != nullptr) FreeBlock(state->self);
}

}  // namespace cmht
