// Where a picture lands on paper: the page and its margins, how the picture
// is fitted into the printable area, and a source that places the picture,
// centred, on a white page.
#ifndef CMHT_TOOLS_PRINT_PAGE_LAYOUT_H
#define CMHT_TOOLS_PRINT_PAGE_LAYOUT_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "print/row_source.h"

namespace cmht::print {

struct PageSize {
  double width_mm = 210, height_mm = 297;  // A4
};

// "A4", "A3", "A5", "Letter", "Legal" (any case) or "WxHmm" ("100x150mm").
// Throws PrintError naming the value and what is accepted.
PageSize ParsePageSize(const std::string& text);

enum class Fit {
  kAuto,   // the picture's own size, shrunk to the printable area when
           // larger; a picture that states no size fills the area
  kPage,   // as large as fits the printable area, whole
  kWidth,  // the printable width; a taller picture runs off the bottom
  kNone,   // the picture's own size, cropped by the page when larger
};

// "auto", "page", "width" or "none"; throws PrintError otherwise.
Fit ParseFit(const std::string& text);

struct LayoutRequest {
  PageSize page;
  double margin_mm = 0;
  Fit fit = Fit::kAuto;
  bool on_page = false;     // planes cover the printable area, not only
                            // the picture
  double width_mm = 0;      // the picture's width when set (overrides fit)
  uint32_t width_dots = 0;  // likewise, in dots
  uint32_t x_resolution = 0, y_resolution = 0;  // printer dots per inch
};

// The printed page in dots: the planes' size, and the picture's size and
// its top left corner inside them (negative when the page crops it).
struct Layout {
  uint32_t width = 0, height = 0;
  uint32_t picture_width = 0, picture_height = 0;
  int64_t left = 0, top = 0;
};

// The layout of a picture of w x h pixels at x_dpi x y_dpi (0: it states no
// resolution). Throws PrintError when the margins leave no printable area.
Layout LayOut(const LayoutRequest& r, uint32_t w, uint32_t h, uint32_t x_dpi,
              uint32_t y_dpi);

// The picture in source pixels placed on the page of the layout: rows and
// columns outside the picture are white. The page is expressed in source
// pixels (the picture's scale), so that the resampler scales page and
// picture together.
std::unique_ptr<RowSource> PlaceOnPage(RowSource& picture, const Layout& l);

}  // namespace cmht::print

#endif  // CMHT_TOOLS_PRINT_PAGE_LAYOUT_H
