// A laid-out plot drawn by Cairo. One drawing routine makes both the SVG
// document and the PNG's picture, so the two always show the same figure.
// Text is set in the TrueType font given (the build's DejaVu Sans when
// empty), loaded through FreeType, so a figure looks the same on every
// machine.
#ifndef CMHT_TOOLS_REPORT_FIGURE_DRAWING_H
#define CMHT_TOOLS_REPORT_FIGURE_DRAWING_H

#include <cstdint>
#include <string>
#include <vector>

#include "report/plot.h"

namespace cmht::report {

struct Picture {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgb;  // height rows of width * 3 bytes
};

// Draws scene at scale (pixels per scene pixel, above 0). Throws
// std::runtime_error naming the font when it cannot be loaded, or saying
// what Cairo could not do.
Picture RasterizeScene(const Scene& scene, double scale,
                       const std::string& font_path);

// The scene as a standalone SVG document of scene.width x scene.height
// pixels, titled with scene.title. Throws as RasterizeScene does.
std::string SceneSvg(const Scene& scene, const std::string& font_path = "");

// The figure laid out and written as STEM.png (at 1.5 times its size, in
// font_path as RasterizeScene takes it) and STEM.svg. Throws as
// RasterizeScene does, and PrintError when a file cannot be written.
void WriteFigure(const Figure& figure, const std::string& stem,
                 const std::string& font_path);

// s with &, <, >, " and ' replaced by their XML entities.
std::string XmlEscape(const std::string& s);

}  // namespace cmht::report

#endif  // CMHT_TOOLS_REPORT_FIGURE_DRAWING_H
