#include "report/figure_drawing.h"

#include <cairo-ft.h>
#include <cairo-svg.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "print/output_file.h"
#include "print/png_writer.h"

#ifndef CMHT_REPORT_FONT
#define CMHT_REPORT_FONT ""
#endif

namespace cmht::report {
namespace {

// A FreeType face and the library it came from, owned by the Cairo font
// face made from them: Cairo may keep the face in its caches after the
// drawing, so they go when Cairo lets go of it.
struct FreeTypeFont {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  ~FreeTypeFont() {
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }
};

const cairo_user_data_key_t kFontKey{};

// Figures are drawn one at a time. The report makes its entries on several
// threads, and Cairo's shared font and glyph caches are then used from all
// of them; one lock keeps every Cairo call of the tools in one line, and
// the drawing is a small part of an entry's work.
std::mutex cairo_lock;

struct FontFaceDeleter {
  void operator()(cairo_font_face_t* f) const { cairo_font_face_destroy(f); }
};
using FontFace = std::unique_ptr<cairo_font_face_t, FontFaceDeleter>;

FontFace LoadFont(const std::string& font_path) {
  const std::string path = font_path.empty() ? CMHT_REPORT_FONT : font_path;
  auto font = std::make_unique<FreeTypeFont>();
  if (FT_Init_FreeType(&font->library) != 0)
    throw std::runtime_error("FreeType cannot start");
  if (FT_New_Face(font->library, path.c_str(), 0, &font->face) != 0) {
    throw std::runtime_error("cannot load the figure font " + path);
  }
  FontFace face(cairo_ft_font_face_create_for_ft_face(font->face, 0));
  if (cairo_font_face_status(face.get()) != CAIRO_STATUS_SUCCESS ||
      cairo_font_face_set_user_data(face.get(), &kFontKey, font.get(),
                                    [](void* p) {
                                      delete static_cast<FreeTypeFont*>(p);
                                    }) != CAIRO_STATUS_SUCCESS) {
    throw std::runtime_error("Cairo cannot use the figure font " + path);
  }
  font.release();  // now the Cairo face's
  return face;
}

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
        const auto [x, y] = s.points[0];
        const auto [w, h] = s.points[1];
        cairo_rectangle(cr, x, y, w, h);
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
        cairo_set_dash(cr, kDash, s.dashed ? 2 : 0, 0);
        cairo_stroke(cr);
        cairo_set_dash(cr, nullptr, 0, 0);
        break;
      }
      case Shape::kText: {
        cairo_set_font_size(cr, s.size);
        cairo_text_extents_t e;
        cairo_text_extents(cr, s.text.c_str(), &e);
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

void Check(cairo_status_t status, const char* what) {
  if (status != CAIRO_STATUS_SUCCESS) {
    throw std::runtime_error(std::string("cannot draw the figure ") + what +
                             ": " + cairo_status_to_string(status));
  }
}

struct SurfaceDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextDeleter {
  void operator()(cairo_t* c) const { cairo_destroy(c); }
};

cairo_status_t AppendTo(void* closure, const unsigned char* data,
                        unsigned int length) {
  static_cast<std::string*>(closure)->append(
      reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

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
  const std::lock_guard<std::mutex> lock(cairo_lock);
  const FontFace font = LoadFont(font_path);
  Picture p;
  p.width = static_cast<uint32_t>(std::lround(scene.width * scale));
  p.height = static_cast<uint32_t>(std::lround(scene.height * scale));
  const std::unique_ptr<cairo_surface_t, SurfaceDeleter> surface(
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(p.width),
                                 static_cast<int>(p.height)));
  Check(cairo_surface_status(surface.get()), "picture");
  {
    const std::unique_ptr<cairo_t, ContextDeleter> cr(
        cairo_create(surface.get()));
    cairo_scale(cr.get(), scale, scale);
    Draw(cr.get(), scene, font.get());
    Check(cairo_status(cr.get()), "picture");
  }
  cairo_surface_flush(surface.get());
  // RGB24: one native-endian 32-bit word per pixel, 0x00RRGGBB.
  const unsigned char* data = cairo_image_surface_get_data(surface.get());
  const int stride = cairo_image_surface_get_stride(surface.get());
  p.rgb.resize(size_t{3} * p.width * p.height);
  for (uint32_t y = 0; y < p.height; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(
        data + static_cast<size_t>(stride) * y);
    uint8_t* out = &p.rgb[size_t{3} * p.width * y];
    for (uint32_t x = 0; x < p.width; ++x) {
      out[3 * x] = static_cast<uint8_t>(row[x] >> 16);
      out[3 * x + 1] = static_cast<uint8_t>(row[x] >> 8);
      out[3 * x + 2] = static_cast<uint8_t>(row[x]);
    }
  }
  return p;
}

std::string SceneSvg(const Scene& scene, const std::string& font_path) {
  const std::lock_guard<std::mutex> lock(cairo_lock);
  const FontFace font = LoadFont(font_path);
  std::string svg;
  {
    const std::unique_ptr<cairo_surface_t, SurfaceDeleter> surface(
        cairo_svg_surface_create_for_stream(AppendTo, &svg, scene.width,
                                            scene.height));
    Check(cairo_surface_status(surface.get()), "as SVG");
    cairo_svg_surface_set_document_unit(surface.get(), CAIRO_SVG_UNIT_PX);
    {
      const std::unique_ptr<cairo_t, ContextDeleter> cr(
          cairo_create(surface.get()));
      Draw(cr.get(), scene, font.get());
      Check(cairo_status(cr.get()), "as SVG");
    }
    cairo_surface_finish(surface.get());
    Check(cairo_surface_status(surface.get()), "as SVG");
  }
  // Cairo writes no title; the document's first child names the figure.
  const size_t open = svg.find("<svg");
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
