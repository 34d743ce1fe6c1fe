// Measures one ramp of an entry (or of the peer) on the standard sheet:
// the sheet's rows go through a dot source, and each section's box is
// judged as it completes, so only one box of dots is held at a time.
#ifndef CMHT_TOOLS_QUALITY_SHEET_MEASURE_H
#define CMHT_TOOLS_QUALITY_SHEET_MEASURE_H

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "quality/inputs.h"
#include "quality/metrics.h"

namespace cmht::quality {

// Whatever turns sheet steps into drop codes: our library through an
// entry, or the peer's dots read back.
class DotSource {
 public:
  virtual ~DotSource() = default;
  virtual int Planes() const = 0;
  // The drop codes (0..3; a 1-bit dot is 3) of sheet row `row`, whose
  // steps are steps[0..width), into codes[p * width + x].
  virtual void Row(int row, const uint8_t* steps, uint8_t* codes) = 0;
};

// One ramp: what each step is meant to lay, and what is measured.
struct RampPlan {
  std::string name;  // "gray", "cyan", ...
  // Per plane: its share in the measured ink (sums to 1). A single ink's
  // ramp weighs that ink alone; a colour entry's gray weighs the inks by
  // how dark they print.
  std::array<double, 4> weight{1, 0, 0, 0};
  // Per step, per plane: the ink meant, 0..1 of a full large drop.
  std::vector<std::array<double, 4>> target =
      std::vector<std::array<double, 4>>(256);
  // Per ink level: the step whose measured target is nearest (see
  // StepsForTargets).
  std::array<uint8_t, 256> stepOfInk = IdentitySteps();
};

// The step of every ink level: the first step whose weighted target is
// nearest the level.
std::array<uint8_t, 256> StepsForTargets(const RampPlan& plan);

struct FlatResult {
  int level = 0;         // ink level asked for
  int step = 0;          // the step that asks for it
  double target = 0;     // measured target at that step, in levels
  double laid = 0;       // measured laid ink, in levels
  double toneError = 0;  // laid - target, in levels
  std::array<double, 4> planeError{};  // per plane laid - target, in levels
  Texture texture;
  std::array<double, 4>
      drops{};  // shares of codes 0..3 over the weighed planes
  Spectrum spectrum;
};

// A crop of a flat's box: the drop codes of every plane, the box's top
// left corner on.
struct Crop {
  int level = 0;
  int width = 0, height = 0;
  std::vector<uint8_t> codes;  // planes * height * width
};

struct RampResult {
  std::vector<double> laid, target;  // per step, measured ink in levels
  double largestFall = 0;            // levels below the highest step before it
  int fallStep = 0;
  double maxToneError = 0;  // largest |laid - target|, levels
  int maxToneStep = 0;
};

struct RampMeasure {
  std::string name;
  std::vector<FlatResult> flats;  // kFlatLevels order
  RampResult ramp;
  double photoHvs =
      0;  // eye-weighted RMS of the photo against the entry's own ramp, levels
  std::vector<Crop> crops;

  // Summaries over the flats.
  double FlatToneError(int* level) const;  // largest |toneError|, its level
  double MeanHvs() const;                  // mean hvsRmsNoMean
  double MeanOf(double Texture::*field) const;
};

// Levels whose crops are kept, and their size along the coarser axis.
inline constexpr std::array<int, 3> kCropLevels = {16, 128, 240};
inline constexpr int kCropDots = 128;

// Runs the sheet through source and measures it. codeInk is the ink of
// codes 0..3 (the printer's drop model).
RampMeasure MeasureSheet(const SheetLayout& sheet, const RampPlan& plan,
                         DotSource& source,
                         const std::array<double, 4>& codeInk);

}  // namespace cmht::quality

#endif  // CMHT_TOOLS_QUALITY_SHEET_MEASURE_H
