// Shared fixtures of the printing pipeline's tests: a PNG writer for every
// colour type and depth, and a halftoner that needs no resources (a fixed
// threshold per drop size) so that the pipeline can be tested apart from the
// library's negotiations. Scratch directories and file helpers come from
// tests/support.
#ifndef CMHT_TESTS_PRINT_PRINT_FIXTURES_H
#define CMHT_TESTS_PRINT_PRINT_FIXTURES_H

#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "print/page.h"
#include "print/print_job.h"
#include "support/scratch_dir.h"

namespace cmht::print::test {

using cmht::test::ReadBytes;
using cmht::test::WriteBytes;

// The pipeline takes its paths as strings: the shared scratch directory,
// joined to a name as a string.
class ScratchDir : public cmht::test::ScratchDir {
 public:
  ScratchDir() : cmht::test::ScratchDir("cmht-print-test") {}
  std::string operator/(const std::string& name) const {
    return (path() / name).string();
  }
};

// A PNG of any colour type and depth; rows hold the samples as stored
// (16-bit samples big-endian, low depths packed). palette: RGB triples.
// chunks, when set, adds chunks (iCCP, gAMA, ...) before the header is
// written.
inline void WriteRawPng(
    const std::string& path, uint32_t w, uint32_t h, int colour_type, int depth,
    const std::vector<std::vector<uint8_t>>& rows,
    const std::vector<uint8_t>& palette = {}, bool interlace = false,
    const std::function<void(png_structp, png_infop)>& chunks = {}) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) std::abort();
  png_init_io(png, f);
  png_set_IHDR(png, info, w, h, depth, colour_type,
               interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> pal;
  for (size_t i = 0; i + 2 < palette.size(); i += 3) {
    pal.push_back({palette[i], palette[i + 1], palette[i + 2]});
  }
  if (!pal.empty()) {
    png_set_PLTE(png, info, pal.data(), static_cast<int>(pal.size()));
  }
  if (chunks) chunks(png, info);
  png_write_info(png, info);
  std::vector<png_bytep> ptrs;
  for (auto& r : rows) ptrs.push_back(const_cast<png_bytep>(r.data()));
  png_write_image(png, ptrs.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
}

// Ink level of a source value and the code a plain threshold gives it.
inline int FakeCode(int ink) {
  return ink > 191 ? 3 : ink > 127 ? 2 : ink > 63 ? 1 : 0;
}

// Colour: cyan, magenta, yellow = 255 - red, green, blue, black = the
// smallest of the three; mono: black = 255 - gray.
class FakeHalftoner final : public RowHalftoner {
 public:
  explicit FakeHalftoner(bool colour) : colour_(colour) {}
  int Planes() const override { return colour_ ? 4 : 1; }
  int BitsPerDot() const override { return 2; }
  void HalftoneRow(const uint8_t* s, uint32_t w, uint32_t, uint8_t* d,
                   uint64_t stride) override {
    for (int p = 0; p < Planes(); ++p) {
      std::fill(d + p * stride, d + p * stride + RowBytes(w, 2), 0);
    }
    for (uint32_t x = 0; x < w; ++x) {
      int inks[4];
      if (colour_) {
        for (int c = 0; c < 3; ++c) inks[c] = 255 - s[4 * x + c];
        inks[3] = std::min({inks[0], inks[1], inks[2]});
      } else {
        inks[0] = 255 - s[x];
      }
      for (int p = 0; p < Planes(); ++p) {
        d[p * stride + x / 4] |=
            static_cast<uint8_t>(FakeCode(inks[p]) << (6 - 2 * (x % 4)));
      }
    }
  }

 private:
  bool colour_;
};

inline HalftonerFactory FakeFactory() {
  return [](const PrintOptions& o, uint32_t) {
    return std::make_unique<FakeHalftoner>(o.colour);
  };
}

}  // namespace cmht::print::test

#endif  // CMHT_TESTS_PRINT_PRINT_FIXTURES_H
