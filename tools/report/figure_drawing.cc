/*
 * Draws a laid-out scene with Cairo, either into an image whose pixels are read back as RGB or
 * into a stream collected as SVG text. RasterizeScene and SceneSvg follow the same path: take the
 * Cairo lock, load the font, create a surface, and pass a context to Draw. Both hold that
 * non-recursive lock until they return, so a caller must not already hold it. WriteFigure lays the
 * figure out once and gives the same scene to both.
 */
#include "report/figure_drawing.h"

#include <cairo-svg.h>
#include <cairo.h>

#include <cmath>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "print/output_file.h"
#include "print/png_writer.h"
#include "print/text_drawing.h"

namespace cmht::report {
namespace {

using print::Context;
using print::FontFace;
using print::LoadFont;
using print::Surface;

void SetColour(cairo_t* cr, Rgb c) {
  cairo_set_source_rgb(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0);
}

// The one drawing routine: white paper, then every shape in order.
void Draw(cairo_t* cr, const Scene& scene, cairo_font_face_t* font) {
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_set_font_face(cr, font);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  static const double kDash[] = {5, 3};
  for (const Shape& s : scene.shapes) {
    SetColour(cr, s.colour);
    switch (s.kind) {
      case Shape::kRect: {
        // The second point is the width and height, not the opposite corner.
        const auto [x, y] = s.points[0];
        const auto [w, h] = s.points[1];
        cairo_rectangle(cr, x, y, w, h);
        // A line width of exactly 0 asks for a filled rectangle; other widths draw the outline.
        if (s.width == 0) {
          cairo_fill(cr);
        } else {
          cairo_set_line_width(cr, s.width);
          cairo_stroke(cr);
        }
        break;
      }
      case Shape::kPolyline: {
        if (s.points.empty()) break;
        cairo_move_to(cr, s.points[0].first, s.points[0].second);
        for (size_t i = 1; i < s.points.size(); ++i) {
          cairo_line_to(cr, s.points[i].first, s.points[i].second);
        }
        cairo_set_line_width(cr, s.width);
        // A dash count of 0 means a solid line, so both styles go through this call.
        cairo_set_dash(cr, kDash, s.dashed ? 2 : 0, 0);
        cairo_stroke(cr);
        // The dash pattern stays set in the context, so without this reset a rectangle outlined
        // later would be dashed too.
        cairo_set_dash(cr, nullptr, 0, 0);
        break;
      }
      case Shape::kText: {
        cairo_set_font_size(cr, s.size);
        cairo_text_extents_t e;
        cairo_text_extents(cr, s.text.c_str(), &e);
        // Cairo starts text at the current point, so the anchor becomes a shift to the left. For
        // text 40 wide at x = 100, kMiddle starts at 80 and kEnd at 60.
        const double shift = s.anchor == Shape::kMiddle ? e.x_advance / 2
                             : s.anchor == Shape::kEnd  ? e.x_advance
                                                        : 0;
        cairo_move_to(cr, s.points[0].first - shift, s.points[0].second);
        cairo_show_text(cr, s.text.c_str());
        break;
      }
    }
  }
}

// Cairo objects keep their first error and ignore later drawing, so one check after a run of calls
// covers them all.
void Check(cairo_status_t status, const char* what) {
  if (status != CAIRO_STATUS_SUCCESS) {
    throw std::runtime_error(std::string("cannot draw the figure ") + what +
                             ": " + cairo_status_to_string(status));
  }
}

// Cairo may deliver the document in several pieces, so each is appended. The closure must be a
// std::string that outlives the surface.
cairo_status_t AppendTo(void* closure, const unsigned char* data,
                        unsigned int length) {
  static_cast<std::string*>(closure)->append(
      reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

// Works on single characters in one pass, so the ampersands it writes are not escaped again. Text
// that is already escaped does change: &lt; becomes &amp;lt;.
std::string XmlEscape(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (const char c : s) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

Picture RasterizeScene(const Scene& scene, double scale,
                       const std::string& font_path) {
  // Declared first and therefore released last, after the context, surface and font have been
  // destroyed.
  const std::lock_guard<std::mutex> lock(print::CairoLock());
  const FontFace font = LoadFont(font_path);
  Picture p;
  // Sizes round to the nearest pixel: a scene of 840 x 300 at scale 1.5 becomes 1260 x 450.
  p.width = static_cast<uint32_t>(std::lround(scene.width * scale));
  p.height = static_cast<uint32_t>(std::lround(scene.height * scale));
  const Surface surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24,
                                                   static_cast<int>(p.width),
                                                   static_cast<int>(p.height)));
  Check(cairo_surface_status(surface.get()), "picture");
  {
    // The inner scope ends the context before the surface's pixels are read.
    const Context cr(cairo_create(surface.get()));
    cairo_scale(cr.get(), scale, scale);
    Draw(cr.get(), scene, font.get());
    Check(cairo_status(cr.get()), "picture");
  }
  // Starting with size_t keeps the product from being computed in 32 bits.
  p.rgb.resize(size_t{3} * p.width * p.height);
  print::SurfaceToRgb(surface.get(), p.width, p.height, p.rgb.data());
  return p;
}

std::string SceneSvg(const Scene& scene, const std::string& font_path) {
  const std::lock_guard<std::mutex> lock(print::CairoLock());
  const FontFace font = LoadFont(font_path);
  std::string svg;
  {
    const Surface surface(cairo_svg_surface_create_for_stream(
        AppendTo, &svg, scene.width, scene.height));
    Check(cairo_surface_status(surface.get()), "as SVG");
    // Makes one scene unit one pixel in the document's stated size.
    cairo_svg_surface_set_document_unit(surface.get(), CAIRO_SVG_UNIT_PX);
    {
      const Context cr(cairo_create(surface.get()));
      Draw(cr.get(), scene, font.get());
      Check(cairo_status(cr.get()), "as SVG");
    }
    // Finishing makes Cairo write out what remains, so svg is complete only after this call, and a
    // late failure shows in the status checked next.
    cairo_surface_finish(surface.get());
    Check(cairo_surface_status(surface.get()), "as SVG");
  }
  // Cairo writes no title; the document's first child names the figure.
  const size_t open = svg.find("<svg");
  // The search starts at the svg tag because an XML declaration before it has a closing bracket of
  // its own. If either search fails, the document is left without a title.
  const size_t end = open == std::string::npos ? open : svg.find('>', open);
  if (end != std::string::npos) {
    svg.insert(end + 1, "\n<title>" + XmlEscape(scene.title) + "</title>");
  }
  return svg;
}

void WriteFigure(const Figure& figure, const std::string& stem,
                 const std::string& font_path) {
  const Scene scene = LayOut(figure);
  const Picture picture = RasterizeScene(scene, 1.5, font_path);
  print::WritePng(stem + ".png", picture.width, picture.height, 3,
                  picture.rgb.data());
  print::WriteTextFile(stem + ".svg", SceneSvg(scene));
}

}  // namespace cmht::report
