#include "quality/sheet_measure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace cmht::quality {
namespace {

// Lays full dots by error diffusion along each row, each row starting
// from its own carry, so that any box's mean ink is the meant ink to well
// under a level. inkOfStep gives the ink (0..1) the source lays at a step.
class DiffusingSource final : public DotSource {
 public:
  explicit DiffusingSource(std::function<double(int)> inkOfStep)
      : inkOfStep_(std::move(inkOfStep)) {}
  int Planes() const override { return 1; }
  void Row(int row, const uint8_t* steps, uint8_t* codes) override {
    double carry = std::fmod(row * 0.6180339887, 1.0) - 0.5;
    for (int x = 0; x < width; ++x) {
      carry += inkOfStep_(steps[x]);
      codes[x] = carry >= 0.5 ? 3 : 0;
      if (codes[x]) carry -= 1;
    }
  }
  int width = 0;

 private:
  std::function<double(int)> inkOfStep_;
};

constexpr std::array<double, 4> kInk = {0, 0.25, 0.55, 1};

RampPlan Ramp(std::function<double(int)> target) {
  RampPlan plan;
  plan.name = "gray";
  for (int s = 0; s < 256; ++s)
    plan.target[static_cast<size_t>(s)] = {target(s), 0, 0, 0};
  plan.stepOfInk = StepsForTargets(plan);
  return plan;
}

RampMeasure Measure(const SheetLayout& sheet, const RampPlan& plan,
                    std::function<double(int)> laid) {
  DiffusingSource source(std::move(laid));
  source.width = sheet.width;
  return MeasureSheet(sheet, plan, source, kInk);
}

const SheetLayout kSheet = LayOutSheet(720, 360, SheetSize{128, 16, 16, 2});

TEST(MeasureSheet, AnEngineThatLaysItsTargetHasNoToneErrorAndRisesEverywhere) {
  // The target is a curve, so the flats must find their steps through it.
  const auto curve = [](int s) { return std::pow(s / 255.0, 2.2); };
  const RampMeasure m = Measure(kSheet, Ramp(curve), curve);
  ASSERT_EQ(m.flats.size(), kFlatLevels.size());
  for (size_t i = 0; i < m.flats.size(); ++i) {
    const FlatResult& f = m.flats[i];
    EXPECT_EQ(f.level, kFlatLevels[i]);
    EXPECT_NEAR(f.target, f.level, 2)
        << "level " << f.level;  // the curve's nearest step
    EXPECT_NEAR(f.toneError, 0, 0.2) << "level " << f.level;
    EXPECT_NEAR(f.drops[0] + f.drops[3], 1, 1e-12);
  }
  // A ramp step is only 512 dots here: a level of noise is the source's.
  EXPECT_LT(m.ramp.largestFall, 1);
  EXPECT_LT(m.ramp.maxToneError, 1);
  EXPECT_LT(m.photoHvs, 1);
  ASSERT_EQ(m.crops.size(), kCropLevels.size());
  EXPECT_EQ(m.crops[0].level, 16);
  EXPECT_EQ(m.crops[0].width,
            2 * m.crops[0].height);  // square on paper at 720 x 360
}

TEST(MeasureSheet, ToneErrorsAndFallsAreFoundWhereTheyAre) {
  // Above step 128 the engine lays half of what it should.
  const auto target = [](int s) { return s / 255.0; };
  const auto faulty = [](int s) { return s > 128 ? s / 510.0 : s / 255.0; };
  const RampMeasure m = Measure(kSheet, Ramp(target), faulty);
  EXPECT_NEAR(m.ramp.largestFall, 128 - 64.5, 0.5);
  EXPECT_EQ(m.ramp.fallStep, 129);
  int level = 0;
  EXPECT_NEAR(m.FlatToneError(&level), -126.5, 0.5);
  EXPECT_EQ(level, 253);
  for (const FlatResult& f : m.flats) {
    EXPECT_NEAR(f.toneError, f.level > 128 ? -f.level / 2.0 : 0, 0.3)
        << "level " << f.level;
  }
  // The photo is judged against what the ramp laid, so the fault is not
  // counted twice there.
  EXPECT_LT(m.photoHvs, 1);
}

}  // namespace
}  // namespace cmht::quality
