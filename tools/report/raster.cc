/*
 * Paints a scene's shapes, in list order, onto a white RGB canvas, so later shapes cover earlier
 * ones. RasterizeScene multiplies coordinates, stroke widths and font sizes by scale before
 * drawing. Outlined rectangles and polylines become line segments that Stroke antialiases, filled
 * rectangles snap to whole pixels, and text comes from FreeType's glyph bitmaps. These paths end
 * in Canvas::Blend, which does the clipping for single pixels.
 */
#include "report/raster.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

namespace cmht::report {
namespace {

using Point = std::pair<double, double>;

// Owns the picture while it is drawn. Take moves the pixels out, so it must be the last call.
class Canvas {
 public:
  Canvas(uint32_t w, uint32_t h) { p_.width = w; p_.height = h; p_.rgb.assign(size_t{3} * w * h, 255); }

  // Mixes colour into pixel (x, y) by alpha (0..1).
  void Blend(int x, int y, Rgb c, double alpha) {
    // Glyphs and rectangles may hang over the edge, so coordinates are compared as signed numbers
    // and pixels outside are dropped.
    if (x < 0 || y < 0 || x >= static_cast<int>(p_.width) || y >= static_cast<int>(p_.height))
      return;
    if (alpha <= 0) return;
    alpha = std::min(alpha, 1.0);
    uint8_t* px = &p_.rgb[(size_t{p_.width} * y + x) * 3];
    const uint8_t v[3] = {c.r, c.g, c.b};
    // Rounds to nearest: black at alpha 0.5 over white gives 127.5, stored as 128.
    for (int i = 0; i < 3; ++i)
      px[i] = static_cast<uint8_t>(std::lround(px[i] + (v[i] - px[i]) * alpha));
  }

  // Strokes the segments (pairs of points) at width w: each pixel takes the
  // largest coverage any segment gives it, so joints are not drawn twice.
  // Coverage is w / 2 + 0.5 minus the distance of the pixel centre from the
  // segment, clamped to 0..1: a one-pixel ramp at the edge.
  void Stroke(const std::vector<std::pair<Point, Point>>& segments, double w, Rgb c) {
    if (segments.empty()) return;
    // Coverage reaches zero at w / 2 + 0.5 from the line, so this margin takes in each pixel the
    // stroke can touch.
    const double r = w / 2 + 1;
    double x0 = 1e18, y0 = 1e18, x1 = -1e18, y1 = -1e18;
    for (const auto& [a, b] : segments) {
      x0 = std::min({x0, a.first, b.first}); x1 = std::max({x1, a.first, b.first});
      y0 = std::min({y0, a.second, b.second}); y1 = std::max({y1, a.second, b.second});
    }
    const int bx0 = std::max(0, static_cast<int>(std::floor(x0 - r)));
    const int by0 = std::max(0, static_cast<int>(std::floor(y0 - r)));
    const int bx1 = std::min(static_cast<int>(p_.width) - 1, static_cast<int>(std::ceil(x1 + r)));
    const int by1 = std::min(static_cast<int>(p_.height) - 1, static_cast<int>(std::ceil(y1 + r)));
    if (bx1 < bx0 || by1 < by0) return;
    const int bw = bx1 - bx0 + 1;
    // Holds coverage for the clipped bounding box alone. Colour is blended once from it at the
    // end; blending per segment would darken the joints of antialiased lines.
    std::vector<float> cover(static_cast<size_t>(bw) * (by1 - by0 + 1), 0.0f);
    for (const auto& [a, b] : segments) {
      const double dx = b.first - a.first, dy = b.second - a.second;
      const double len2 = dx * dx + dy * dy;
      const int sx0 = std::max(bx0, static_cast<int>(std::floor(std::min(a.first, b.first) - r)));
      const int sx1 = std::min(bx1, static_cast<int>(std::ceil(std::max(a.first, b.first) + r)));
      const int sy0 = std::max(by0, static_cast<int>(std::floor(std::min(a.second, b.second) - r)));
      const int sy1 = std::min(by1, static_cast<int>(std::ceil(std::max(a.second, b.second) + r)));
      for (int y = sy0; y <= sy1; ++y) {
        for (int x = sx0; x <= sx1; ++x) {
          const double px = x + 0.5 - a.first, py = y + 0.5 - a.second;
          // Position of the nearest point along the segment, 0 at a and 1 at b. A segment of no
          // length takes 0, which avoids dividing by zero and draws a dot.
          const double t = len2 > 0 ? std::clamp((px * dx + py * dy) / len2, 0.0, 1.0) : 0.0;
          const double d = std::hypot(px - t * dx, py - t * dy);
          // At w = 1.5 a pixel centre 0.5 from the line gets 1.25 - 0.5 = 0.75, and one 1.25 away
          // gets nothing.
          const float v = static_cast<float>(std::clamp(w / 2 + 0.5 - d, 0.0, 1.0));
          float& cv = cover[static_cast<size_t>(y - by0) * bw + (x - bx0)];
          cv = std::max(cv, v);
        }
      }
    }
    for (int y = by0; y <= by1; ++y)
      for (int x = bx0; x <= bx1; ++x) Blend(x, y, c, cover[static_cast<size_t>(y - by0) * bw + (x - bx0)]);
  }

