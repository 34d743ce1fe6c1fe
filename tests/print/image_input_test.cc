/*
 * Checks that OpenImage gives the same picture however its samples are stored, and that unusable
 * files end in a PrintError. Small pictures are built from sample formulas, written to a scratch
 * directory as PNG or PNM, opened as a RowSource and either run through the Resampler for
 * comparison with an 8-bit reference or read directly with ReadRow. Rows come strictly in order
 * with no row index, so each comparison opens its own file first and consumes its source once.
 */
#include "print/image_input.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "print/resample.h"
#include "print_fixtures.h"

namespace cmht::print {
namespace {

using test::ScratchDir;
using test::WriteRawPng;

// The PNM headers below spell these sizes out as "7 5", so they must change together. 7 x 5 gives
// the palette form 35 entries, within the 256 a palette can hold, and leaves no pass of an
// interlaced PNG empty.
constexpr uint32_t kW = 7, kH = 5;

// The reference colours: varied, and pixel (0, 0) white so that a fully
// transparent pixel there composites to the same value.
uint8_t Sample(uint32_t x, uint32_t y, int c) {
  if (x == 0 && y == 0) return 255;
  // Channels lie 53 apart, columns 37 and rows 91 (mod 256), so swapped channels or shifted pixels
  // change the result. Pixel (6, 4), channel 2: 222 + 364 + 106 = 692, which wraps to 180.
  return static_cast<uint8_t>((x * 37 + y * 91 + c * 53) % 256);
}
uint8_t GraySample(uint32_t x, uint32_t y) {
  return x == 0 && y == 0 ? 255 : static_cast<uint8_t>((x * 34 + y * 51) % 256);
}

using Rows = std::vector<std::vector<uint8_t>>;

// Each row starts empty and px appends the stored bytes of one pixel, left to right. The callback
// alone therefore decides the bytes per pixel, which must match the colour type and bit depth
// given to WriteRawPng.
Rows MakeRows(
    const std::function<void(uint32_t, uint32_t, std::vector<uint8_t>&)>& px) {
  Rows rows(kH);
  for (uint32_t y = 0; y < kH; ++y) {
    for (uint32_t x = 0; x < kW; ++x) px(x, y, rows[y]);
  }
  return rows;
}

void Put16(std::vector<uint8_t>& r, uint8_t v) {
  r.push_back(v);  // v * 257, big-endian: both bytes are v
  r.push_back(v);
}

// The rows the page loop would halftone, at a size that makes the filter
// mix neighbours (7 x 5 to 13 x 11), in the colour layout.
std::vector<uint8_t> PrintedRows(RowSource& src) {
  Resampler r(src, 13, 11, true);
  // Four bytes per output pixel, so a row is 52 bytes, for gray sources as well.
  std::vector<uint8_t> out(13 * 4 * 11);
  for (uint32_t y = 0; y < 11; ++y) r.NextRow(&out[y * 13 * 4]);
  return out;
}

// The gray flag picks the reference only, not the stored channel count: "gray-as-rgb" has three
// equal channels and must still match the one-channel picture.
struct Variant {
  const char* name;
  bool gray;  // compared with the gray reference
  std::function<void(const std::string&)> write;
};

// Every stored form of the same picture prints the same rows as its plain
// 8-bit form.
TEST(ImageInputTest, EveryStoredFormGivesTheSameRows) {
  ScratchDir dir;
  const std::string rgb_ref = dir / "ref.png", gray_ref = dir / "gref.png";
  WriteRawPng(rgb_ref, kW, kH, PNG_COLOR_TYPE_RGB, 8,
              MakeRows([](uint32_t x, uint32_t y, std::vector<uint8_t>& r) {
                for (int c = 0; c < 3; ++c) r.push_back(Sample(x, y, c));
              }));
  WriteRawPng(gray_ref, kW, kH, PNG_COLOR_TYPE_GRAY, 8,
              MakeRows([](uint32_t x, uint32_t y, std::vector<uint8_t>& r) {
                r.push_back(GraySample(x, y));
              }));

  const std::vector<Variant> variants = {
      {"rgb16", false,
       [](const std::string& p) {
         WriteRawPng(
             p, kW, kH, PNG_COLOR_TYPE_RGB, 16,
             MakeRows([](uint32_t x, uint32_t y, std::vector<uint8_t>& r) {
               for (int c = 0; c < 3; ++c) Put16(r, Sample(x, y, c));
             }));
       }},
      {"rgba8", false,
       [](const std::string& p) {
         WriteRawPng(
             p, kW, kH, PNG_COLOR_TYPE_RGBA, 8,
             MakeRows([](uint32_t x, uint32_t y, std::vector<uint8_t>& r) {
               // The clear pixel stores 40 under alpha 0, while the reference has 255 there. The
               // rows agree only if it is composited on white; a reader that just dropped alpha
               // would show the 40.
               const bool clear = x == 0 && y == 0;
               for (int c = 0; c < 3; ++c)
                 r.push_back(clear ? 40 : Sample(x, y, c));
               r.push_back(clear ? 0 : 255);
             }));
       }},
      {"rgba16", false,
       [](const std::string& p) {
         WriteRawPng(
             p, kW, kH, PNG_COLOR_TYPE_RGBA, 16,
             MakeRows([](uint32_t x, uint32_t y, std::vector<uint8_t>& r) {
               const bool clear = x == 0 && y == 0;
               for (int c = 0; c < 3; ++c)
                 Put16(r, clear ? 9 : Sample(x, y, c));
               Put16(r, clear ? 0 : 255);
             }));
       }},
      {"palette", false,
       [](const std::string& p) {
         std::vector<uint8_t> pal;
         Rows rows(kH);
         for (uint32_t y = 0; y < kH; ++y) {
           for (uint32_t x = 0; x < kW; ++x) {
             // The index is taken before the colour is appended, so it points at the entry about
             // to be added. Every pixel gets its own: pixel (0, 1) is the eighth and gets index 7.
             rows[y].push_back(static_cast<uint8_t>(pal.size() / 3));
             for (int c = 0; c < 3; ++c) pal.push_back(Sample(x, y, c));
           }
         }
         WriteRawPng(p, kW, kH, PNG_COLOR_TYPE_PALETTE, 8, rows, pal);
       }},
      {"interlaced", false,
       [](const std::string& p) {
         WriteRawPng(
             p, kW, kH, PNG_COLOR_TYPE_RGB, 8,
             MakeRows([](uint32_t x, uint32_t y, std::vector<uint8_t>& r) {
               for (int c = 0; c < 3; ++c) r.push_back(Sample(x, y, c));
             }),
             {}, true);
       }},
      {"ppm8", false,
       [](const std::string& p) {
         // The comment line between the magic number and the size has to be skipped by the header
         // reader.
         std::string s = "P6\n# comment\n7 5\n255\n";
         for (uint32_t y = 0; y < kH; ++y)
           for (uint32_t x = 0; x < kW; ++x)
             for (int c = 0; c < 3; ++c)
               s += static_cast<char>(Sample(x, y, c));
         test::WriteBytes(p, {s.begin(), s.end()});
       }},
      {"ppm16", false,
       [](const std::string& p) {
         // A maxval above 255 means two bytes per sample, high byte first; writing the byte twice
         // gives v * 257, as Put16 does.
         std::string s = "P6 7 5 65535\n";
         for (uint32_t y = 0; y < kH; ++y)
           for (uint32_t x = 0; x < kW; ++x)
             for (int c = 0; c < 3; ++c)
               s += std::string(2, static_cast<char>(Sample(x, y, c)));
         test::WriteBytes(p, {s.begin(), s.end()});
       }},
      {"gray16", true,
       [](const std::string& p) {
         WriteRawPng(
             p, kW, kH, PNG_COLOR_TYPE_GRAY, 16,
             MakeRows([](uint32_t x, uint32_t y, std::vector<uint8_t>& r) {
               Put16(r, GraySample(x, y));
             }));
       }},
      {"gray-alpha", true,
       [](const std::string& p) {
         WriteRawPng(
             p, kW, kH, PNG_COLOR_TYPE_GRAY_ALPHA, 8,
             MakeRows([](uint32_t x, uint32_t y, std::vector<uint8_t>& r) {
               const bool clear = x == 0 && y == 0;
               r.push_back(clear ? 3 : GraySample(x, y));
               r.push_back(clear ? 0 : 255);
             }));
       }},
      {"gray-as-rgb", true,
       [](const std::string& p) {
         WriteRawPng(
             p, kW, kH, PNG_COLOR_TYPE_RGB, 8,
             MakeRows([](uint32_t x, uint32_t y, std::vector<uint8_t>& r) {
               for (int c = 0; c < 3; ++c) r.push_back(GraySample(x, y));
             }));
       }},
      {"pgm", true,
       [](const std::string& p) {
         std::string s = "P5\n7 5\n255\n";
         for (uint32_t y = 0; y < kH; ++y)
           for (uint32_t x = 0; x < kW; ++x)
             s += static_cast<char>(GraySample(x, y));
         test::WriteBytes(p, {s.begin(), s.end()});
       }},
  };

  auto rgb = OpenImage(rgb_ref);
  auto gray = OpenImage(gray_ref);
  const std::vector<uint8_t> want_rgb = PrintedRows(*rgb);
  const std::vector<uint8_t> want_gray = PrintedRows(*gray);
  for (const Variant& v : variants) {
    SCOPED_TRACE(v.name);
    // The names carry no extension, so OpenImage has to tell PNG from PNM without one.
    const std::string path = dir / v.name;
    v.write(path);
    auto src = OpenImage(path);
    EXPECT_EQ(PrintedRows(*src), v.gray ? want_gray : want_rgb);
  }
}

TEST(ImageInputTest, LowBitDepthGrayIsWidenedExactly) {
  ScratchDir dir;
  // 4-bit gray: levels 0..15 are 0, 17, ..., 255 in 8 bits.
  Rows rows(1);
  // Two pixels share a byte, the left one in the high four bits: i = 3 packs levels 6 and 7 as
  // 0x67.
  for (int i = 0; i < 8; ++i)
    rows[0].push_back(static_cast<uint8_t>((2 * i) << 4 | (2 * i + 1)));
  WriteRawPng(dir / "g4.png", 16, 1, PNG_COLOR_TYPE_GRAY, 4, rows);
  auto src = OpenImage(dir / "g4.png");
  // Fatal on purpose: the buffer below holds 16 samples, and a three-channel row would run past
  // its end.
  ASSERT_EQ(src->Channels(), 1);
  std::vector<uint16_t> row(16);
  src->ReadRow(row.data());
  // Level 5 becomes 85 in 8 bits and 21845 in 16; level 15 reaches 65535 exactly.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(row[i], i * 17 * 257) << i;
}

TEST(ImageInputTest, PnmMaxvalIsScaledToFullRange) {
  ScratchDir dir;
  // Maxval 1000 needs two bytes per sample, so 500 is stored as 1, 244.
  std::string s = "P5 3 1 1000\n";
  for (int v : {0, 500, 1000}) {
    s += static_cast<char>(v >> 8);
    s += static_cast<char>(v & 255);
  }
  test::WriteBytes(dir / "m.pgm", {s.begin(), s.end()});
  auto src = OpenImage(dir / "m.pgm");
  std::vector<uint16_t> row(3);
  src->ReadRow(row.data());
  // 500 * 65535 / 1000 is 32767.5, so the expected 32768 also pins rounding up at the half.
  EXPECT_EQ(row, (std::vector<uint16_t>{0, 32768, 65535}));
}

// Bad files give a PrintError that names the file, never a crash or a read
// beyond the data.
TEST(ImageInputTest, UnreadableFilesNameTheFile) {
  ScratchDir dir;
  WriteRawPng(dir / "good.png", kW, kH, PNG_COLOR_TYPE_RGB, 8,
              MakeRows([](uint32_t x, uint32_t y, std::vector<uint8_t>& r) {
                for (int c = 0; c < 3; ++c) r.push_back(Sample(x, y, c));
              }));
  std::vector<uint8_t> good = test::ReadBytes(dir / "good.png");
  auto text = [](const std::string& s) {
    return std::vector<uint8_t>(s.begin(), s.end());
  };
  // The cases break at different depths: no known format, a size or maxval out of range, a header
  // that ends early, or samples that are missing or too large. "truncated.png" keeps 60 bytes,
  // past the 33 of signature and IHDR, so its size is still readable. "above.pgm" holds 200 where
  // maxval is 100.
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"empty.png", {}},
      {"text.png", text("hello, world\n")},
      {"truncated.png", {good.begin(), good.begin() + 60}},
      {"huge.ppm", text("P6 99999999 2 255\n")},
      {"zero.ppm", text("P6 0 2 255\n")},
      {"maxval.pgm", text("P5 2 2 70000\n")},
      {"short.pgm", text("P5 4 4 255\nabc")},
      {"above.pgm", text("P5 1 1 100\n\xC8")},
      {"noheader.ppm", text("P6 12")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir / c.name;
    test::WriteBytes(path, c.bytes);
    try {
      auto src = OpenImage(path);
      std::vector<uint16_t> row(uint64_t{src->Width()} * src->Channels());
      // An error may come on opening or only while reading, as when "short.pgm" has 3 of its 16
      // samples, so every row is read before the case counts as failed.
      for (uint32_t y = 0; y < src->Height(); ++y) src->ReadRow(row.data());
      ADD_FAILURE() << "no error";
    } catch (const PrintError& e) {
      EXPECT_NE(std::string(e.what()).find(path), std::string::npos)
          << e.what();
    }
  }
  // Only the exception type is checked here, not the message.
  EXPECT_THROW(OpenImage(dir / "missing.png"), PrintError);
}

}  // namespace
}  // namespace cmht::print
