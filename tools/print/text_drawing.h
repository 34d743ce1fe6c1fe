// Text set with Cairo in a TrueType font loaded through FreeType, so that
// the chart's text and the report's figures look the same on every machine
// that has the font: DejaVu Sans, found when the tools are built.
#ifndef CMHT_TOOLS_PRINT_TEXT_DRAWING_H
#define CMHT_TOOLS_PRINT_TEXT_DRAWING_H

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace cmht::print {

struct FontFaceDeleter {
  void operator()(cairo_font_face_t* f) const { cairo_font_face_destroy(f); }
};
struct SurfaceDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextDeleter {
  void operator()(cairo_t* c) const { cairo_destroy(c); }
};
using FontFace = std::unique_ptr<cairo_font_face_t, FontFaceDeleter>;
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;
using Context = std::unique_ptr<cairo_t, ContextDeleter>;

// The TrueType font at path (empty: the build's DejaVu Sans). Throws
// std::runtime_error naming the file when FreeType or Cairo cannot use it.
FontFace LoadFont(const std::string& path = "");

// The pixels of an RGB24 image surface of width x height as RGB bytes,
// height rows of width * 3, into rgb.
void SurfaceToRgb(cairo_surface_t* surface, uint32_t width, uint32_t height,
                  uint8_t* rgb);

// Cairo's font and glyph caches are shared by every thread: the tools make
// each Cairo call holding this lock. Drawing is a small part of any job.
std::mutex& CairoLock();

}  // namespace cmht::print

#endif  // CMHT_TOOLS_PRINT_TEXT_DRAWING_H
