/*
 * Checks the colour adjustment curves from the bottom up: the table of prime logarithms and the
 * sums taken from it, the gamma levels, the tone curve, and last the finished state with its three
 * 256-entry curves. The state tests fill an AdjustmentBlock and hang gamma or curve options on it
 * through Options. Except where an allocation is made to fail, they run it through Build, which
 * copies the state out and gives it back under a leak count. Curves are indexed red 0, green 1,
 * blue 2.
 */
#include "colour/compute/adjustment_curves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "support/fake_platform.h"

namespace cmht {
namespace {

// Trial division can stop at the square root, because a composite n has a divisor d with d * d <=
// n: 391 = 17 x 23 is found at 17.
bool IsPrime(int n) {
  if (n < 2) return false;
  for (int d = 2; d * d <= n; ++d) {
    if (n % d == 0) return false;
  }
  return true;
}

TEST(PrimeLogTest, TableRegeneratesFromNaturalLogarithms) {
  int k = 0;
  for (int p = 2; p <= 509; ++p) {
    if (!IsPrime(p)) continue;
    // The bound is tested before the lookup and ends the test on failure, so k never reads past
    // the 97 entries that hold primes.
    ASSERT_LT(k, 97);
    EXPECT_EQ(primeLogTable[k],
              static_cast<uint32_t>(std::lround(5000.0 * std::log(p))))
        << "prime " << p;
    ++k;
  }
  EXPECT_EQ(k, 97);
  for (int unused = 97; unused < 100; ++unused)
    EXPECT_EQ(primeLogTable[unused], 0u);
  // Fixed numbers, independent of std::log: index 0 is prime 2, where 5000 x 0.693147 = 3465.7
  // rounds to 3466, and index 96 is prime 509.
  const uint32_t quoted[][2] = {
      {0, 3466}, {1, 5493}, {2, 8047}, {3, 9730}, {96, 31162}};
  for (const auto& q : quoted) EXPECT_EQ(primeLogTable[q[0]], q[1]);
}

// The logarithms add up over the prime factors: 255 = 3 x 5 x 17 gives 5493 + 8047 + 14166 =
// 27706. Inputs 0 and 512 lie just outside 1 to 511 and give 0, the same as input 1, so a result
// of 0 does not tell a caller that n was out of range.
TEST(PrimeLogTest, SumsOverPrimeFactors) {
  const uint32_t cases[][2] = {
      {1, 0},      {2, 3466},    {4, 6932},   {255, 27706},       {511, 31182},
      {29, 16836}, {509, 31162}, {31, 17170}, {58, 3466 + 16836}, {0, 0},
      {512, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(PrimeLog(c[0]), c[1]) << "n " << c[0];
  // Every n is the sum over its factorisation.
  for (uint32_t a = 2; a <= 22; ++a) {
    // The outer loop can end at 22: the smaller factor of a composite up to 511 is at most 22,
    // since 23 x 23 = 529.
    for (uint32_t b = 2; a * b <= 511; ++b) {
      ASSERT_EQ(PrimeLog(a * b), PrimeLog(a) + PrimeLog(b)) << a << " x " << b;
    }
  }
}

// Gamma is in hundredths, so 150 is an exponent of 1.5. Level 4 gives 255 x (4 / 255)^1.5 = 0.501,
// rounded to 1, while level 3 gives 0.325 and so 0.
TEST(GammaLevelTest, QuotedLevels) {
  const int32_t cases[][3] = {
      {3, 150, 0},     {4, 150, 1},     {64, 150, 32}, {128, 150, 91},
      {192, 150, 167}, {254, 150, 254}, {0, 300, 0},   {255, 300, 255},
      {0, 150, 0},     {255, 150, 255},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GammaLevel(c[0], c[1]), c[2])
        << "x " << c[0] << " gamma " << c[1];
  }
  // An exponent of 1 has to be exact, which is stricter than the one level of tolerance in the
  // sweep over all gammas.
  for (int32_t x = 0; x < 256; ++x) EXPECT_EQ(GammaLevel(x, 100), x);
}

TEST(GammaLevelTest, WithinOneLevelOfTheRoundedPower) {
  for (int32_t gamma = 100; gamma <= 300; ++gamma) {
    for (int32_t x = 0; x < 256; ++x) {
      const long rounded =
          std::lround(255.0 * std::pow(x / 255.0, gamma / 100.0));
      const long level = GammaLevel(x, gamma);
      ASSERT_LE(std::labs(level - rounded), 1)
          << "x " << x << " gamma " << gamma;
    }
  }
}

TEST(GammaLevelTest, DeltaTables) {
  // Entries are signed changes to a level: 128 - 17 = 111 and 128 - 35 = 93 are the values
  // GammaCurves expects for gamma 180 and 220. Both ends are 0, so black and white do not move.
  EXPECT_EQ(gammaDelta180[128], -17);
  EXPECT_EQ(gammaDelta220[128], -35);
  EXPECT_EQ(gammaDelta180[0], 0);
  EXPECT_EQ(gammaDelta220[0], 0);
  EXPECT_EQ(gammaDelta180[255], 0);
  EXPECT_EQ(gammaDelta220[255], 0);
}

// One tone-curve case: the entries from..to all equal value.
struct TonePoint {
  int32_t brightness, contrast, from, to, value;
};

// A range pins a clipped stretch and the single entry beside it pins where clipping starts: at
// brightness 50, entry 207 is still 254 and 208 is the first 255. Contrast -50 halves the distance
// from 128, so entry 255 becomes 128 + 127 / 2 = 191.
TEST(ToneCurveTest, BrightnessAndContrastPoints) {
  const TonePoint points[] = {
      {50, 0, 64, 64, 129},
      {50, 0, 128, 128, 219},
      {50, 0, 208, 255, 255},
      {50, 0, 207, 207, 254},
      {-50, 0, 0, 38, 0},
      {-50, 0, 39, 39, 1},
      {-50, 0, 128, 128, 37},
      {-50, 0, 192, 192, 128},
      {-50, 0, 255, 255, 254},
      {-1, 0, 255, 255, 254},
      {-17, 0, 255, 255, 254},
      {0, -50, 0, 0, 64},
      {0, -50, 128, 128, 128},
      {0, -50, 255, 255, 191},
      {0, 50, 0, 24, 0},
      {0, 50, 128, 128, 128},
      {0, 50, 226, 255, 255},
      {0, 50, 25, 25, 1},
      {0, 50, 225, 225, 254},
      // The cubic products of these pass 32 bits; wrapped they would give
      // 0 and 255 the other way round.
      {50, 45, 80, 84, 255},
      {-50, 45, 170, 175, 0},
      {50, 45, 96, 96, 227},
      {-50, 45, 160, 160, 28},
  };
  for (const TonePoint& p : points) {
    int32_t tone[256];
    BuildToneCurve(p.brightness, p.contrast, tone);
    for (int32_t i = p.from; i <= p.to; ++i) {
      EXPECT_EQ(tone[i], p.value) << "brightness " << p.brightness
                                  << " contrast " << p.contrast << " i " << i;
    }
  }
  int32_t tone[256];
  BuildToneCurve(50, 0, tone);
  // Up to entry 63 the brightened curve is a line of slope 2; entry 64 has already left it, at 129
  // instead of 128.
  for (int32_t i = 0; i < 64; ++i) EXPECT_EQ(tone[i], 2 * i);
}

// An option list with up to three entries.
struct Options {
  OptionList list{};
  // Stores the pointer and not the value, so data must stay alive until the state has been built.
  // Null is stored as given, which lets a test offer a tag without data.
  void Add(uint32_t tag, const void* data) {
    list.entries[list.count].tag = tag;
    list.entries[list.count].data = data;
    ++list.count;
  }
};

struct Built {
  uint32_t result;
  AdjustmentState state;
};

// The state is copied before its release, because its memory is gone afterwards, and the leak
// count comes last so that it covers success and failure alike. On failure the out pointer must be
// null and the returned state stays zeroed, so result has to be checked first.
Built Build(const AdjustmentBlock& block) {
  test::FakePlatformScope scope;
  AdjustmentState* state = nullptr;
  Built built{};
  built.result = BuildAdjustmentState(block, &state);
  if (built.result == ResultOk) {
    std::memcpy(&built.state, state, sizeof built.state);
    ReleaseAdjustmentState(state);
  } else {
    EXPECT_EQ(state, nullptr);
  }
  EXPECT_EQ(scope.leakedBlocks(), 0);
  return built;
}

// A failing ASSERT leaves only this helper; the calling test carries on with its next statement.
void ExpectIdentity(const AdjustmentState& s) {
  for (int c = 0; c < 3; ++c) {
    for (int32_t i = 0; i < 256; ++i)
      ASSERT_EQ(s.curves[c][i], i) << c << "/" << i;
  }
}

TEST(AdjustmentStateTest, NoAdjustmentsGiveIdentityCurves) {
  const uint32_t zero = 0, none = 150;
  Options absent, gammaZero, gamma150, nullGamma;
  gammaZero.Add(OptionGamma, &zero);
  gamma150.Add(OptionGamma, &none);
  nullGamma.Add(OptionGamma, nullptr);
  // Four ways to ask for nothing: an empty list, gamma 0, gamma 150 and a gamma tag with null
  // data. Gamma 150 is the neutral setting, and 0 is accepted although ValidationOrder has 99
  // refused.
  for (const Options* o : {&absent, &gammaZero, &gamma150, &nullGamma}) {
    AdjustmentBlock block{};
    block.options = &o->list;
    const Built b = Build(block);
    ASSERT_EQ(b.result, ResultOk);
    ExpectIdentity(b.state);
    EXPECT_EQ(b.state.saturation, 0);
  }
  AdjustmentBlock block{};
  const Built b = Build(block);
  ASSERT_EQ(b.result, ResultOk);
  ExpectIdentity(b.state);
}

// Rows with two bad inputs fix the order: reserved 1 with gamma 99 gives ResultBadParameter, so
// the block's fields are judged before the gamma option. Limits are inclusive, with 50 and -50
// accepted and 51 and -51 refused. The gamma rows set brightness to 0, so only the option can
// cause their result.
TEST(AdjustmentStateTest, ValidationOrder) {
  struct Case {
    const char* name;
    int32_t AdjustmentBlock::*field;
    int32_t value;
    uint32_t gamma;  // 0: no option
    uint32_t result;
  };
  const Case cases[] = {
      {"reserved 1", &AdjustmentBlock::reserved, 1, 0, ResultBadParameter},
      {"reserved before gamma", &AdjustmentBlock::reserved, 1, 99,
       ResultBadParameter},
      {"brightness 51", &AdjustmentBlock::brightness, 51, 0,
       ResultBadParameter},
      {"contrast -51", &AdjustmentBlock::contrast, -51, 0, ResultBadParameter},
      {"saturation -51", &AdjustmentBlock::saturation, -51, 0,
       ResultBadParameter},
      {"red offset 51", &AdjustmentBlock::redOffset, 51, 0, ResultBadParameter},
      {"green offset -51", &AdjustmentBlock::greenOffset, -51, 0,
       ResultBadParameter},
      {"blue offset 51 before gamma", &AdjustmentBlock::blueOffset, 51, 301,
       ResultBadParameter},
      {"brightness 50", &AdjustmentBlock::brightness, 50, 0, ResultOk},
      {"blue offset -50", &AdjustmentBlock::blueOffset, -50, 0, ResultOk},
      {"gamma 99", &AdjustmentBlock::brightness, 0, 99, ResultBadValue},
      {"gamma 301", &AdjustmentBlock::brightness, 0, 301, ResultBadValue},
      {"gamma 100", &AdjustmentBlock::brightness, 0, 100, ResultOk},
      {"gamma 300", &AdjustmentBlock::brightness, 0, 300, ResultOk},
      {"gamma above 2^31", &AdjustmentBlock::brightness, 0, 0x80000000u,
       ResultBadValue},
  };
  for (const Case& c : cases) {
    AdjustmentBlock block{};
    block.*c.field = c.value;
    Options o;
    if (c.gamma != 0) o.Add(OptionGamma, &c.gamma);
    block.options = &o.list;
    EXPECT_EQ(Build(block).result, c.result) << c.name;
  }
}

TEST(AdjustmentStateTest, NoMemoryIsTestedFirst) {
  test::FakePlatformScope scope;
  AdjustmentBlock block{};
  block.reserved = 1;
  // The block is invalid as well, yet ResultNoMemory is expected, so memory is taken before the
  // fields are judged. A refused block therefore has memory to give back, which Build's leak count
  // watches.
  test::FailAllocation(0);
  AdjustmentState* state = nullptr;
  EXPECT_EQ(BuildAdjustmentState(block, &state), ResultNoMemory);
  EXPECT_EQ(state, nullptr);
  EXPECT_EQ(scope.leakedBlocks(), 0);
}

TEST(AdjustmentStateTest, OffsetsAndSmoothing) {
  AdjustmentBlock block{};
  block.redOffset = 10;
  const Built b = Build(block);
  ASSERT_EQ(b.result, ResultOk);
  const int32_t* red = b.state.curves[0];
  EXPECT_EQ(red[0], 10);
  EXPECT_EQ(red[1], 11);
  // Adding 10 and limiting would give 255 here, from 263. The expected 254 shows that the top of
  // the curve is eased and not simply cut off, while entries 0 and 1 keep the plain sum.
  EXPECT_EQ(red[252], 254);
  EXPECT_EQ(red[253], 254);
  EXPECT_EQ(red[254], 255);
  EXPECT_EQ(red[255], 255);
  for (int32_t i = 0; i < 256; ++i) {
    EXPECT_EQ(b.state.curves[1][i], i);
    EXPECT_EQ(b.state.curves[2][i], i);
  }
}

TEST(AdjustmentStateTest, GammaCurves) {
  struct Case {
    uint32_t gamma;
    int32_t index, value;
  };
  // Gamma 100 lightens the midtones; 180 and 220 use the stored deltas.
  const Case cases[] = {{100, 128, 165}, {100, 64, 95},  {180, 128, 111},
                        {220, 128, 93},  {300, 128, 69}, {100, 0, 0},
                        {300, 255, 255}};
  // The option does not use GammaLevel's scale: there 100 leaves a level alone, here it lifts 128
  // to 165.
  for (const Case& c : cases) {
    AdjustmentBlock block{};
    Options o;
    o.Add(OptionGamma, &c.gamma);
    block.options = &o.list;
    const Built b = Build(block);
    ASSERT_EQ(b.result, ResultOk);
    for (int ch = 0; ch < 3; ++ch) {
      EXPECT_EQ(b.state.curves[ch][c.index], c.value)
          << c.gamma << "/" << c.index;
    }
  }
}

// Red shows the order: the offset turns entry 0 into 10, and the caller's curve turns that into
// 245. The other way round, 255 + 10 would be limited to 255. The caller's 768 bytes are three
// runs of 256, one per channel.
TEST(AdjustmentStateTest, CallerCurvesApplyLast) {
  uint8_t curves[768];
  for (int i = 0; i < 256; ++i) {
    curves[i] = static_cast<uint8_t>(255 - i);      // red: inverted
    curves[256 + i] = static_cast<uint8_t>(i / 2);  // green: halved
    curves[512 + i] = static_cast<uint8_t>(i);      // blue: identity
  }
  AdjustmentBlock block{};
  block.redOffset = 10;
  block.saturation = -7;
  Options o;
  // The search for OptionCurves has to walk past a foreign tag and its null data.
  o.Add(5, nullptr);  // another tag first
  o.Add(OptionCurves, curves);
  block.options = &o.list;
  const Built b = Build(block);
  ASSERT_EQ(b.result, ResultOk);
  EXPECT_EQ(b.state.curves[0][0], 245);  // 255 - 10
  EXPECT_EQ(b.state.curves[0][1], 244);
  EXPECT_EQ(b.state.curves[0][255], 0);
  EXPECT_EQ(b.state.curves[1][200], 100);
  EXPECT_EQ(b.state.curves[2][200], 200);
  // Saturation is carried through as given; the green and blue results above show that it does not
  // bend the curves.
  EXPECT_EQ(b.state.saturation, -7);
}

}  // namespace
}  // namespace cmht
