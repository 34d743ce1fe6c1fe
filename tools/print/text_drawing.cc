#include "print/text_drawing.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <stdexcept>

#ifndef CMHT_TEXT_FONT
#define CMHT_TEXT_FONT ""
#endif

namespace cmht::print {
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

}  // namespace

FontFace LoadFont(const std::string& font_path) {
  const std::string path = font_path.empty() ? CMHT_TEXT_FONT : font_path;
  auto font = std::make_unique<FreeTypeFont>();
  if (FT_Init_FreeType(&font->library) != 0)
    throw std::runtime_error("FreeType cannot start");
  if (FT_New_Face(font->library, path.c_str(), 0, &font->face) != 0) {
    throw std::runtime_error("cannot load the font " + path);
  }
  FontFace face(cairo_ft_font_face_create_for_ft_face(font->face, 0));
  if (cairo_font_face_status(face.get()) != CAIRO_STATUS_SUCCESS ||
      cairo_font_face_set_user_data(face.get(), &kFontKey, font.get(),
                                    [](void* p) {
                                      delete static_cast<FreeTypeFont*>(p);
                                    }) != CAIRO_STATUS_SUCCESS) {
    throw std::runtime_error("Cairo cannot use the font " + path);
  }
  font.release();  // now the Cairo face's
  return face;
}

void SurfaceToRgb(cairo_surface_t* surface, uint32_t width, uint32_t height,
                  uint8_t* rgb) {
  cairo_surface_flush(surface);
  // RGB24: one native-endian 32-bit word per pixel, 0x00RRGGBB.
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (uint32_t y = 0; y < height; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(
        data + static_cast<size_t>(stride) * y);
    uint8_t* out = rgb + size_t{3} * width * y;
    for (uint32_t x = 0; x < width; ++x) {
      out[3 * x] = static_cast<uint8_t>(row[x] >> 16);
      out[3 * x + 1] = static_cast<uint8_t>(row[x] >> 8);
      out[3 * x + 2] = static_cast<uint8_t>(row[x]);
    }
  }
}

std::mutex& CairoLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace cmht::print
