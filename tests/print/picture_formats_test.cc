// JPEG, TIFF and WebP pictures made here with the formats' own libraries:
// the rows, the stated resolution and the embedded profile come back, and
// broken files give messages that name the file.
#include "print/picture_formats.h"

#include <gtest/gtest.h>
#include <jpeglib.h>
#include <tiffio.h>
#include <webp/encode.h>
#include <webp/mux.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/print_command.h"
#include "print/image_input.h"
#include "print_fixtures.h"

namespace cmht::print {
namespace {

using test::ScratchDir;

// Neither side divides evenly by the block sizes the writers use, so partial blocks get tested.
// With 16 x 16 tiles the last column holds 5 real pixels and the last row of tiles 7 real rows;
// with 5-row strips the last strip has 3 rows; a 1-bit row fills 5 bytes with 3 bits to spare.
constexpr uint32_t kW = 37, kH = 23;

// Writers and checks both compute samples from this formula, so no reference picture is kept. The
// channel offset of 85 tells channels apart: pixel (0, 0) is 0, 85, 170, and swapped channels or
// shifted rows give wrong values. Sums wrap at 256.
uint8_t Px(uint32_t x, uint32_t y, int c) {
  return static_cast<uint8_t>((x * 7 + y * 11 + c * 85) % 256);
}

// Arbitrary bytes, compared one for one with what the reader returns. They test that the profile
// is carried through, not that it can be used, so code that converts colours needs a file written
// with an empty profile.
const std::vector<uint8_t> kProfile = {'n', 'o', 't', ' ', 'a', 'n', ' ',
                                       'I', 'C', 'C', ' ', 'p', 'r', 'o'};

// Rows come strictly top to bottom, one ReadRow call each, as interleaved 16-bit samples. An 8-bit
// sample v is expected back as v * 257, so 255 becomes 65535.
std::vector<std::vector<uint16_t>> ReadAll(RowSource& s) {
  std::vector<std::vector<uint16_t>> rows(s.Height());
  for (auto& r : rows) {
    r.resize(uint64_t{s.Width()} * s.Channels());
    s.ReadRow(r.data());
  }
  return rows;
}

// ------------------------------------------------------------- JPEG ----

void WriteJpeg(const std::string& path, int channels, int unit, int xd, int yd,
               const std::vector<uint8_t>& exif = {},
               const std::vector<uint8_t>& icc = kProfile) {
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  // The error manager must be in place before jpeg_create_compress, which may already report
  // through it.
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  jpeg_stdio_dest(&c, f);
  c.image_width = kW;
  c.image_height = kH;
  c.input_components = channels;
  c.in_color_space = channels == 1 ? JCS_GRAYSCALE : JCS_RGB;
  // The defaults depend on in_color_space, so that is set first. They also overwrite quality,
  // sampling factors and the JFIF fields, so all of those are set afterwards.
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 100, TRUE);
  for (int i = 0; i < c.num_components; ++i) {  // no chroma subsampling
    c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
  }
  // The density arguments are stored in the JFIF header. Leaving it out when an EXIF block is
  // given means the resolution can come from the EXIF block alone.
  c.write_JFIF_header = exif.empty();
  c.density_unit = static_cast<UINT8>(unit);
  c.X_density = static_cast<UINT16>(xd);
  c.Y_density = static_cast<UINT16>(yd);
  jpeg_start_compress(&c, TRUE);
  // libjpeg accepts extra markers only between jpeg_start_compress and the first scanline, so the
  // EXIF and profile segments have to be written here.
  if (!exif.empty()) {
    jpeg_write_marker(&c, JPEG_APP0 + 1, exif.data(),
                      static_cast<unsigned>(exif.size()));
  }
  if (!icc.empty()) {
    jpeg_write_icc_profile(&c, icc.data(), static_cast<unsigned>(icc.size()));
  }
  std::vector<uint8_t> row(kW * channels);
  for (uint32_t y = 0; y < kH; ++y) {
    for (uint32_t x = 0; x < kW; ++x) {
      for (int ch = 0; ch < channels; ++ch)
        row[x * channels + ch] = Px(x, y, ch);
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  // Finishing flushes the buffered data into the file, so it has to come before fclose.
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::fclose(f);
}

// An EXIF block after "Exif\0\0": big-endian, IFD0 with XResolution and
// YResolution (rationals) and ResolutionUnit.
std::vector<uint8_t> Exif(uint32_t xnum, uint32_t ynum, uint32_t den,
                          uint16_t unit) {
  // Six bytes of prefix, then the TIFF header: byte order, 42, and the offset of IFD0. Offsets
  // count from the first 'M', not from the prefix, which is why the WebP writer can drop the
  // prefix without changing them.
  std::vector<uint8_t> b = {'E', 'x', 'i', 'f', 0, 0, 'M',
                            'M', 0,   42,  0,   0, 0, 8};
  auto u16 = [&b](uint32_t v) {
    b.push_back(static_cast<uint8_t>(v >> 8));
    b.push_back(static_cast<uint8_t>(v));
  };
  auto u32 = [&](uint32_t v) {
    u16(v >> 16);
    u16(v & 0xFFFF);
  };
  u16(3);
  // Offset of the first rational: 8 bytes of header, 2 of entry count, three entries of 12 and 4
  // for the next-IFD link make 50. The second rational follows at 58.
  const uint32_t data = 8 + 2 + 3 * 12 + 4;  // after the IFD
  // An entry is tag, type, count and a 4-byte value field. A rational (type 5) takes 8 bytes and
  // does not fit, so the field holds its offset instead.
  u16(0x011A), u16(5), u32(1), u32(data);
  u16(0x011B), u16(5), u32(1), u32(data + 8);
  // A short (type 3) fits in the value field and sits in its first two bytes; the zero after it
  // pads the field to four.
  u16(0x0128), u16(3), u32(1), u16(unit), u16(0);
  // A zero link says that no further IFD follows.
  u32(0);
  u32(xnum), u32(den), u32(ynum), u32(den);
  return b;
}

TEST(PictureFormatsTest, JpegRowsDensityAndProfile) {
  ScratchDir dir;
  struct Case {
    const char* name;
    int channels, unit, xd, yd;
    std::vector<uint8_t> exif;
    // Expected dots per inch, where 0 means the file states no absolute resolution. 118 per
    // centimetre is 299.72 and rounds to 300; the EXIF value 720/2 per inch gives 360, and 100/1
    // per centimetre gives 254.
    uint32_t want_x, want_y;
  } const cases[] = {
      {"rgb-dpi.jpg", 3, 1, 300, 150, {}, 300, 150},
      {"gray-dpcm.jpg", 1, 2, 118, 118, {}, 300, 300},
      {"aspect-only.jpg", 3, 0, 1, 1, {}, 0, 0},
      {"exif.jpg", 3, 0, 1, 1, Exif(720, 360, 2, 2), 360, 180},
      {"exif-cm.jpg", 1, 0, 1, 1, Exif(100, 100, 1, 3), 254, 254},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteJpeg(dir / c.name, c.channels, c.unit, c.xd, c.yd, c.exif);
    auto src = OpenImage(dir / c.name);
    // Size and channel count are asserted, not just expected, because the loops below index the
    // rows by them.
    ASSERT_EQ(src->Width(), kW);
    ASSERT_EQ(src->Height(), kH);
    ASSERT_EQ(src->Channels(), c.channels);
    EXPECT_EQ(src->XResolution(), c.want_x);
    EXPECT_EQ(src->YResolution(), c.want_y);
    EXPECT_EQ(src->Colour().icc, kProfile);
    // Quality 100 keeps every sample within a few levels.
    const auto rows = ReadAll(*src);
    int worst = 0;
    for (uint32_t y = 0; y < kH; ++y) {
      for (uint32_t x = 0; x < kW; ++x) {
        for (int ch = 0; ch < c.channels; ++ch) {
          // Dividing by 257 brings the 16-bit sample back to the 8-bit scale of Px.
          const int got = rows[y][x * c.channels + ch] / 257;
          worst = std::max(worst, std::abs(got - Px(x, y, ch)));
        }
      }
    }
    // Colour gets the wider limit because its samples go to YCbCr and back, which adds rounding
    // that gray does not have.
    EXPECT_LE(worst, c.channels == 1 ? 2 : 12);
  }
}

// ------------------------------------------------------------- TIFF ----

struct TiffCase {
  const char* name;
  // channels counts colour channels only; alpha adds one more stored sample. bits is 1, 8 or 16,
  // the depths WriteTiff can pack.
  int channels, bits;
  // min_is_white belongs with one channel only: three channels are tagged RGB whatever the flag
  // says, while the samples would still be inverted.
  bool tiled, separate, alpha, min_is_white;
  uint16_t compression;
};

// The expected 16-bit sample of the case at (x, y, c).
uint16_t TiffSample(const TiffCase& t, uint32_t x, uint32_t y, int c) {
  if (t.bits == 1) return ((x + y) % 3 == 0) ? 65535 : 0;
  const uint16_t v = Px(x, y, c);
  // At 16 bits the low byte is x, not a copy of the high byte, so a reader that cuts samples to 8
  // bits is caught. At (1, 0, 0) v is 7: the 16-bit sample is 7 * 256 + 1 = 1793, where widening 8
  // bits would give 1799.
  return t.bits == 16 ? static_cast<uint16_t>(v * 256 + (x & 0xFF)) : v * 257;
}

// Writes one picture in the layout the case asks for. The stored lambda gives the value of a
// sample in the file, fill packs a tile or strip of them, and the loops at the end hand these
// blocks to libtiff.
void WriteTiff(const std::string& path, const TiffCase& t,
               const std::vector<uint8_t>& icc = kProfile) {
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  const int spp = t.channels + (t.alpha ? 1 : 0);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kW);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kH);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, t.bits);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, spp);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC,
               t.channels == 3  ? PHOTOMETRIC_RGB
               : t.min_is_white ? PHOTOMETRIC_MINISWHITE
                                : PHOTOMETRIC_MINISBLACK);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG,
               t.separate ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, t.compression);
  TIFFSetField(tif, TIFFTAG_XRESOLUTION, 200.0f);
  TIFFSetField(tif, TIFFTAG_YRESOLUTION, 100.0f);
  TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_CENTIMETER);
  if (!icc.empty()) {
    // TIFFSetField is variadic and reads the count as a 32-bit value, so the size needs the cast.
    TIFFSetField(tif, TIFFTAG_ICCPROFILE, static_cast<uint32_t>(icc.size()),
                 icc.data());
  }
  if (t.alpha) {
    // Unassociated alpha leaves colour unmultiplied, so transparent pixels still store the
    // pattern. A reader that ignored alpha would return the pattern and not white.
    const uint16_t kind = EXTRASAMPLE_UNASSALPHA;
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &kind);
  }
  // The stored sample: alpha 0 on every third pixel (which then shows
  // white), full elsewhere.
  auto stored = [&](uint32_t x, uint32_t y, int c) -> uint32_t {
    if (t.alpha && c == t.channels) return (x + 2 * y) % 3 == 0 ? 0 : 65535;
    uint32_t v = TiffSample(t, x, y, c);
    if (t.min_is_white) v = 65535 - v;
    return v;
  };
  // Interleaved data is one plane with all samples of a pixel; separate data is one plane per
  // sample. In both, plane + s is the channel number.
  const int planes = t.separate ? spp : 1, per = t.separate ? 1 : spp;
  auto fill = [&](std::vector<uint8_t>& buf, uint32_t x0, uint32_t y0,
                  uint32_t w, uint32_t h, int plane) {
    // Rows are padded to whole bytes: 37 one-bit samples take (37 + 7) / 8 = 5.
    const uint64_t row_bytes = (uint64_t{w} * per * t.bits + 7) / 8;
    buf.assign(row_bytes * h, 0);
    for (uint32_t r = 0; r < h; ++r) {
      for (uint32_t cx = 0; cx < w; ++cx) {
        const uint32_t x = x0 + cx, y = y0 + r;
        // Tiles are stored at full size even at the picture's edge; the part outside stays zero.
        if (x >= kW || y >= kH) continue;
        for (int s = 0; s < per; ++s) {
          const uint32_t v = stored(x, y, plane + s);
          const uint64_t i = uint64_t{cx} * per + s;
          uint8_t* row = buf.data() + r * row_bytes;
          // Exact, since 8-bit samples are multiples of 257, also after inversion.
          if (t.bits == 8) row[i] = static_cast<uint8_t>(v / 257);
          if (t.bits == 16) {
            const uint16_t v16 = static_cast<uint16_t>(v);
            std::memcpy(row + 2 * i, &v16, 2);  // host order
          }
          if (t.bits == 1 && v)
            row[i / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
        }
      }
    }
  };
  std::vector<uint8_t> buf;
  if (t.tiled) {
    TIFFSetField(tif, TIFFTAG_TILEWIDTH, 16);
    TIFFSetField(tif, TIFFTAG_TILELENGTH, 16);
    for (int p = 0; p < planes; ++p) {
      for (uint32_t y = 0; y < kH; y += 16) {
        for (uint32_t x = 0; x < kW; x += 16) {
          fill(buf, x, y, 16, 16, p);
          TIFFWriteTile(tif, buf.data(), x, y, 0, static_cast<uint16_t>(p));
        }
      }
    }
  } else {
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 5);
    for (int p = 0; p < planes; ++p) {
      for (uint32_t y = 0; y < kH; y += 5) {
        // The last strip is cut to the rows left: at y = 20 it has 3.
        fill(buf, 0, y, kW, std::min<uint32_t>(5, kH - y), p);
        // Separate planes number their strips one plane after another. With 5 strips to a plane,
        // row 5 of plane 1 is strip 6.
        TIFFWriteEncodedStrip(
            tif, TIFFComputeStrip(tif, y, static_cast<uint16_t>(p)), buf.data(),
            static_cast<tmsize_t>(buf.size()));
      }
    }
  }
  // Closing writes the directory, without which the file cannot be read.
  TIFFClose(tif);
}

