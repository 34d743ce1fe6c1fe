/*
 * Turns a figure into a flat list of shapes in absolute pixels, ready to be drawn in order. LayOut
 * fixes the scene's size, adds the background and title, and calls LayOutPanel for each panel with
 * the corner of its grid cell. The panels all append to the same list, and since later shapes
 * cover earlier ones, the grid comes before the frame and the frame before the curves. Pixel y
 * grows downwards, so data values are flipped on the way.
 */
#include "report/plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace cmht::report {
namespace {

// Panel geometry in pixels: the frame, the margins around it for the title,
// the ticks and the legend.
constexpr double kPanelWidth = 420, kPanelHeight = 266;
// Offsets from the panel's own corner. The frame ends at 38 + 170 = 208, which leaves 58 of the
// 266 pixels for the ticks, axis label and note below it.
constexpr double kFrameLeft = 48, kFrameTop = 38, kFrameWidth = 230,
                 kFrameHeight = 170;
// 48 + 230 + 16 = 294, leaving 126 of the panel's 420 pixels for swatches and names.
constexpr double kLegendLeft = kFrameLeft + kFrameWidth + 16;
constexpr double kFigureTop = 34;
constexpr Rgb kInk{40, 40, 40}, kGrid{222, 222, 222}, kMuted{110, 110, 110};

// The point is kept as given, together with the anchor, because the text's width is known only
// once a font is loaded at drawing time.
Shape Text(double x, double y, std::string text, double size,
           Shape::Anchor anchor, Rgb colour = kInk) {
  Shape s;
  s.kind = Shape::kText;
  s.colour = colour;
  s.points = {{x, y}};
  s.text = std::move(text);
  s.size = size;
  s.anchor = anchor;
  return s;
}

Shape Line(double x1, double y1, double x2, double y2, Rgb colour,
           double width) {
  Shape s;
  s.kind = Shape::kPolyline;
  s.colour = colour;
  s.width = width;
  s.points = {{x1, y1}, {x2, y2}};
  return s;
}

// Whole values print without decimals and others with two significant digits: 64 gives 64, and
// 0.25 gives 0.25.
std::string Tick(double v) {
  char buf[32];
  if (v == std::floor(v)) {
    std::snprintf(buf, sizeof buf, "%.0f", v);
  } else {
    std::snprintf(buf, sizeof buf, "%.2g", v);
  }
  return buf;
}

void LayOutPanel(const Panel& p, double left, double top, Scene* scene) {
  std::vector<Shape>& out = scene->shapes;
  const double fx = left + kFrameLeft, fy = top + kFrameTop;
  // A maximum of 0 or below falls back to 1, so the divisions below stay defined.
  const double x_max = p.x_max > 0 ? p.x_max : 1,
               y_max = p.y_max > 0 ? p.y_max : 1;
  // Clamping puts values outside the range on the frame's edge instead of over the legend or a
  // neighbouring panel. For x_max 255, step 51 lands 0.2 * 230 = 46 pixels into the frame.
  auto X = [&](double v) {
    return fx + std::clamp(v / x_max, 0.0, 1.0) * kFrameWidth;
  };
  // Subtracts from the bottom edge so larger values sit higher: 0.25 of the range is 42.5 pixels
  // above it.
  auto Y = [&](double v) {
    return fy + kFrameHeight - std::clamp(v / y_max, 0.0, 1.0) * kFrameHeight;
  };

  out.push_back(Text(left + kFrameLeft, top + 16, p.title, 14, Shape::kStart));
  out.push_back(Text(fx, fy - 8, p.y_label, 11, Shape::kStart, kMuted));
  for (int i = 0; i <= 4; ++i) {
    // x ticks on whole numbers (0 64 128 192 255 for 255), y on quarters.
    const double xv = std::min(x_max, std::ceil(x_max * i / 4)),
                 yv = y_max * i / 4;
    const double x = X(xv), y = Y(yv);
    // The first and last ticks lie on the frame itself, so they get labels but no grid lines.
    if (i > 0 && i < 4) {
      out.push_back(Line(x, fy, x, fy + kFrameHeight, kGrid, 1));
      out.push_back(Line(fx, y, fx + kFrameWidth, y, kGrid, 1));
    }
    out.push_back(
        Text(x, fy + kFrameHeight + 15, Tick(xv), 11, Shape::kMiddle, kMuted));
    out.push_back(Text(fx - 5, y + 4, Tick(yv), 11, Shape::kEnd, kMuted));
  }
  out.push_back(Text(fx + kFrameWidth / 2, fy + kFrameHeight + 32, p.x_label,
                     11, Shape::kMiddle, kMuted));
  if (!p.note.empty()) {
    out.push_back(
        Text(fx, fy + kFrameHeight + 50, p.note, 11, Shape::kStart, kMuted));
  }

  Shape frame;
  frame.kind = Shape::kRect;
  frame.colour = kMuted;
  frame.width = 1;
  frame.role = Shape::kFrame;
  frame.points = {{fx, fy}, {kFrameWidth, kFrameHeight}};
  out.push_back(frame);

  double legend_y = fy + 6;
  for (const Series& s : p.series) {
    Shape curve;
    curve.kind = Shape::kPolyline;
    curve.colour = s.colour;
    curve.width = s.dashed ? 1.25 : 2;
    curve.dashed = s.dashed;
    curve.role = Shape::kCurve;
    for (const auto& [x, y] : s.points) curve.points.emplace_back(X(x), Y(y));
    // Skipping here, before the swatch, keeps a series without points from taking up a legend row.
    if (curve.points.empty()) continue;
    out.push_back(curve);
    // Copies the curve's colour, width and dash so that the legend shows the line as it is
    // plotted.
    Shape swatch = Line(left + kLegendLeft, legend_y, left + kLegendLeft + 18,
                        legend_y, s.colour, curve.width);
    swatch.dashed = s.dashed;
    out.push_back(swatch);
    out.push_back(
        Text(left + kLegendLeft + 24, legend_y + 4, s.name, 11, Shape::kStart));
    // Ten rows fit beside the frame: the last sits at 6 + 9 * 17 = 159 of its 170 pixels.
    legend_y += 17;
  }
}

}  // namespace

