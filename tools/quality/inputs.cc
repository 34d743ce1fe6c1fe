#include "quality/inputs.h"

#include <algorithm>
#include <cmath>

namespace cmht::quality {

namespace {

// The benchmark's row width: the gradient runs across it.
constexpr int kPhotoWidth = 11904;

uint32_t Hash3(uint32_t x, uint32_t y, uint32_t c) {
  uint32_t h =
      x * 0x9E3779B1u ^ (y + 0x7F4A7C15u) * 0x85EBCA77u ^ (c + 1) * 0xC2B2AE3Du;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  h *= 0x297A2D39u;
  h ^= h >> 15;
  return h;
}

// Scaled so that the finer axis spans as many millimetres as `dots` do on
// the coarser one.
void PhysicalPair(double xDpi, double yDpi, int dots, int* across, int* down) {
  if (yDpi <= xDpi) {
    *down = dots;
    *across = static_cast<int>(std::lround(dots * xDpi / yDpi));
  } else {
    *across = dots;
    *down = static_cast<int>(std::lround(dots * yDpi / xDpi));
  }
}

}  // namespace

uint8_t PhotoInk(int x, int y, int channel) {
  // The benchmark's arithmetic, term for term, so that both programs see
  // the same picture.
  const double tau = 6.283185307179586;
  const int c = channel;
  const double g = static_cast<double>(x) / (kPhotoWidth - 1);
  double p = 0.5;
  p += 0.22 * std::sin(tau * (x / 2300.0 + 0.13 * c)) *
       std::cos(tau * (y / 1700.0 + 0.29 * c));
  p += 0.12 * std::sin(tau * ((x + 0.6 * y) / 517.0 + c));
  for (int k = 0; k < 3; k++) {
    const double cx = kPhotoWidth * (0.2 + 0.3 * k) + 150.0 * c;
    const double cy = 600.0 + 500.0 * k;
    const double r2 =
        ((x - cx) * (x - cx) + (y - cy) * (y - cy)) / (700.0 * 700.0);
    p += (k == 1 ? -0.25 : 0.25) * std::exp(-r2);
  }
  p += ((Hash3(static_cast<uint32_t>(x), static_cast<uint32_t>(y),
               static_cast<uint32_t>(c)) &
         0xffff) /
            65535.0 -
        0.5) *
       0.06;
  const double v = std::clamp(g + 0.6 * (p - 0.5), 0.0, 1.0);
  return static_cast<uint8_t>(std::lround(v * 255.0));
}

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
  s.photoLeft = std::max(0, kPhotoWidth / 2 - s.width / 2);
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
      const int step = row < s->boxRow ? 0 : (row - s->boxRow) / sheet.rampRows;
      std::fill(steps, steps + width, static_cast<uint8_t>(step));
      return;
    }
    case Section::kPhoto:
      for (size_t x = 0; x < width; ++x) {
        const int ink = PhotoInk(sheet.photoLeft + static_cast<int>(x),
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