// Every compression used here is lossless, so samples must match exactly. The alpha case still has
// to report three channels, with its transparent pixels turned white.
TEST(PictureFormatsTest, TiffLayoutsGiveTheSameRows) {
  ScratchDir dir;
  const TiffCase cases[] = {
      {"rgb8-strips-lzw.tif", 3, 8, false, false, false, false,
       COMPRESSION_LZW},
      {"rgb16-tiles.tif", 3, 16, true, false, false, false, COMPRESSION_NONE},
      {"rgb8-planes-tiles.tif", 3, 8, true, true, false, false,
       COMPRESSION_ADOBE_DEFLATE},
      {"rgb16-planes-strips.tif", 3, 16, false, true, false, false,
       COMPRESSION_NONE},
      {"gray8-strips.tif", 1, 8, false, false, false, false,
       COMPRESSION_PACKBITS},
      {"gray16-white-is-zero.tif", 1, 16, false, false, false, true,
       COMPRESSION_NONE},
      {"bilevel.tif", 1, 1, false, false, false, true, COMPRESSION_CCITTFAX4},
      {"rgba8.tif", 3, 8, false, false, true, false, COMPRESSION_NONE},
  };
  for (const TiffCase& c : cases) {
    SCOPED_TRACE(c.name);
    WriteTiff(dir / c.name, c);
    ASSERT_EQ(DetectFileKind(dir / c.name), FileKind::kTiff);
    auto src = OpenImage(dir / c.name);
    ASSERT_EQ(src->Width(), kW);
    ASSERT_EQ(src->Height(), kH);
    ASSERT_EQ(src->Channels(), c.channels);
    // 200 x 100 dots per centimetre.
    EXPECT_EQ(src->XResolution(), 508u);
    EXPECT_EQ(src->YResolution(), 254u);
    EXPECT_EQ(src->Colour().icc, kProfile);
    const auto rows = ReadAll(*src);
    int wrong = 0;
    for (uint32_t y = 0; y < kH; ++y) {
      for (uint32_t x = 0; x < kW; ++x) {
        for (int ch = 0; ch < c.channels; ++ch) {
          const bool clear = c.alpha && (x + 2 * y) % 3 == 0;
          const uint16_t want = clear ? 65535 : TiffSample(c, x, y, ch);
          // Only the first three mismatches of a case are reported, since a wrong layout could
          // otherwise print up to 37 * 23 * 3 = 2553 failures.
          if (rows[y][x * c.channels + ch] != want && wrong++ < 3) {
            ADD_FAILURE() << "at " << x << "," << y << "," << ch << ": "
                          << rows[y][x * c.channels + ch] << " != " << want;
          }
        }
      }
    }
  }
}

