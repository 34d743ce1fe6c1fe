// The standard inputs of the quality measure, laid out as one sheet per
// resolution: flats at fixed ink levels, a ramp of every step and a
// photo-like picture, one after the other down the page, each with rows
// above its measured box in which error diffusion settles and columns
// beside it that the box leaves out. Our entries and the peer's dither get
// the same sheet, dot for dot.
//
// Sheet values are steps 0..255 along the ramp an entry is measured on (0 =
// paper, 255 = the ramp's end); a flat asks for an ink level, and the
// caller's table stepOfInk gives the step whose target ink is nearest it
// (the identity for the peer, whose input is ink).
#ifndef CMHT_TOOLS_QUALITY_INPUTS_H
#define CMHT_TOOLS_QUALITY_INPUTS_H

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace cmht::quality {

// Ink levels (of 255) of the flats.
inline constexpr std::array<int, 15> kFlatLevels = {
    2, 4, 8, 16, 32, 64, 96, 128, 160, 192, 224, 240, 247, 251, 253};

struct SheetSize {
  int boxDots =
      512;  // measured box along the coarser axis (the finer gets as many mm)
  int settleDots = 64;  // rows above each box, along the coarser axis
  int marginDots = 32;  // columns each side of the boxes
  int rampRows = 16;    // rows per ramp step
};

struct Section {
  enum Kind { kFlat, kRamp, kPhoto } kind = kFlat;
  int level = 0;     // flats: the ink level
  int firstRow = 0;  // first settling row
  int boxRow = 0;    // first measured row
  int boxRows = 0;   // measured rows (ramp: 256 * rampRows)
};

struct SheetLayout {
  double xDpi = 0, yDpi = 0;
  int width = 0, height = 0;      // dots
  int boxLeft = 0, boxWidth = 0;  // measured columns
  int boxHeight = 0;              // rows of a flat's or the photo's box
  int rampRows = 0;
  int photoLeft = 0,
      photoTop = 0;  // where the photo's dots come from in the picture
                     // (photo_picture.h)
  std::vector<Section>
      sections;  // flats in kFlatLevels order, the ramp, the photo
};

SheetLayout LayOutSheet(double xDpi, double yDpi, const SheetSize& size);

// The section of a row, or nullptr in none (rows past the last section).
const Section* SectionOfRow(const SheetLayout& sheet, int row);

// The steps of row `row` into steps[0..width); stepOfInk maps an ink level
// to the step that prints it (flats and photo). The ramp runs step 0 to
// 255, rampRows rows each, after settling at step 0.
void SheetRow(const SheetLayout& sheet, int row,
              std::span<const uint8_t, 256> stepOfInk, uint8_t* steps);

// The identity table: ink level = step.
std::array<uint8_t, 256> IdentitySteps();

}  // namespace cmht::quality

#endif  // CMHT_TOOLS_QUALITY_INPUTS_H
