/*
 * Builds the report page as one string, appended from top to bottom: head and style, introduction,
 * overview figure, then a section per entry. An entry that was not reported gets its heading and
 * the reason; a reported one gets a caption, a warning about coverage falls if there are any, and
 * three images. Names and messages from the arguments pass through XmlEscape before they join the
 * markup. The images are only linked, so whoever saves the page has to put them beside it under
 * the names used here.
 */
#include "report/html_page.h"

#include <cstdio>

#include "report/figure_drawing.h"

namespace cmht::report {
namespace {

// Placed inside the page itself, so no stylesheet file has to travel with it. The pixelated
// rendering keeps browsers from blurring the enlarged dots of a crop.
constexpr const char* kStyle = R"(
body { font-family: "DejaVu Sans", sans-serif; margin: 1.5em; color: #222; background: #fafafa; }
h1 { font-size: 1.4em; }
h2 { font-size: 1.1em; margin: 1.6em 0 0.4em; }
.entry { display: flex; flex-wrap: wrap; gap: 1em; align-items: flex-start; }
figure img { max-width: 100%; }
figure { margin: 0; background: #fff; padding: 0.4em; border: 1px solid #ddd; }
figcaption { font-size: 0.85em; color: #555; max-width: 40em; }
.crop { image-rendering: pixelated; width: 320px; }
.problem { color: #a00; }
)";

// Takes a share, not a percentage, and rounds to whole percent: 0.456 gives 46%. Two shares closer
// than a percent can therefore print alike.
std::string Percent(double v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%.0f%%", v * 100);
  return buf;
}

}  // namespace

std::string ReportHtml(const std::string& store_name,
                       const std::vector<EntryReport>& entries) {
  std::string h =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  h += "<title>cmht report: " + XmlEscape(store_name) + "</title>\n<style>" +
       kStyle + "</style>\n</head>\n<body>\n";
  h += "<h1>Tone response of " + XmlEscape(store_name) + "</h1>\n";
  h += "<p>Each entry of the colour directory, negotiated as a driver would "
       "(no calibration). "
       "Its figure plots, for a gray ramp and (colour entries) the cyan, "
       "magenta, yellow, red, "
       "green and blue ramps from white (step 0) to full (step 255), the "
       "printed coverage of "
       "each ink (drops counted at their share of a dot cell) and the share of "
       "cells holding "
       "each drop size; its last panel shows the colour table's outputs along "
       "the gray axis and "
       "the gray ramp. The preview is the same ramps printed as ink on paper, "
       "one under the "
       "other, white at the left; the crop shows 1:1, enlarged, the dots where "
       "the ramps are most partly inked.</p>\n";
  bool any = false;
  for (const EntryReport& e : entries)
    any = any || e.status == EntryReport::kReported;
  // With no reported entry the figure is left out, so the page does not link to an overview that
  // has no curves to show.
  if (any) {
    h += "<figure><a href=\"overview.svg\"><img src=\"overview.svg\" "
         "alt=\"gray ramps of every "
         "entry\"></a><figcaption>The gray ramp of every entry, numbered by "
         "its line in the "
         "directory. <a href=\"overview.png\">PNG</a></figcaption></figure>\n";
  }
  for (const EntryReport& e : entries) {
    // The number forms the heading's anchor, such as entry-3, so numbers must differ between
    // entries for links to find the right one.
    h += "<h2 id=\"entry-" + std::to_string(e.number) + "\">" +
         XmlEscape(e.title) + "</h2>\n";
    // Handles both kinds of missing result and moves on, so the code below uses tones and stem
    // only for reported entries.
    if (e.status != EntryReport::kReported) {
      h += std::string("<p class=\"problem\">") +
           (e.status == EntryReport::kUnreachable ? "Not reported: "
                                                  : "Failed: ") +
           XmlEscape(e.problem) + "</p>\n";
      continue;
    }
    std::string caption;
    // The first tone is taken to be the gray ramp, with its points ordered from white to black;
    // front and back rely on that order. Without points the caption stays empty and only the PNG
    // link is shown.
    if (!e.tones.empty() && !e.tones[0].points.empty()) {
      caption = "Gray ramp: mean ink coverage " +
                Percent(MeanCoverage(e.tones[0].points.front())) +
                " at white, " +
                Percent(MeanCoverage(e.tones[0].points.back())) + " at black.";
    }
    // A ramp whose coverage falls by more than error diffusion's wander
    // (2% of a cell) is worth a look: say where.
    std::string falls;
    for (const ToneResponse& t : e.tones) {
      const CoverageFall f = LargestFall(t);
      // The limit itself is still accepted: a fall of 0.02 is skipped, one of 0.03 is listed.
      // Falls of several ramps are joined by semicolons into one paragraph.
      if (f.fall() <= 0.02) continue;
      falls += (falls.empty() ? "" : "; ") + XmlEscape(t.ramp.name) + " from " +
               Percent(f.high) + " to " + Percent(f.low) + " at step " +
               std::to_string(f.step);
    }
    if (!falls.empty())
      h += "<p class=\"problem\">Coverage falls: " + falls + ".</p>\n";
    // Escaped once here because it goes into several quoted attributes. The suffixes added below
    // (.svg, .png, .preview.png and .crop.png) must match the names the files are saved under.
    const std::string stem = XmlEscape(e.stem);
    h += "<div class=\"entry\">\n";
    h += "<figure><a href=\"" + stem + ".svg\"><img src=\"" + stem +
         ".svg\" alt=\"tone response of " + XmlEscape(e.title) +
         "\"></a><figcaption>" + caption + " <a href=\"" + stem +
         ".png\">PNG</a></figcaption></figure>\n";
    h += "<figure><img src=\"" + stem +
         ".preview.png\" alt=\"preview of the ramps\">"
         "<figcaption>Ramps as printed: ";
    for (size_t i = 0; i < e.tones.size(); ++i)
      h += (i ? ", " : "") + XmlEscape(e.tones[i].ramp.name);
    h += ".</figcaption></figure>\n";
    h += "<figure><img class=\"crop\" src=\"" + stem +
         ".crop.png\" alt=\"dots 1:1\">"
         "<figcaption>Dots of the middle, 1:1 enlarged "
         "twice.</figcaption></figure>\n";
    h += "</div>\n";
  }
  h += "</body>\n</html>\n";
  return h;
}

}  // namespace cmht::report