// ------------------------------------------------------------- WebP ----

void WriteWebp(const std::string& path, bool with_chunks,
               const std::vector<uint8_t>& icc_profile = kProfile) {
  std::vector<uint8_t> rgba;
  for (uint32_t y = 0; y < kH; ++y) {
    for (uint32_t x = 0; x < kW; ++x) {
      for (int c = 0; c < 3; ++c) rgba.push_back(Px(x, y, c));
      rgba.push_back((x + y) % 4 == 0 ? 0 : 255);
    }
  }
  uint8_t* out = nullptr;
  // The lossless encoder may change the colour under fully transparent pixels, so only white can
  // be expected there. It allocates the output, which WebPFree releases below.
  const size_t size = WebPEncodeLosslessRGBA(rgba.data(), kW, kH, kW * 4, &out);
  WebPData image{out, size}, assembled{};
  WebPMux* mux = WebPMuxNew();
  WebPMuxSetImage(mux, &image, 1);
  std::vector<uint8_t> exif = Exif(600, 600, 1, 2);
  exif.erase(exif.begin(), exif.begin() + 6);  // the chunk holds no prefix
  if (with_chunks) {
    WebPData icc{icc_profile.data(), icc_profile.size()},
        ex{exif.data(), exif.size()};
    // An empty profile leaves the ICCP chunk out altogether.
    if (!icc_profile.empty()) WebPMuxSetChunk(mux, "ICCP", &icc, 1);
    WebPMuxSetChunk(mux, "EXIF", &ex, 1);
  }
  WebPMuxAssemble(mux, &assembled);
  // The bytes are copied to the file before WebPDataClear frees them.
  test::WriteBytes(path, {assembled.bytes, assembled.bytes + assembled.size});
  WebPDataClear(&assembled);
  WebPMuxDelete(mux);
  WebPFree(out);
}

