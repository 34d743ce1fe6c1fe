/*
 * Turns measured ramps and a colour table record into panels of named point series, which the plot
 * layout later places and draws. EntryFigure builds the whole figure of one entry: a tone panel
 * per ramp, then the ink curves, then total ink when the first ramp has several planes.
 * GrayRampsPanel stands apart from that path and sets the gray ramps of several entries side by
 * side. The functions share only the constant ink and drop tables, so they can be called in any
 * order.
 */
#include "report/entry_figure.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace cmht::report {
namespace {

constexpr Rgb kInks[4] = {
    {0, 160, 220}, {220, 0, 130}, {215, 190, 0}, {30, 30, 30}};
constexpr const char* kInkNames[4] = {"C", "M", "Y", "K"};
// Indexed by drop code. Entry 0 stays empty because the loop in TonePanel starts at code 1.
constexpr Rgb kDropColours[4] = {
    {}, {175, 175, 175}, {120, 120, 120}, {60, 60, 60}};
constexpr const char* kDropNames[4] = {"", "small drops", "middle drops",
                                       "large drops"};

}  // namespace

Panel TonePanel(const ToneResponse& tone, int bits) {
  Panel p;
  p.title = tone.ramp.name + " ramp";
  p.x_label = "step (0 white, 255 full)";
  p.y_label = "share of dot cells";
  // The first point decides the plane count, so the later points need at least as many coverages.
  // A ramp without points gets no ink curves.
  const size_t planes =
      tone.points.empty() ? 0 : tone.points[0].coverage.size();
  for (size_t i = 0; i < planes; ++i) {
    // A lone plane is shown as K, index 3. Otherwise plane i takes ink i in the C, M, Y, K order
    // of the tables.
    const size_t ink = planes == 1 ? 3 : i;
    Series s;
    s.name = std::string(kInkNames[ink]) + " coverage";
    s.colour = kInks[ink];
    for (const TonePoint& t : tone.points)
      s.points.emplace_back(t.step, t.coverage[i]);
    p.series.push_back(std::move(s));
  }
  // One bit gives the single code 1, two bits give codes 1 to 3. The drop tables hold four
  // entries, so bits must not exceed 2.
  for (int c = 1; c < (1 << bits); ++c) {
    Series s;
    s.name = bits == 1 ? "dots" : kDropNames[c];
    s.colour = kDropColours[bits == 1 ? 3 : c];
    s.dashed = true;
    for (const TonePoint& t : tone.points)
      s.points.emplace_back(t.step, t.drops[c]);
    p.series.push_back(std::move(s));
  }
  return p;
}

