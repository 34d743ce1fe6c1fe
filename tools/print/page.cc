#include "print/page.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>

#include "print/output_file.h"
#include "print/resample.h"

namespace cmht::print {

std::string FiguresLine(const PageFigures& f) {
  static const char* const kInk[4] = {"C", "M", "Y", "K"};
  char buf[160];
  std::snprintf(
      buf, sizeof buf, "%s: %u x %u dots at %u x %u dpi; %s: ", f.name.c_str(),
      f.width, f.height, f.x_resolution, f.y_resolution,
      f.bits == 1 ? "dots and ink" : "drops small/middle/large and ink");
  std::string line = buf;
  for (int p = 0; p < f.planes; ++p) {
    const DotCounts& c = f.counts[p];
    if (f.bits == 1) {
      std::snprintf(buf, sizeof buf, "%s%s %llu %.1f%%", p ? ", " : "",
                    kInk[f.planes == 1 ? 3 : p],
                    static_cast<unsigned long long>(c[1]), 100 * f.ink[p]);
    } else {
      std::snprintf(buf, sizeof buf, "%s%s %llu/%llu/%llu %.1f%%",
                    p ? ", " : "", kInk[f.planes == 1 ? 3 : p],
                    static_cast<unsigned long long>(c[1]),
                    static_cast<unsigned long long>(c[2]),
                    static_cast<unsigned long long>(c[3]), 100 * f.ink[p]);
    }
    line += buf;
  }
  std::snprintf(buf, sizeof buf, "; %.2f s", f.seconds);
  return line + buf;
}

std::string FiguresJson(const PageFigures& f) {
  static const char* const kInk[4] = {"cyan", "magenta", "yellow", "black"};
  nlohmann::ordered_json j;
  j["name"] = f.name;
  j["width"] = f.width;
  j["height"] = f.height;
  j["xResolution"] = f.x_resolution;
  j["yResolution"] = f.y_resolution;
  j["bitsPerDot"] = f.bits;
  j["planes"] = nlohmann::ordered_json::array();
  for (int p = 0; p < f.planes; ++p) {
    const DotCounts& c = f.counts[p];
    nlohmann::ordered_json plane;
    plane["ink"] = kInk[f.planes == 1 ? 3 : p];
    if (f.bits == 1) {
      plane["dots"] = c[1];
    } else {
      plane["small"] = c[1];
      plane["middle"] = c[2];
      plane["large"] = c[3];
    }
    plane["inkLaid"] = f.ink[p];
    j["planes"].push_back(plane);
  }
  j["seconds"] = f.seconds;
  return j.dump(-1, ' ', false,
                nlohmann::ordered_json::error_handler_t::replace);
}

PageFigures PrintPage(RowSource& source, const PageSetup& setup,
                      RowHalftoner& halftoner, const RowProgress& progress) {
  const auto start = std::chrono::steady_clock::now();
  const int planes = halftoner.Planes();
  const int bits = halftoner.BitsPerDot();
  std::optional<Resampler> resampler;
  if (!setup.rows)
    resampler.emplace(source, setup.width, setup.height, setup.colour);
  const int pixel_bytes = resampler ? resampler->BytesPerPixel() : 4;
  const uint64_t row_bytes = RowBytes(setup.width, bits);

  std::vector<std::unique_ptr<OutputFile>> files;
  for (int p = 0; p < planes; ++p) {
    files.push_back(std::make_unique<OutputFile>(setup.stem + ".plane" +
                                                 std::to_string(p)));
  }
  PreviewSetup ps;
  ps.width = setup.width;
  ps.height = setup.height;
  ps.planes = planes;
  ps.bits = bits;
  ps.x_resolution = setup.x_resolution;
  ps.y_resolution = setup.y_resolution;
  ps.max_width = setup.preview_width;
  ps.proof = setup.proof;
  ps.drops = setup.drops;
  Preview preview(ps);

  std::vector<uint8_t> pixels(uint64_t{setup.width} * pixel_bytes);
  std::vector<uint8_t> dots(row_bytes * planes);
  std::vector<const uint8_t*> rows(planes);
  for (int p = 0; p < planes; ++p) rows[p] = &dots[row_bytes * p];
  for (uint32_t y = 0; y < setup.height; ++y) {
    if (resampler)
      resampler->NextRow(pixels.data());
    else
      setup.rows(pixels.data());
    halftoner.HalftoneRow(pixels.data(), setup.width, y, dots.data(),
                          row_bytes);
    for (int p = 0; p < planes; ++p) files[p]->Write(rows[p], row_bytes);
    preview.AddRow(rows.data());
    if (progress) progress(y + 1);
  }

  // The crop, where the page is busiest, read back from the planes.
  const Preview::CropWindow crop = preview.ChooseCrop();
  for (uint32_t y = 0; y < crop.height; ++y) {
    for (int p = 0; p < planes; ++p) {
      files[p]->ReadBack((uint64_t{crop.y} + y) * row_bytes,
                         &dots[row_bytes * p], row_bytes);
    }
    preview.AddCropRow(crop, y, rows.data());
  }

  PageFigures fig;
  fig.width = setup.width;
  fig.height = setup.height;
  fig.x_resolution = setup.x_resolution;
  fig.y_resolution = setup.y_resolution;
  fig.planes = planes;
  fig.bits = bits;
  fig.counts = preview.Counts();
  fig.ink = preview.InkLaid();

  nlohmann::ordered_json sidecar;
  sidecar["width"] = setup.width;
  sidecar["height"] = setup.height;
  sidecar["bitsPerDot"] = bits;
  sidecar["planes"] = planes;
  sidecar["rowBytes"] = row_bytes;
  sidecar["xResolution"] = setup.x_resolution;
  sidecar["yResolution"] = setup.y_resolution;
  // How to read the planes, for whoever opens only this file.
  sidecar["planeFormat"] =
      bits == 1
          ? "each plane: height rows of rowBytes bytes, top row first; 8 dots "
            "a "
            "byte, the first in the most significant bit; 1 a drop, 0 none"
          : "each plane: height rows of rowBytes bytes, top row first; 4 dots "
            "a "
            "byte, the first in the two most significant bits; 3 a large drop, "
            "2 a middle drop, 1 a small drop, 0 none";
  static const char* const kInk[4] = {"cyan", "magenta", "yellow", "black"};
  sidecar["inks"] = nlohmann::ordered_json::array();
  for (int p = 0; p < planes; ++p)
    sidecar["inks"].push_back(kInk[planes == 1 ? 3 : p]);
  sidecar["preview"] = std::to_string(preview.PreviewWidth()) + "x" +
                       std::to_string(preview.PreviewHeight());
  sidecar["crop"] = {
      {"x", crop.x},
      {"y", crop.y},
      {"width", crop.width},
      {"height", crop.height},
      {"placed", crop.busiest ? "where the page is busiest: the most partly "
                                "inked cells of 32 x 32 dots"
                              : "in the middle: no part of the page is partly "
                                "inked"}};
  sidecar["entry"] = halftoner.EntryJson();
  sidecar["drops"] = {{"ink", setup.drops.ink}, {"cover", setup.drops.cover}};
  for (const auto& item : setup.sidecar.items())
    sidecar[item.key()] = item.value();
  // File names and paths need not be UTF-8: bytes that are not are
  // replaced rather than failing the page.
  const std::string json =
      sidecar.dump(2, ' ', false,
                   nlohmann::ordered_json::error_handler_t::replace) +
      "\n";

  // From here on files appear under their final names; if any of them (or
  // the sidecar, last) cannot be written, those already in place go again.
  std::vector<std::string> placed;
  try {
    placed = {setup.stem + ".preview.png", setup.stem + ".crop.png"};
    preview.Write(placed[0], placed[1]);
    for (auto& f : files) {
      placed.push_back(f->Path());
      f->Commit();
    }
    WriteTextFile(setup.stem + ".json", json);
  } catch (...) {
    for (const std::string& path : placed) std::remove(path.c_str());
    throw;
  }

  fig.seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
          .count();
  return fig;
}

}  // namespace cmht::print