  // Rounds both edges rather than the size, so rectangles that share an edge neither overlap nor
  // leave a gap. x = 10.4 with w = 5.3 fills columns 10 to 15.
  void Fill(double x, double y, double w, double h, Rgb c) {
    const int x0 = static_cast<int>(std::lround(x)), y0 = static_cast<int>(std::lround(y));
    const int x1 = static_cast<int>(std::lround(x + w)), y1 = static_cast<int>(std::lround(y + h));
    for (int yy = y0; yy < y1; ++yy)
      for (int xx = x0; xx < x1; ++xx) Blend(xx, yy, c, 1.0);
  }

  Picture Take() { return std::move(p_); }

 private:
  Picture p_;
};

// The segments of a polyline, cut into dashes of `on` pixels with gaps of
// `off` when dashed.
std::vector<std::pair<Point, Point>> Segments(const std::vector<Point>& pts, bool dashed,
                                              double on, double off) {
  std::vector<std::pair<Point, Point>> out;
  if (!dashed) {
    for (size_t i = 1; i < pts.size(); ++i) out.emplace_back(pts[i - 1], pts[i]);
    return out;
  }
  // The dash state lives outside the loop over points, so the pattern runs on round corners
  // instead of restarting. With on 5 and off 3, a first segment of 10 draws 0 to 5 and 8 to 10,
  // and the next begins with the 3 still left of that dash. When dashed, on and off must not both
  // be 0, or the inner loop would not advance.
  bool drawing = true;
  double left = on;  // length left in the current dash or gap
  for (size_t i = 1; i < pts.size(); ++i) {
    Point a = pts[i - 1];
    const Point b = pts[i];
    double len = std::hypot(b.first - a.first, b.second - a.second);
    while (len > 0) {
      const double step = std::min(left, len);
      const double t = step / len;
      const Point m{a.first + (b.first - a.first) * t, a.second + (b.second - a.second) * t};
      if (drawing) out.emplace_back(a, m);
      a = m;
      len -= step;
      left -= step;
      // The tolerance absorbs rounding left over from the subtractions, which would otherwise make
      // tiny extra dashes.
      if (left <= 1e-9) {
        drawing = !drawing;
        left = drawing ? on : off;
      }
    }
  }
  return out;
}

// The next code point of UTF-8 text at *i; a malformed byte reads as '?'.
uint32_t NextCodePoint(const std::string& s, size_t* i) {
  const auto c = static_cast<unsigned char>(s[(*i)++]);
  if (c < 0x80) return c;
  int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
  if (extra < 0) return '?';
  // Strips the length bits of the lead byte. The bytes C3 A9 give 3, then 3 << 6 | 0x29 = 0xE9.
  uint32_t cp = c & (0x3F >> extra);
  for (; extra > 0; --extra) {
    // The byte that breaks a sequence is not consumed, so the next call reads it as a start of its
    // own.
    if (*i >= s.size() || (static_cast<unsigned char>(s[*i]) & 0xC0) != 0x80) return '?';
    cp = (cp << 6) | (static_cast<unsigned char>(s[(*i)++]) & 0x3F);
  }
  return cp;
}

struct FreeType {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  // The face belongs to the library, so it has to go first. The null checks cover an exception
  // thrown before both are open.
  ~FreeType() {
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }
};

// Goes over the text twice: once to add up the advances, which the middle and end anchors need
// before the first glyph is placed, then to draw. The size is set on the shared face at each call,
// since the previous text may have used another.
void DrawText(FT_Face face, const Shape& s, double scale, Canvas* canvas) {
  const auto pixels = static_cast<FT_UInt>(std::max(1L, std::lround(s.size * scale)));
  FT_Set_Pixel_Sizes(face, 0, pixels);
  std::vector<uint32_t> text;
  for (size_t i = 0; i < s.text.size();) text.push_back(NextCodePoint(s.text, &i));
  double advance = 0;
  for (const uint32_t cp : text) {
    // FreeType gives advances in 64ths of a pixel.
    if (FT_Load_Char(face, cp, FT_LOAD_DEFAULT) == 0) advance += face->glyph->advance.x / 64.0;
  }
  double pen = s.points[0].first * scale;
  if (s.anchor == Shape::kMiddle) pen -= advance / 2;
  if (s.anchor == Shape::kEnd) pen -= advance;
  const double baseline = s.points[0].second * scale;
  for (const uint32_t cp : text) {
    if (FT_Load_Char(face, cp, FT_LOAD_RENDER) != 0) continue;
    const FT_GlyphSlot g = face->glyph;
    const FT_Bitmap& bm = g->bitmap;
    // Only the drawing position is rounded; pen keeps its fraction, so rounding errors do not add
    // up along the line.
    const int left = static_cast<int>(std::lround(pen)) + g->bitmap_left;
    // bitmap_top counts upwards from the baseline while rows count downwards, hence the
    // subtraction.
    const int top = static_cast<int>(std::lround(baseline)) - g->bitmap_top;
    for (unsigned y = 0; y < bm.rows; ++y) {
      for (unsigned x = 0; x < bm.width; ++x) {
        // Rows are pitch bytes apart, which may differ from the glyph's width.
        const uint8_t a = bm.buffer[static_cast<ptrdiff_t>(y) * bm.pitch + x];
        canvas->Blend(left + static_cast<int>(x), top + static_cast<int>(y), s.colour, a / 255.0);
      }
    }
    pen += g->advance.x / 64.0;
  }
}

}  // namespace

Picture RasterizeScene(const Scene& scene, double scale, const std::string& font_path) {
  FreeType ft;
  if (FT_Init_FreeType(&ft.library) != 0) throw std::runtime_error("cannot start FreeType");
  if (FT_New_Face(ft.library, font_path.c_str(), 0, &ft.face) != 0) {
    throw std::runtime_error(font_path + ": cannot load the font");
  }
  const auto w = static_cast<uint32_t>(std::lround(scene.width * scale));
  const auto h = static_cast<uint32_t>(std::lround(scene.height * scale));
  Canvas canvas(w, h);
  for (const Shape& s : scene.shapes) {
    switch (s.kind) {
      case Shape::kRect: {
        const double x = s.points[0].first * scale, y = s.points[0].second * scale;
        const double rw = s.points[1].first * scale, rh = s.points[1].second * scale;
        if (s.width == 0) {
          canvas.Fill(x, y, rw, rh, s.colour);
        } else {
          // The first corner is repeated to close the outline.
          const std::vector<Point> box = {{x, y}, {x + rw, y}, {x + rw, y + rh}, {x, y + rh}, {x, y}};
          canvas.Stroke(Segments(box, false, 0, 0), s.width * scale, s.colour);
        }
        break;
      }
      case Shape::kPolyline: {
        std::vector<Point> pts;
        for (const auto& [x, y] : s.points) pts.emplace_back(x * scale, y * scale);
        canvas.Stroke(Segments(pts, s.dashed, 5 * scale, 3 * scale), s.width * scale, s.colour);
        break;
      }
      case Shape::kText:
        DrawText(ft.face, s, scale, &canvas);
        break;
    }
  }
  return canvas.Take();
}

}  // namespace cmht::report
