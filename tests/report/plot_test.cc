// The plot writers on small figures: text that needs escaping, data beyond
// the axes, and the PNG drawn at scale.
#include "report/plot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "report/figure_drawing.h"
#include "report_fixtures.h"

namespace cmht::report {
namespace {

Figure OnePanel(const std::string& title,
                std::vector<std::pair<double, double>> points) {
  Figure f;
  f.title = title;
  Panel p;
  p.title = title;
  Series s;
  s.name = "curve";
  s.points = std::move(points);
  p.series.push_back(s);
  f.panels.push_back(p);
  return f;
}

TEST(Plot, TextIsEscapedAndDataBeyondTheAxesStaysInTheFrame) {
  const Scene scene =
      LayOut(OnePanel("a <b> & \"c\"", {{-10, -1}, {128, 0.5}, {400, 7}}));
  const std::string svg = SceneSvg(scene);
  EXPECT_EQ(test::TagProblem(svg, false), "");
  EXPECT_NE(svg.find("a &lt;b&gt; &amp; &quot;c&quot;"), std::string::npos);
  const Shape* frame = nullptr;
  const Shape* curve = nullptr;
  for (const Shape& s : scene.shapes) {
    if (s.role == Shape::kFrame) frame = &s;
    if (s.role == Shape::kCurve) curve = &s;
  }
  ASSERT_TRUE(frame && curve);
  const auto [fx, fy] = frame->points[0];
  const auto [fw, fh] = frame->points[1];
  ASSERT_EQ(curve->points.size(), 3u);
  // Clamped to the bottom left and the top right corners; the middle point
  // at the middle of the frame.
  EXPECT_DOUBLE_EQ(curve->points[0].first, fx);
  EXPECT_DOUBLE_EQ(curve->points[0].second, fy + fh);
  EXPECT_NEAR(curve->points[1].first, fx + fw * 128 / 255, 1e-9);
  EXPECT_NEAR(curve->points[1].second, fy + fh / 2, 1e-9);
  EXPECT_DOUBLE_EQ(curve->points[2].first, fx + fw);
  EXPECT_DOUBLE_EQ(curve->points[2].second, fy);
}

TEST(Plot, ThePictureIsDrawnAtScaleWithInkOnlyWhereShapesAre) {
  const Scene scene = LayOut(OnePanel("ramp", {{0, 0}, {255, 1}}));
  const Picture p = RasterizeScene(scene, 1.5, CMHT_REPORT_FONT);
  EXPECT_EQ(p.width, static_cast<uint32_t>(std::lround(scene.width * 1.5)));
  EXPECT_EQ(p.height, static_cast<uint32_t>(std::lround(scene.height * 1.5)));
  ASSERT_EQ(p.rgb.size(), size_t{3} * p.width * p.height);
  // The curve runs along the frame's diagonal: its middle is drawn dark,
  // the frame's upper left quarter away from it stays white.
  const Shape* frame = nullptr;
  for (const Shape& s : scene.shapes) {
    if (s.role == Shape::kFrame) frame = &s;
  }
  ASSERT_TRUE(frame);
  auto at = [&](double x, double y) {
    const auto px = static_cast<size_t>(x * 1.5),
               py = static_cast<size_t>(y * 1.5);
    return p.rgb[(py * p.width + px) * 3];
  };
  const auto [fx, fy] = frame->points[0];
  const auto [fw, fh] = frame->points[1];
  EXPECT_LT(at(fx + fw / 2, fy + fh / 2), 100);
  EXPECT_EQ(at(fx + fw / 8, fy + fh / 8 + 3), 255);
  size_t dark = 0;
  for (size_t i = 0; i < p.rgb.size(); i += 3) dark += p.rgb[i] < 128;
  EXPECT_GT(dark, 500u);  // the title, the ticks and the legend's text too
}

TEST(Plot, AFontThatCannotBeLoadedIsNamed) {
  try {
    RasterizeScene(LayOut(OnePanel("x", {{0, 0}})), 1, "/nonexistent/font.ttf");
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("/nonexistent/font.ttf"),
              std::string::npos);
  }
}

}  // namespace
}  // namespace cmht::report