TEST(PictureFormatsTest, WebpRowsAlphaAndExifDensity) {
  ScratchDir dir;
  for (const bool chunks : {true, false}) {
    SCOPED_TRACE(chunks ? "with ICCP and EXIF" : "bare");
    const std::string path = dir / (chunks ? "a.webp" : "b.webp");
    WriteWebp(path, chunks);
    auto src = OpenImage(path);
    ASSERT_EQ(src->Width(), kW);
    ASSERT_EQ(src->Channels(), 3);
    EXPECT_EQ(src->XResolution(), chunks ? 600u : 0u);
    EXPECT_EQ(src->YResolution(), chunks ? 600u : 0u);
    EXPECT_EQ(src->Colour().icc, chunks ? kProfile : std::vector<uint8_t>{});
    const auto rows = ReadAll(*src);
    for (uint32_t x = 0; x < kW; ++x) {
      const bool clear = x % 4 == 0;  // row 0
      // Only the red samples of the first row are compared, though ReadAll has decoded every row.
      ASSERT_EQ(rows[0][3 * x], clear ? 65535 : Px(x, 0, 0) * 257) << x;
    }
  }
}

// ------------------------------------------------------- bad files ----

TEST(PictureFormatsTest, BrokenFilesAreNamedAndSaySo) {
  ScratchDir dir;
  WriteJpeg(dir / "ok.jpg", 3, 1, 72, 72);
  std::vector<uint8_t> jpeg = test::ReadBytes(dir / "ok.jpg");
  TiffCase t{"", 3, 8, false, false, false, false, COMPRESSION_LZW};
  WriteTiff(dir / "ok.tif", t);
  std::vector<uint8_t> tiff = test::ReadBytes(dir / "ok.tif");
  WriteWebp(dir / "ok.webp", true);
  std::vector<uint8_t> webp = test::ReadBytes(dir / "ok.webp");

  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    // Text the error must contain. An empty string means the picture may read through without an
    // error; if one is thrown, it still has to name the file.
    const char* message;
  } const cases[] = {
      {"header.jpg", {jpeg.begin(), jpeg.begin() + 30}, "unreadable JPEG"},
      {"data.jpg", {jpeg.begin(), jpeg.begin() + jpeg.size() / 2}, ""},
      {"header.tif", {tiff.begin(), tiff.begin() + 12}, "unreadable TIFF"},
      {"data.tif",
       {tiff.begin(), tiff.begin() + tiff.size() / 3},
       "unreadable TIFF"},
      {"header.webp", {webp.begin(), webp.begin() + 16}, "unreadable WebP"},
      {"data.webp",
       {webp.begin(), webp.begin() + webp.size() / 2},
       "unreadable WebP"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::WriteBytes(dir / c.name, c.bytes);
    try {
      auto src = OpenImage(dir / c.name);
      // The rows are read as well, because damage past the header may show only while decoding.
      ReadAll(*src);
      // A JPEG cut in its data is padded by libjpeg, as viewers show it.
      EXPECT_EQ(std::string(c.message), "");
    } catch (const PrintError& e) {
      EXPECT_NE(std::string(e.what()).find(dir / c.name), std::string::npos)
          << e.what();
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
          << e.what();
    }
  }
}

