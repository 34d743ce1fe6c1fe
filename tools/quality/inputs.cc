/*
 * Lays out one tall test sheet for a pair of resolutions and produces its rows on demand.
 * LayOutSheet turns sizes given in coarse-axis dots into real dots and stacks the sections down
 * the page; SectionOfRow then searches that layout and SheetRow fills one row from it. A row
 * depends only on the layout, its number and the table, so rows can be asked for in any order.
 */
#include "quality/inputs.h"

#include <algorithm>
#include <cmath>

#include "quality/photo_picture.h"

namespace cmht::quality {

namespace {

// Scaled so that the finer axis spans as many millimetres as `dots` do on
// the coarser one.
void PhysicalPair(double xDpi, double yDpi, int dots, int* across, int* down) {
  // At 1440 x 720 dpi, 512 dots give down = 512 and across = 1024, the same length on paper.
  if (yDpi <= xDpi) {
    *down = dots;
    *across = static_cast<int>(std::lround(dots * xDpi / yDpi));
  } else {
    *across = dots;
    *down = static_cast<int>(std::lround(dots * yDpi / xDpi));
  }
}

}  // namespace

SheetLayout LayOutSheet(double xDpi, double yDpi, const SheetSize& size) {
  SheetLayout s;
  s.xDpi = xDpi;
  s.yDpi = yDpi;
  int boxAcross = 0, boxDown = 0, settleAcross = 0, settleDown = 0,
      marginAcross = 0, unused = 0;
  PhysicalPair(xDpi, yDpi, size.boxDots, &boxAcross, &boxDown);
  PhysicalPair(xDpi, yDpi, size.settleDots, &settleAcross, &settleDown);
  PhysicalPair(xDpi, yDpi, size.marginDots, &marginAcross, &unused);
  s.boxLeft = marginAcross;
  s.boxWidth = boxAcross;
  s.width = boxAcross + 2 * marginAcross;
  s.boxHeight = boxDown;
  s.rampRows = size.rampRows;
  int row = 0;
  // Each call starts where the last one ended, so sections tile the rows without gaps: with 64
  // settling and 512 box rows the first flat takes rows 0..575 and the second starts at 576.
  auto add = [&](Section::Kind kind, int level, int rows) {
    Section section;
    section.kind = kind;
    section.level = level;
    section.firstRow = row;
    section.boxRow = row + settleDown;
    section.boxRows = rows;
    row = section.boxRow + rows;
    s.sections.push_back(section);
  };
  for (const int level : kFlatLevels) add(Section::kFlat, level, boxDown);
  add(Section::kRamp, 0, 256 * size.rampRows);
  add(Section::kPhoto, 0, boxDown);
  s.height = row;
  // The photo's box is cut from the middle of the picture, around its
  // lighter blob, where the scene's modulation spans the most tones.
  s.photoLeft = std::max(0, CMHT_PHOTO_WIDTH / 2 - s.width / 2);
  // With those same sizes this is 812, which puts the section's middle at picture row 1100.
  s.photoTop = std::max(0, 1100 - (settleDown + boxDown) / 2);
  return s;
}

const Section* SectionOfRow(const SheetLayout& sheet, int row) {
  for (const Section& s : sheet.sections) {
    if (row >= s.firstRow && row < s.boxRow + s.boxRows) return &s;
  }
  return nullptr;
}

void SheetRow(const SheetLayout& sheet, int row,
              std::span<const uint8_t, 256> stepOfInk, uint8_t* steps) {
  const Section* s = SectionOfRow(sheet, row);
  const auto width = static_cast<size_t>(sheet.width);
  if (s == nullptr) {
    std::fill(steps, steps + width, uint8_t{0});
    return;
  }
  switch (s->kind) {
    case Section::kFlat:
      std::fill(steps, steps + width, stepOfInk[static_cast<size_t>(s->level)]);
      return;
    case Section::kRamp: {
      // Row 40 of the box at 16 rows per step gives step 2; the box is 256 * rampRows high, so the
      // quotient stays within 255.
      const int step = row < s->boxRow ? 0 : (row - s->boxRow) / sheet.rampRows;
      std::fill(steps, steps + width, static_cast<uint8_t>(step));
      return;
    }
    case Section::kPhoto:
      for (size_t x = 0; x < width; ++x) {
        const int ink =
            cmht_photo_level(sheet.photoLeft + static_cast<int>(x),
                             sheet.photoTop + (row - s->firstRow), 0);
        steps[x] = stepOfInk[static_cast<size_t>(ink)];
      }
      return;
  }
}

std::array<uint8_t, 256> IdentitySteps() {
  std::array<uint8_t, 256> t{};
  for (size_t i = 0; i < t.size(); ++i) t[i] = static_cast<uint8_t>(i);
  return t;
}

}  // namespace cmht::quality
