// Line plots for the report: a figure of panels, each a set of curves over
// one x range, laid out once as a list of shapes in pixels, then drawn as
// an SVG document or an RGB picture by one routine (figure_drawing.h), so
// the PNG shows what the SVG shows.
#ifndef CMHT_TOOLS_REPORT_PLOT_H
#define CMHT_TOOLS_REPORT_PLOT_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace cmht::report {

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
};

struct Series {
  std::string name;  // shown in the panel's legend
  Rgb colour;
  bool dashed = false;
  std::vector<std::pair<double, double>> points;  // (x, y) in data units
};

// One plot: x from 0 to x_max, y from 0 to y_max. Points outside the range
// are clamped to the frame.
struct Panel {
  std::string title, x_label, y_label;
  double x_max = 255, y_max = 1;
  std::vector<Series> series;
  std::string note;  // a line under the frame, may be empty
};

struct Figure {
  std::string title;
  std::vector<Panel> panels;
  int columns = 4;
};

// The shapes, in pixels from the top left of the figure.
struct Shape {
  enum Kind { kRect, kPolyline, kText } kind = kRect;
  Rgb colour;
  double width = 1;  // stroke width; 0 fills a rect
  bool dashed = false;
  // kRect: x, y, w, h in points[0] and points[1]; kPolyline: the points;
  // kText: the baseline anchor in points[0].
  std::vector<std::pair<double, double>> points;
  std::string text;
  double size = 12;  // text: font size in pixels
  enum Anchor { kStart, kMiddle, kEnd } anchor = kStart;
  // kFrame: a panel's frame; kCurve: a curve, drawn inside the frame
  // before it.
  enum Role { kPlain, kFrame, kCurve } role = kPlain;
};

struct Scene {
  int width = 0, height = 0;
  std::string title;
  std::vector<Shape> shapes;
};

// Lays the figure out: panels of a fixed size, columns across, the legend
// of each to the right of its frame.
Scene LayOut(const Figure& figure);

}  // namespace cmht::report

#endif  // CMHT_TOOLS_REPORT_PLOT_H