Panel InkCurvePanel(const LutRecord& lut) {
  Panel p;
  p.title = "colour table, gray axis";
  p.x_label = "255 - gray level";
  p.y_label = "output / 255";
  const uint32_t n = lut.axisPoints[0];
  const uint32_t channels = lut.channelCount;
  // The bound on n is tested before the memcmp calls, which read n bytes of each axis and are
  // skipped once an earlier test fails.
  const bool square = n >= 2 && n <= 36 && lut.axisPoints[1] == n &&
                      lut.axisPoints[2] == n &&
                      std::memcmp(lut.axisGrid[0], lut.axisGrid[1], n) == 0 &&
                      std::memcmp(lut.axisGrid[0], lut.axisGrid[2], n) == 0;
  // Tested first because a four-input table can still have three equal leading axes and would
  // otherwise pass as square.
  if (lut.axisPoints[3] != 1) {
    p.note = "a four-input table: no gray axis to show";
  } else if (!square || lut.table == nullptr || channels == 0) {
    p.note = "the table's axes differ: no gray axis to show";
  } else {
    for (uint32_t c = 0; c < channels; ++c) {
      Series s;
      s.name = channels == 4 ? std::string(kInkNames[c])
                             : "channel " + std::to_string(c);
      s.colour = channels == 4 ? kInks[c] : kInks[3];
      // Counts down so that 255 - level rises along the curve when the grid levels ascend. The
      // test comes before the decrement, so with n = 3 the unsigned i takes 2, 1, 0 and stops.
      for (uint32_t i = n; i-- > 0;) {
        // The same index on all three axes picks the gray point. With n = 17 and i = 16 this is
        // (16 * 17 + 16) * 17 + 16 = 4912, the last of the 4913 points.
        const size_t point = (size_t{i} * n + i) * n + i;
        s.points.emplace_back(255 - lut.axisGrid[0][i],
                              lut.table[point * channels + c] / 255.0);
      }
      p.series.push_back(std::move(s));
    }
    p.note = "output kind " + std::to_string(lut.outputKind) + ", " +
             std::to_string(n) + " grid points per axis";
  }
  // An all-zero ramp would only draw a line along the bottom, so the note mentions it and the
  // panel returns with whatever ink curves it has.
  if (std::all_of(std::begin(lut.grayRamp), std::end(lut.grayRamp),
                  [](uint8_t v) { return v == 0; })) {
    p.note +=
        p.note.empty() ? "gray ramp 0 throughout" : "; gray ramp 0 throughout";
    return p;
  }
  Series ramp;
  ramp.name = "gray ramp";
  ramp.colour = {90, 90, 90};
  ramp.dashed = true;
  for (int g = 255; g >= 0; --g)
    ramp.points.emplace_back(255 - g, lut.grayRamp[g] / 255.0);
  p.series.push_back(std::move(ramp));
  return p;
}

Panel GrayRampsPanel(const std::string& title,
                     const std::vector<LabelledTone>& tones) {
  // Ten colours a reader tells apart, repeated dashed past ten.
  static constexpr Rgb kPalette[10] = {
      {31, 119, 180},  {255, 127, 14}, {44, 160, 44},   {214, 39, 40},
      {148, 103, 189}, {140, 86, 75},  {227, 119, 194}, {127, 127, 127},
      {188, 189, 34},  {23, 190, 207}};
  Panel p;
  p.title = title;
  p.x_label = "step (0 white, 255 full)";
  p.y_label = "mean ink coverage";
  for (size_t i = 0; i < tones.size(); ++i) {
    Series s;
    s.name = tones[i].label;
    s.colour = kPalette[i % 10];
    s.dashed = i >= 10;
    // The gray pointer is followed unchecked, so each LabelledTone must point to a ToneResponse
    // that lives through this call.
    for (const TonePoint& t : tones[i].gray->points)
      s.points.emplace_back(t.step, MeanCoverage(t));
    p.series.push_back(std::move(s));
  }
  return p;
}

Panel TotalInkPanel(const std::vector<ToneResponse>& tones) {
  Panel p;
  p.title = "total ink along the ramps";
  p.x_label = "step (0 white, 255 full)";
  p.y_label = "ink of all planes, 1 = one full plane";
  p.y_max = 4;
  double most = 0;
  for (const ToneResponse& t : tones) {
    Series s;
    s.name = t.ramp.name;
    s.colour = t.ramp.colour;
    for (const TonePoint& point : t.points) {
      double total = 0;
      // The sum may pass 1: four planes at 0.75 give 3, which the note prints as 300%.
      for (double c : point.coverage) total += c;
      s.points.emplace_back(point.step, total);
      most = std::max(most, total);
    }
    p.series.push_back(std::move(s));
  }
  char note[64];
  std::snprintf(note, sizeof note, "most: %.0f%%", 100 * most);
  p.note = note;
  return p;
}

Figure EntryFigure(const std::string& title,
                   const std::vector<ToneResponse>& tones, const LutRecord& lut,
                   int bits) {
  Figure f;
  f.title = title;
  f.columns = 2;
  for (const ToneResponse& t : tones) f.panels.push_back(TonePanel(t, bits));
  f.panels.push_back(InkCurvePanel(lut));
  if (!tones.empty() && tones[0].points.size() &&
      tones[0].points[0].coverage.size() > 1) {
    f.panels.push_back(TotalInkPanel(tones));
  }
  return f;
}

}  // namespace cmht::report
