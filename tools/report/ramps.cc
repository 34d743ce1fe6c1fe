/*
 * Feeds synthetic gradients to the halftoner and turns the dots that come back into coverage
 * figures or preview pictures. SourcePixel makes the input and Band halftones one row of it, for
 * MeasureRamp and WriteRampPreview alike. The engine's instance carries error lines from row to
 * row, so the rows of a patch or page go in from 0 upwards. MeanCoverage and LargestFall then
 * reduce the measured points to single numbers.
 */
#include "report/ramps.h"

#include <algorithm>
#include <stdexcept>

#include "print/page.h"
#include "print/preview.h"
#include "store/resource_store.h"

namespace cmht::report {
namespace {

// The source pixel of the ramp at step (0..255) into out (1 or 4 bytes).
void SourcePixel(const Ramp& ramp, bool colour, int step, uint8_t* out) {
  const auto low = static_cast<uint8_t>(255 - step);
  if (!colour) {
    out[0] = low;
    return;
  }
  // With lowered 6 (the red ramp) at step 100, bit 0 is clear, so the pixel becomes 255, 155, 155.
  for (int c = 0; c < 3; ++c) out[c] = (ramp.lowered >> c & 1) ? low : 255;
  out[3] = 0;
}

void Band(const Engine& e, const uint8_t* source, uint8_t* planes,
          uint64_t stride, uint32_t count, uint32_t row) {
  const uint32_t r =
      Halftone(e.instance, source, planes, stride, 0, count, 0, 0, row, 0, 0);
  if (r != ResultOk) {
    throw std::runtime_error("a band of row " + std::to_string(row) + " gave " +
                             tools::ResultName(r));
  }
}

}  // namespace

std::vector<Ramp> RampsFor(bool colour) {
  // Gray must stay first: the report takes tones[0] as the gray ramp, and more than one ramp as
  // the sign of a colour entry.
  std::vector<Ramp> ramps = {{"gray", {40, 40, 40}, 7}};
  if (!colour) return ramps;
  ramps.push_back({"cyan", {0, 160, 220}, 1});
  ramps.push_back({"magenta", {220, 0, 130}, 2});
  ramps.push_back({"yellow", {215, 190, 0}, 4});
  ramps.push_back({"red", {220, 30, 30}, 6});
  ramps.push_back({"green", {30, 160, 60}, 5});
  ramps.push_back({"blue", {40, 60, 200}, 3});
  return ramps;
}

ToneResponse MeasureRamp(const Engine& e, const Ramp& ramp) {
  const int planes = e.colour ? 4 : 1;
  const size_t bpp = e.colour ? 4 : 1;
  const uint32_t dots_per_byte = 8 / static_cast<uint32_t>(e.bits);
  // Exact because kPatchWidth is a multiple of 8; another width could leave its last dots without
  // a byte.
  const uint32_t row_bytes = kPatchWidth / dots_per_byte;
  const uint32_t code_mask = (1u << e.bits) - 1;
  std::vector<uint8_t> source(kPatchWidth * bpp);
  std::vector<uint8_t> dots(size_t{row_bytes} * planes);
  ToneResponse out;
  out.ramp = ramp;
  for (int step = 0; step <= 255; step += 5) {
    for (uint32_t x = 0; x < kPatchWidth; ++x)
      SourcePixel(ramp, e.colour, step, &source[x * bpp]);
    std::vector<std::array<uint64_t, 4>> counts(planes);
    // Each patch starts at row 0 after the last ended further down, which
    // clears the error lines: patches do not feed one another.
    for (uint32_t row = 0; row < kPatchRows; ++row) {
      // The rows that are not counted still have to be halftoned, as the counted rows start from
      // the error they leave.
      Band(e, source.data(), dots.data(), row_bytes, kPatchWidth, row);
      if (row < kPatchSkip) continue;
      for (int p = 0; p < planes; ++p) {
        for (uint32_t x = 0; x < kPatchWidth; ++x) {
          const uint8_t b = dots[size_t{row_bytes} * p + x / dots_per_byte];
          // The leftmost dot sits in the high bits: at 2 bits per dot, x = 1 gives a shift of 8 -
          // 2 * 2 = 4.
          const uint32_t shift =
              8 - static_cast<uint32_t>(e.bits) * (x % dots_per_byte + 1);
          ++counts[p][b >> shift & code_mask];
        }
      }
    }
    TonePoint point;
    point.step = step;
    const double cells = double{kPatchWidth} * (kPatchRows - kPatchSkip);
    const std::array<double, 4> ink = e.drops.InkOfCode(e.bits);
    for (int p = 0; p < planes; ++p) {
      double cover = 0;
      for (uint32_t c = 1; c <= code_mask; ++c) {
        cover += double(counts[p][c]) * ink[c];
        // Coverage is per plane, but drops spans the planes together: 5120 large drops in one of
        // four planes are 5120 / 10240 = 0.5 of that plane's cells and 5120 / 40960 = 0.125 of the
        // total.
        point.drops[c] += double(counts[p][c]) / (cells * planes);
      }
      point.coverage.push_back(cover / cells);
    }
    out.points.push_back(std::move(point));
  }
  return out;
}

double MeanCoverage(const TonePoint& point) {
  double sum = 0;
  for (const double c : point.coverage) sum += c;
  return point.coverage.empty()
             ? 0
             : sum / static_cast<double>(point.coverage.size());
}

// Measures each point against the running maximum, not its neighbour, so a slow slide over several
// steps counts in full. Coverages 0.2, 0.5, 0.45, 0.6, 0.52 give the fall from 0.6 to 0.52. Of
// equal falls the first is kept.
CoverageFall LargestFall(const ToneResponse& tone) {
  CoverageFall worst;
  double high = 0;
  for (const TonePoint& p : tone.points) {
    const double c = MeanCoverage(p);
    if (high - c > worst.fall()) worst = {high, c, p.step};
    high = std::max(high, c);
  }
  return worst;
}

uint32_t PreviewPageWidth(uint32_t x_resolution, int bits) {
  // The preview reduces by whole bytes of dots: 400 bytes of a row give it
  // 400 pixels even at 180 dpi.
  return std::max<uint32_t>(2 * x_resolution,
                            400 * 8 / static_cast<uint32_t>(bits));
}

void WriteRampPreview(const Engine& e, const std::vector<Ramp>& ramps,
                      const std::string& preview_path,
                      const std::string& crop_path) {
  const uint32_t width = PreviewPageWidth(e.x_resolution, e.bits);
  if (width > e.line_width)
    throw std::runtime_error("the preview page is wider than the line");
  // Strips an eighth of the page's width high (a lone ramp three eighths),
  // white gaps of a fiftieth between them.
  const uint64_t high = uint64_t{width} * e.y_resolution / e.x_resolution;
  const auto strip =
      static_cast<uint32_t>(ramps.size() == 1 ? high * 3 / 8 : high / 8);
  const auto gap = static_cast<uint32_t>(high / 50);
  // No gap follows the last strip, and at least one ramp is needed. Seven ramps on 1600 dots at
  // equal resolutions make strips of 200 and gaps of 32: 7 * 232 - 32 = 1592 rows.
  const auto height = static_cast<uint32_t>(ramps.size() * (strip + gap) - gap);
  print::PreviewSetup setup;
  setup.width = width;
  setup.height = height;
  setup.planes = e.colour ? 4 : 1;
  setup.bits = e.bits;
  setup.x_resolution = e.x_resolution;
  setup.y_resolution = e.y_resolution;
  setup.max_width = 400;
  setup.crop = 160;
  setup.drops = e.drops;
  setup.proof = e.proof;
  print::Preview preview(setup);

  const size_t bpp = e.colour ? 4 : 1;
  const uint64_t row_bytes = print::RowBytes(width, e.bits);
  std::vector<uint8_t> white(width * bpp, 255), dots(row_bytes * setup.planes);
  std::vector<std::vector<uint8_t>> sources;
  for (const Ramp& ramp : ramps) {
    std::vector<uint8_t> s(width * bpp);
    for (uint32_t x = 0; x < width; ++x) {
      // Dividing by width - 1 brings the last dot to exactly step 255; steps between are rounded
      // down.
      SourcePixel(ramp, e.colour,
                  static_cast<int>(255 * uint64_t{x} / (width - 1)),
                  &s[x * bpp]);
    }
    sources.push_back(std::move(s));
  }
  // The page's dots are kept (a few megabytes) for the crop, which is
  // chosen once the page is whole.
  const size_t page_row = row_bytes * setup.planes;
  std::vector<uint8_t> page(page_row * height);
  std::vector<const uint8_t*> rows(setup.planes);
  for (uint32_t y = 0; y < height; ++y) {
    // Stays below the number of ramps because height leaves out the gap after the last strip.
    const uint32_t strip_index = y / (strip + gap);
    const bool in_gap = y % (strip + gap) >= strip;
    const uint8_t* src = in_gap ? white.data() : sources[strip_index].data();
    Band(e, src, dots.data(), row_bytes, width, y);
    std::copy(dots.begin(), dots.end(), page.begin() + page_row * y);
    for (int p = 0; p < setup.planes; ++p)
      rows[p] = &page[page_row * y + row_bytes * p];
    preview.AddRow(rows.data());
  }
  const print::Preview::CropWindow crop = preview.ChooseCrop();
  // The page is indexed by crop.y + y, while the renderer is given y counted from the top of the
  // crop.
  for (uint32_t y = 0; y < crop.height; ++y) {
    for (int p = 0; p < setup.planes; ++p)
      rows[p] = &page[page_row * (crop.y + y) + row_bytes * p];
    preview.AddCropRow(crop, y, rows.data());
  }
  preview.Write(preview_path, crop_path);
}

}  // namespace cmht::report