// Each format prints at the size its resolution gives, at the resolution of
// the store's first entry (360 dpi in the sample store) when none is named.
TEST(PictureFormatsTest, PicturesPrintAtTheirOwnSize) {
  ScratchDir dir;
  // Without profiles (the fixtures' stand-in profile is no real one).
  WriteJpeg(dir / "a.jpg", 3, 1, 300, 300, {}, {});
  WriteTiff(dir / "b.tif",
            {"", 1, 8, false, false, false, false, COMPRESSION_LZW}, {});
  WriteWebp(dir / "c.webp", true, {});
  std::vector<std::vector<uint8_t>> rows(kH, std::vector<uint8_t>(kW, 128));
  test::WriteRawPng(dir / "d.png", kW, kH, PNG_COLOR_TYPE_GRAY, 8, rows);
  {
    // pHYs of 5906 dots per metre: 150 dpi.
    std::vector<uint8_t> png = test::ReadBytes(dir / "d.png");
    // Length 9, the type, 5906 (0x1712) for each axis and unit 1, the metre. The checksum is
    // appended below, high byte first.
    const uint8_t phys[] = {0, 0,    0,    9, 'p', 'H',  'Y',  's', 0,
                            0, 0x17, 0x12, 0, 0,   0x17, 0x12, 1};
    std::vector<uint8_t> chunk(phys, phys + sizeof phys);
    // The checksum covers type and data, 4 + 9 = 13 bytes, but not the length field.
    const uint32_t crc = static_cast<uint32_t>(crc32(0, chunk.data() + 4, 13));
    for (int i = 3; i >= 0; --i)
      chunk.push_back(static_cast<uint8_t>(crc >> (8 * i)));
    // Offset 33 is the 8-byte signature plus the 25 bytes of the IHDR chunk.
    png.insert(png.begin() + 33, chunk.begin(), chunk.end());  // after IHDR
    test::WriteBytes(dir / "d.png", png);
  }
  CLI::App app("cmht");
  AddPrintCommand(app);
  std::vector<std::string> args = {"print",
                                   "--store",
                                   CMHT_SAMPLE_STORE_DIR,
                                   "-o",
                                   dir / "out",
                                   "-j",
                                   "1",
                                   dir / "a.jpg",
                                   dir / "b.tif",
                                   dir / "c.webp",
                                   dir / "d.png"};
  std::reverse(args.begin(), args.end());
  testing::internal::CaptureStdout();
  EXPECT_NO_THROW(app.parse(args));
  testing::internal::GetCapturedStdout();
  struct {
    const char* stem;
    // Pixels times 360 over the file's resolution, rounded to nearest. For a.jpg 37 * 360 / 300 =
    // 44.4 gives 44 and 23 * 360 / 300 = 27.6 gives 28; b.tif has 508 x 254 dpi, so its width
    // shrinks more than its height.
    uint32_t w, h;
  } const want[] = {{"a", 44, 28}, {"b", 26, 33}, {"c", 22, 14}, {"d", 89, 55}};
  for (const auto& w : want) {
    const auto json =
        test::ReadBytes(dir / ("out/" + std::string(w.stem) + ".json"));
    const std::string text(json.begin(), json.end());
    // Matches the JSON as text, so line break, indent and key order count too. The comma after
    // each number keeps 44 from matching 440.
    EXPECT_NE(text.find("\"width\": " + std::to_string(w.w) +
                        ",\n  \"height\": " + std::to_string(w.h) + ","),
              std::string::npos)
        << w.stem << ": " << text.substr(0, 60);
    EXPECT_NE(text.find("\"xResolution\": 360"), std::string::npos) << w.stem;
  }
}

}  // namespace
}  // namespace cmht::print
