#include "print/device_chart.h"

#include <algorithm>
#include <cstring>

namespace cmht::print {

DotsPerPixel ChartDotsPerPixel(const RowSource& chart, const std::string& name,
                               uint32_t x_resolution, uint32_t y_resolution) {
  const uint32_t cx = chart.XResolution(), cy = chart.YResolution();
  if (!cx || !cy) {
    throw PrintError(name +
                     ": a device chart must state its resolution (printtarg "
                     "-t or -T writes it)");
  }
  if (x_resolution % cx || y_resolution % cy) {
    throw PrintError(
        name + ": the chart is at " + std::to_string(cx) + " x " +
        std::to_string(cy) + " dpi, which does not divide the entry's " +
        std::to_string(x_resolution) + " x " + std::to_string(y_resolution) +
        " dpi: a device chart prints dot for dot, never scaled (make it at "
        "the entry's resolution, or at one that divides it)");
  }
  return {x_resolution / cx, y_resolution / cy};
}

std::string ChartInks(const RowSource& chart) {
  switch (chart.Channels()) {
    case 4:
      return "CMYK";
    case 3:
      return "inverted RGB as CMY";
    default:
      return "gray as black";
  }
}

void WriteDeviceTable(LutRecord& lut, DeviceTable which) {
  const uint32_t n0 = lut.axisPoints[0], n1 = lut.axisPoints[1],
                 n2 = lut.axisPoints[2];
  if (lut.channelCount != 4 || lut.axisPoints[3] > 1 || !lut.table || n0 < 2 ||
      n1 < 2 || n2 < 2 || n0 > CMHT_AXIS_POINTS || n1 > CMHT_AXIS_POINTS ||
      n2 > CMHT_AXIS_POINTS) {
    throw PrintError(
        "a device chart prints through a colour table of three inputs and "
        "four colorants; this entry's table is not one (a monochrome "
        "entry?)");
  }
  uint8_t* p = lut.table;
  for (uint32_t i = 0; i < n0; ++i) {
    for (uint32_t j = 0; j < n1; ++j) {
      for (uint32_t k = 0; k < n2; ++k, p += 4) {
        const uint8_t r = lut.axisGrid[0][i];
        if (which == DeviceTable::kCmy) {
          p[0] = static_cast<uint8_t>(255 - r);
          p[1] = static_cast<uint8_t>(255 - lut.axisGrid[1][j]);
          p[2] = static_cast<uint8_t>(255 - lut.axisGrid[2][k]);
          p[3] = 0;
        } else {
          p[0] = p[1] = p[2] = 0;
          p[3] = static_cast<uint8_t>(255 - r);
        }
      }
    }
  }
}

DeviceRows::DeviceRows(RowSource& chart, DotsPerPixel per_pixel)
    : chart_(chart),
      per_pixel_(per_pixel),
      width_(chart.Width() * per_pixel.x),
      height_(chart.Height() * per_pixel.y),
      raw_(uint64_t{chart.Width()} * chart.Channels()),
      inks_(uint64_t{chart.Width()} * 4) {}

void DeviceRows::NextRow(uint8_t* out) {
  if (row_ % per_pixel_.y == 0) {
    chart_.ReadRow(raw_.data());
    const int channels = chart_.Channels();
    // 16-bit samples to 8 bits, rounded: an 8-bit chart's values exactly.
    auto byte = [](uint32_t v) {
      return static_cast<uint8_t>((v * 255 + 32767) / 65535);
    };
    for (uint32_t x = 0; x < chart_.Width(); ++x) {
      const uint16_t* s = &raw_[uint64_t{x} * channels];
      uint8_t* d = &inks_[uint64_t{x} * 4];
      if (channels == 4) {
        for (int c = 0; c < 4; ++c) d[c] = byte(s[c]);
      } else if (channels == 3) {
        for (int c = 0; c < 3; ++c)
          d[c] = static_cast<uint8_t>(255 - byte(s[c]));
        d[3] = 0;
      } else {
        d[0] = d[1] = d[2] = 0;
        d[3] = static_cast<uint8_t>(255 - byte(s[0]));
      }
    }
  }
  ++row_;
  for (uint32_t x = 0; x < chart_.Width(); ++x) {
    for (uint32_t r = 0; r < per_pixel_.x; ++r, out += 4)
      std::memcpy(out, &inks_[uint64_t{x} * 4], 4);
  }
}

DeviceHalftoner::DeviceHalftoner(std::unique_ptr<RowHalftoner> cmy,
                                 std::unique_ptr<RowHalftoner> black)
    : cmy_(std::move(cmy)), black_(std::move(black)) {}

void DeviceHalftoner::HalftoneRow(const uint8_t* source, uint32_t width,
                                  uint32_t row, uint8_t* planes,
                                  uint64_t plane_stride) {
  cmy_source_.resize(uint64_t{width} * 4);
  black_source_.resize(uint64_t{width} * 4);
  for (uint32_t x = 0; x < width; ++x) {
    const uint8_t* s = source + uint64_t{x} * 4;
    uint8_t* c = &cmy_source_[uint64_t{x} * 4];
    uint8_t* k = &black_source_[uint64_t{x} * 4];
    c[0] = static_cast<uint8_t>(255 - s[0]);
    c[1] = static_cast<uint8_t>(255 - s[1]);
    c[2] = static_cast<uint8_t>(255 - s[2]);
    c[3] = 0;
    k[0] = static_cast<uint8_t>(255 - s[3]);
    k[1] = k[2] = 255;
    k[3] = 0;
  }
  const uint64_t row_bytes = RowBytes(width, BitsPerDot());
  black_planes_.assign(row_bytes * 4, 0);
  cmy_->HalftoneRow(cmy_source_.data(), width, row, planes, plane_stride);
  black_->HalftoneRow(black_source_.data(), width, row, black_planes_.data(),
                      row_bytes);
  std::memcpy(planes + 3 * plane_stride, &black_planes_[3 * row_bytes],
              row_bytes);
}

}  // namespace cmht::print
