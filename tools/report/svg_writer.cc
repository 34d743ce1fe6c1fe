#include "report/svg_writer.h"

#include <cstdio>

namespace cmht::report {
namespace {

std::string Num(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", v);
  return buf;
}

std::string Colour(Rgb c) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c.r, c.g, c.b);
  return buf;
}

}  // namespace

std::string XmlEscape(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (const char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string SceneSvg(const Scene& scene) {
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(scene.width) +
         "\" height=\"" + std::to_string(scene.height) + "\" viewBox=\"0 0 " +
         std::to_string(scene.width) + " " + std::to_string(scene.height) +
         "\" font-family=\"DejaVu Sans, sans-serif\">\n";
  out += "<title>" + XmlEscape(scene.title) + "</title>\n";
  for (const Shape& s : scene.shapes) {
    const std::string colour = Colour(s.colour);
    const std::string dash = s.dashed ? " stroke-dasharray=\"5 3\"" : "";
    switch (s.kind) {
      case Shape::kRect: {
        const auto [x, y] = s.points[0];
        const auto [w, h] = s.points[1];
        out += "<rect";
        if (s.role == Shape::kFrame) out += " class=\"frame\"";
        out += " x=\"" + Num(x) + "\" y=\"" + Num(y) + "\" width=\"" + Num(w) + "\" height=\"" +
               Num(h) + "\"";
        if (s.width == 0) {
          out += " fill=\"" + colour + "\"/>\n";
        } else {
          out += " fill=\"none\" stroke=\"" + colour + "\" stroke-width=\"" + Num(s.width) +
                 "\"/>\n";
        }
        break;
      }
      case Shape::kPolyline: {
        out += "<polyline";
        if (s.role == Shape::kCurve) out += " class=\"curve\"";
        out += " fill=\"none\" stroke=\"" + colour + "\" stroke-width=\"" + Num(s.width) + "\"" +
               dash + " stroke-linejoin=\"round\" points=\"";
        for (size_t i = 0; i < s.points.size(); ++i) {
          out += (i ? " " : "") + Num(s.points[i].first) + "," + Num(s.points[i].second);
        }
        out += "\"/>\n";
        break;
      }
      case Shape::kText: {
        static const char* const kAnchor[] = {"start", "middle", "end"};
        out += "<text x=\"" + Num(s.points[0].first) + "\" y=\"" + Num(s.points[0].second) +
               "\" font-size=\"" + Num(s.size) + "\" fill=\"" + colour + "\" text-anchor=\"" +
               kAnchor[s.anchor] + "\">" + XmlEscape(s.text) + "</text>\n";
        break;
      }
    }
  }
  out += "</svg>\n";
  return out;
}

}  // namespace cmht::report
