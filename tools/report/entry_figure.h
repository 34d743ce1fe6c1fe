// The figure of one directory entry: a panel per ramp with the printed
// coverage of each ink and the share of each drop size against the ramp's
// step, and a panel with the colour table's ink curves along its gray axis
// beside the record's gray ramp.
#ifndef CMHT_TOOLS_REPORT_ENTRY_FIGURE_H
#define CMHT_TOOLS_REPORT_ENTRY_FIGURE_H

#include <string>
#include <vector>

#include "cmht/cmht.h"
#include "report/plot.h"
#include "report/ramps.h"

namespace cmht::report {

// The tone panel of one measured ramp; bits is the engine's bits per dot.
Panel TonePanel(const ToneResponse& tone, int bits);

// The ink curves of lut: each output channel at the grid points of the
// gray axis (red = green = blue), x = 255 - level so that x runs from white
// to black as the ramps do, and the gray ramp dashed (a note instead when
// it is 0 throughout). A table whose three
// axes differ, or that has four inputs, shows the gray ramp alone and says
// why in the panel's note.
Panel InkCurvePanel(const LutRecord& lut);

// One panel of the mean coverage (over the inks) along the gray ramp of
// several entries, each named by its label.
struct LabelledTone {
  std::string label;
  const ToneResponse* gray = nullptr;
};
Panel GrayRampsPanel(const std::string& title,
                     const std::vector<LabelledTone>& tones);

// The ink of all planes together along each ramp of a colour entry (1 is
// one plane fully covered), with the most any point lays in the note.
Panel TotalInkPanel(const std::vector<ToneResponse>& tones);

// The entry's figure: a tone panel per ramp, the gray axis's ink curves and,
// for a colour entry, the total ink.
Figure EntryFigure(const std::string& title,
                   const std::vector<ToneResponse>& tones, const LutRecord& lut,
                   int bits);

}  // namespace cmht::report

#endif  // CMHT_TOOLS_REPORT_ENTRY_FIGURE_H
