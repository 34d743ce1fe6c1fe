// Damaged pictures and raster streams: every reader either decodes them or
// throws a PrintError; none reads out of bounds (the sanitizer build checks)
// or allocates what a forged header asks for.
#include <cups/raster.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "print/cups_input.h"
#include "print/image_input.h"
#include "print/resample.h"
#include "print_fixtures.h"

namespace cmht::print {
namespace {

using test::ScratchDir;

// Reads every row of the source through a small resampler.
void Drain(RowSource& src) {
  Resampler r(src, 9, 7, src.Channels() == 3);
  std::vector<uint8_t> row(9 * 4);
  for (int y = 0; y < 7; ++y) r.NextRow(row.data());
}

std::vector<uint8_t> Mutate(std::vector<uint8_t> bytes, std::mt19937& rng) {
  switch (rng() % 3) {
    case 0:  // flip a few bytes
      for (int i = 0; i < 1 + int(rng() % 4); ++i)
        bytes[rng() % bytes.size()] ^= uint8_t(1 + rng() % 255);
      break;
    case 1:  // cut the file short
      bytes.resize(rng() % bytes.size());
      break;
    default:  // overwrite a header byte with an extreme value
      bytes[rng() % std::min<size_t>(bytes.size(), 64)] =
          (rng() & 1) ? 0xFF : 0x00;
  }
  return bytes;
}

TEST(ReaderMutationTest, DamagedFilesDecodeOrFailCleanly) {
  ScratchDir dir;
  std::vector<std::vector<uint8_t>> rows(12, std::vector<uint8_t>(16 * 4));
  for (size_t y = 0; y < rows.size(); ++y)
    for (size_t i = 0; i < rows[y].size(); ++i)
      rows[y][i] = uint8_t(y * 19 + i * 7);
  test::WriteRawPng(dir / "seed.png", 16, 12, PNG_COLOR_TYPE_RGBA, 8, rows);
  std::string pnm = "P6 16 12 65535\n";
  pnm.resize(pnm.size() + 16 * 12 * 6, '\x55');
  test::WriteBytes(dir / "seed.ppm", {pnm.begin(), pnm.end()});
  {
    const int fd =
        open((dir / "seed.ras").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    cups_raster_t* r = cupsRasterOpen(fd, CUPS_RASTER_WRITE_COMPRESSED);
    cups_page_header2_t h{};
    h.cupsWidth = 16;
    h.cupsHeight = 12;
    h.cupsBitsPerColor = 8;
    h.cupsBitsPerPixel = 24;
    h.cupsBytesPerLine = 48;
    h.cupsColorOrder = CUPS_ORDER_CHUNKED;
    h.cupsColorSpace = CUPS_CSPACE_SRGB;
    h.HWResolution[0] = h.HWResolution[1] = 300;
    std::vector<uint8_t> line(48);
    for (int page = 0; page < 2; ++page) {
      ASSERT_TRUE(cupsRasterWriteHeader2(r, &h));
      for (int y = 0; y < 12; ++y) {
        for (int i = 0; i < 48; ++i) line[i] = uint8_t(y * 3 + i * (page + 1));
        cupsRasterWritePixels(r, line.data(), 48);
      }
    }
    cupsRasterClose(r);
    close(fd);
  }

  std::mt19937 rng(20261222);
  int decoded = 0, refused = 0;
  for (const char* seed : {"seed.png", "seed.ppm", "seed.ras"}) {
    const std::vector<uint8_t> good = test::ReadBytes(dir / seed);
    ASSERT_FALSE(good.empty());
    const bool raster = std::string(seed) == "seed.ras";
    for (int i = 0; i < 300; ++i) {
      const std::string path = dir / "mutant";
      test::WriteBytes(path, Mutate(good, rng));
      try {
        if (raster) {
          const int fd = open(path.c_str(), O_RDONLY);
          try {
            CupsRasterStream stream(fd, path);
            while (RowSource* page = stream.NextPage()) Drain(*page);
          } catch (...) {
            close(fd);
            throw;
          }
          close(fd);
        } else {
          auto src = OpenImage(path);
          Drain(*src);
        }
        ++decoded;
      } catch (const PrintError& e) {
        ++refused;
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos)
            << e.what();
      }
    }
  }
  // Both outcomes occur: the mutations reach past the header checks.
  EXPECT_GT(decoded, 50);
  EXPECT_GT(refused, 50);
}

}  // namespace
}  // namespace cmht::print
