// A laid-out plot drawn into an 8-bit RGB picture: antialiased lines, filled
// rectangles and text through FreeType.
#ifndef CMHT_TOOLS_REPORT_RASTER_H
#define CMHT_TOOLS_REPORT_RASTER_H

#include <cstdint>
#include <string>
#include <vector>

#include "report/plot.h"

namespace cmht::report {

struct Picture {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgb;  // height rows of width * 3 bytes
};

// Draws scene at scale (pixels per scene pixel, above 0) with the TrueType
// font at font_path. Throws std::runtime_error naming the font when it
// cannot be loaded.
Picture RasterizeScene(const Scene& scene, double scale, const std::string& font_path);

}  // namespace cmht::report

#endif  // CMHT_TOOLS_REPORT_RASTER_H