Scene LayOut(const Figure& figure) {
  Scene scene;
  scene.title = figure.title;
  // Never more columns than panels, so a short figure has no empty space at the right, and at
  // least 1, so a figure without panels does not divide by zero.
  const int columns = std::max(
      1, std::min<int>(figure.columns, static_cast<int>(figure.panels.size())));
  // Rounds up: 5 panels in 2 columns need (5 + 1) / 2 = 3 rows, for a scene of 840 x 832.
  const int rows =
      (static_cast<int>(figure.panels.size()) + columns - 1) / columns;
  scene.width = static_cast<int>(columns * kPanelWidth);
  scene.height = static_cast<int>(kFigureTop + rows * kPanelHeight);
  Shape background;
  background.kind = Shape::kRect;
  background.colour = {255, 255, 255};
  background.width = 0;
  background.points = {{0, 0}, {scene.width, scene.height}};
  scene.shapes.push_back(background);
  scene.shapes.push_back(Text(12, 22, figure.title, 16, Shape::kStart));
  for (size_t i = 0; i < figure.panels.size(); ++i) {
    // Fills row by row: with 2 columns, panel 3 goes to column 1 of row 1, at left 420 and top 34
    // + 266 = 300.
    const double left = static_cast<double>(i % columns) * kPanelWidth;
    const double top =
        kFigureTop + static_cast<double>(i / columns) * kPanelHeight;
    LayOutPanel(figure.panels[i], left, top, &scene);
  }
  return scene;
}

}  // namespace cmht::report
