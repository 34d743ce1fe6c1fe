// Writes the seed corpora of the cmht tool's fuzz targets: small pictures,
// raster streams (through libcups' writer), the sample printer store cut as
// fuzz_tool_store reads it, the default CMYK profile, RGB and gray input
// profiles, designer options.
// Usage: fuzz_make_tool_seeds <directory> [sample store]; writes
// <directory>/<target>/*, starting from an empty directory.
#include <cups/raster.h>
#include <fcntl.h>
#include <lcms2.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "author/icc_table.h"
#include "print/png_writer.h"
#include "tool_fuzz_support.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Set by main before any seed function runs. Raster and PictureSeeds also keep their temporary dot
// files here until they have read them back.
fs::path root;
int written = 0;

// The subdirectory for target is made on demand. The unnamed stream closes at the end of its
// statement, so its file is closed when Put returns; a repeated name replaces the earlier file but
// still adds to written.
void Put(const std::string& target, const std::string& name,
         const Bytes& bytes) {
  fs::create_directories(root / target);
  std::ofstream(root / target / name, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  ++written;
}

Bytes ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in),
               std::istreambuf_iterator<char>());
}

// Sample bytes follow the text header and wrap modulo 256: the eighth is 7 * 37 = 259, stored as
// 3. A maxval above 255 takes two bytes a sample, so a 3 by 2 picture of three channels gets 3 * 2
// * 3 * 2 = 36 bytes.
Bytes Pnm(const char* magic, uint32_t w, uint32_t h, int channels, int maxval) {
  const std::string head = std::string(magic) + "\n" + std::to_string(w) + " " +
                           std::to_string(h) + "\n" + std::to_string(maxval) +
                           "\n";
  Bytes b(head.begin(), head.end());
  const int bytes = maxval > 255 ? 2 : 1;
  for (uint32_t i = 0; i < w * h * channels * bytes; ++i)
    b.push_back(static_cast<uint8_t>(i * 37));
  return b;
}

// A raster stream of pages (width, height, channels, bits) at 360 dpi, each
// header passed through edit before it is written.
Bytes Raster(const std::vector<std::array<uint32_t, 4>>& pages,
             const std::function<void(cups_page_header2_t&)>& edit = {}) {
  // The libcups writer is opened on a file descriptor, so the stream goes through a file under
  // root and is read back into memory.
  const fs::path tmp = root / ".raster";
  const int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  cups_raster_t* r = cupsRasterOpen(fd, CUPS_RASTER_WRITE_COMPRESSED);
  for (const auto& [w, h, channels, bits] : pages) {
    cups_page_header2_t hd{};
    hd.cupsWidth = w;
    hd.cupsHeight = h;
    hd.cupsBitsPerColor = bits;
    hd.cupsBitsPerPixel = channels * bits;
    // Six pixels of three 16-bit channels give 6 * 3 * 16 / 8 = 36 bytes. The division truncates,
    // so a row must fill whole bytes.
    hd.cupsBytesPerLine = w * channels * bits / 8;
    hd.cupsColorOrder = CUPS_ORDER_CHUNKED;
    hd.cupsColorSpace = channels == 1 ? CUPS_CSPACE_W : CUPS_CSPACE_SRGB;
    hd.HWResolution[0] = hd.HWResolution[1] = 360;
    // The row buffer below takes its size from the edited header, but the number of rows still
    // comes from h, so edit must leave cupsHeight alone.
    if (edit) edit(hd);
    cupsRasterWriteHeader2(r, &hd);
    std::vector<uint8_t> line(hd.cupsBytesPerLine);
    for (uint32_t y = 0; y < h; ++y) {
      for (size_t i = 0; i < line.size(); ++i)
        line[i] = static_cast<uint8_t>(i * 7 + y * 13);
      cupsRasterWritePixels(r, line.data(), hd.cupsBytesPerLine);
    }
  }
  // Closing the raster stream leaves fd open, so it is closed separately, and both closes come
  // before the file is read back.
  cupsRasterClose(r);
  close(fd);
  Bytes b = ReadFile(tmp);
  fs::remove(tmp);
  return b;
}

// Takes its own copy of rest, so RasterSeeds can put different mode bytes before the same stream.
Bytes With(uint8_t first, Bytes rest) {
  rest.insert(rest.begin(), first);
  return rest;
}

void PictureSeeds() {
  Put("fuzz_tool_picture", "gray.pgm", Pnm("P5", 5, 3, 1, 255));
  Put("fuzz_tool_picture", "rgb16.ppm", Pnm("P6", 3, 2, 3, 65535));
  const fs::path png = root / ".png";
  // Only the first of the three RGB rows is given; the other 24 bytes are zero, so those rows are
  // black. The gray picture needs 4 * 3 = 12 bytes and so uses just the given ones.
  const uint8_t pixels[4 * 3 * 3] = {0,   40,  80, 120, 160, 200,
                                     240, 255, 1,  2,   3,   4};
  cmht::print::WritePng(png, 4, 3, 3, pixels, 360, 360);
  Put("fuzz_tool_picture", "rgb.png", ReadFile(png));
  cmht::print::WritePng(png, 4, 3, 1, pixels);
  Put("fuzz_tool_picture", "gray.png", ReadFile(png));
  fs::remove(png);
}

void RasterSeeds() {
  const Bytes gray = Raster({{8, 6, 1, 8}});
  const Bytes two = Raster({{5, 4, 3, 8}, {6, 3, 3, 16}});
  for (uint8_t mode : {0, 1}) {
    const std::string m = mode ? "filter_" : "read_";
    Put("fuzz_tool_raster", m + "gray", With(mode, gray));
    Put("fuzz_tool_raster", m + "two_pages", With(mode, two));
  }
  // With ten times the resolution down the page as across, 40 rows at 3600 dpi and 4 columns at
  // 360 dpi both measure 1/90 inch.
  Put("fuzz_tool_raster", "read_black_tall",
      With(0, Raster({{4, 40, 1, 8}}, [](cups_page_header2_t& h) {
             h.cupsColorSpace = CUPS_CSPACE_K;
             h.HWResolution[1] = 3600;
           })));
}

// Every resource of the store as one piece: its number (four bytes, little
// endian) and its bytes, the pieces joined at kPieceCut.
void StoreSeeds(const char* store) {
  if (!store) return;
  Bytes all;
  for (const auto& e : fs::directory_iterator(store)) {
    const std::string name = e.path().filename().string();
    // Only names made wholly of digits count as resources, which also keeps std::stoul below from
    // meeting text it can't convert.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const uint32_t n = static_cast<uint32_t>(std::stoul(name));
    // The marker goes between pieces only; one in front would make Pieces return an empty first
    // piece. After the first resource all is never empty, since even an empty file adds its four
    // number bytes.
    if (!all.empty())
      all.insert(all.end(), std::begin(cmht::fuzz::kPieceCut),
                 std::end(cmht::fuzz::kPieceCut));
    // Resource 1001 is 0x3E9 and becomes E9 03 00 00.
    for (int i = 0; i < 4; ++i)
      all.push_back(static_cast<uint8_t>(n >> (8 * i)));
    const Bytes b = ReadFile(e.path());
    all.insert(all.end(), b.begin(), b.end());
  }
  Put("fuzz_tool_store", "sample_store", all);
}

// The intent follows the profile as one last byte, so the four seeds differ only there.
void ProfileSeeds() {
  Bytes icc = ReadFile(cmht::tools::DefaultCmykProfile());
  for (uint8_t intent = 0; intent < 4; ++intent) {
    Bytes b = icc;
    b.push_back(intent);
    Put("fuzz_tool_icc", "default_cmyk_" + std::to_string(intent), b);
  }
}

// RGB and gray profiles made by Little CMS, each embedded and as a file,
// RGB with two intents.
void InputProfileSeeds() {
  // Takes over the profile and closes it. The first save has no buffer and only reports the size
  // in n; the second fills a buffer of that size.
  auto saved = [](cmsHPROFILE p) {
    cmsUInt32Number n = 0;
    cmsSaveProfileToMem(p, nullptr, &n);
    Bytes b(n);
    cmsSaveProfileToMem(p, b.data(), &n);
    cmsCloseProfile(p);
    return b;
  };
  cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
  const Bytes srgb = saved(cmsCreate_sRGBProfile());
  const Bytes gray = saved(cmsCreateGrayProfile(cmsD50_xyY(), gamma));
  cmsFreeToneCurve(gamma);
  // The entries refer to srgb and gray instead of copying them, so both must outlive the table.
  // Knobs 1 | 2 | 4 = 7 mean RGB, embedded, intent 1.
  const struct {
    const char* name;
    const Bytes& icc;
    uint8_t knobs;  // bit 0 RGB, bit 1 embedded, bits 2-3 intent
  } seeds[] = {{"srgb_file", srgb, 1},
               {"srgb_embedded_relative", srgb, 1 | 2 | 4},
               {"gray_file", gray, 0},
               {"gray_embedded", gray, 2}};
  for (const auto& s : seeds) {
    Bytes b = s.icc;
    b.push_back(s.knobs);
    Put("fuzz_tool_input_colour", s.name, b);
  }
}

// Each entry has nine values, one for each word of heading, and its first value is the number of a
// colour section below: 1001 and 1002 each appear in both places. Group, class and mode names come
// from the lists above the entries.
void ManifestSeeds() {
  const std::string small = R"([[directory]]
number = 0
version = 310
heading = "res ht group class x y mode table htmode"
groups = ["none", "plain"]
classes = ["PM", "PL"]
modes = ["colour", "mono"]
default_mode = "mono"
entries = [[1001, 0, "plain", "PM", 360, 360, "colour", 0, 2],
           [1002, 0, "plain", "PL", 720, 720, "mono", 3, 1]]

[[colour]]
number = 1001
grid = 5

[[colour]]
number = 1002
kind = 50
grid = 3
)";
  Put("fuzz_tool_manifest", "small.toml", Bytes(small.begin(), small.end()));
}

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Small CGATS files of the kinds Argyll writes: a two-patch chart and its
// layout for cmht measure (the committed seeds hold whole printed charts),
// and a two-point calibration.
void CgatsSeeds() {
  const std::string ti2 = R"(CTI2

DESCRIPTOR "Argyll Calibration Target chart information 2"
PAPER_SIZE "20x10"
COLOR_REP "CMYK"
NUMBER_OF_FIELDS 6
BEGIN_DATA_FORMAT
SAMPLE_ID SAMPLE_LOC CMYK_C CMYK_M CMYK_Y CMYK_K
END_DATA_FORMAT
NUMBER_OF_SETS 2
BEGIN_DATA
1 "A1" 0.0 0.0 0.0 0.0
2 "A2" 100.0 0.0 0.0 50.0
END_DATA
)";
  const std::string cht = R"(BOXES 2
  X A1 A1 _ _ 5 5 2 2 0 0
  X A2 A2 _ _ 5 5 10 2 0 0
)";
  // Chart and layout travel as one input that Pieces cuts in two at the marker. The second seed
  // has no marker and so yields the chart alone.
  Bytes chart = Text(ti2);
  chart.insert(chart.end(), std::begin(cmht::fuzz::kPieceCut),
               std::end(cmht::fuzz::kPieceCut));
  const Bytes layout = Text(cht);
  chart.insert(chart.end(), layout.begin(), layout.end());
  Put("fuzz_tool_measure", "two_patches", chart);
  Put("fuzz_tool_measure", "chart_without_layout", Text(ti2));

  const std::string cal = R"(CAL

DESCRIPTOR "Argyll Device Calibration State"
DEVICE_CLASS "OUTPUT"
COLOR_REP "CMYK"
NUMBER_OF_FIELDS 5
BEGIN_DATA_FORMAT
CMYK_I CMYK_C CMYK_M CMYK_Y CMYK_K
END_DATA_FORMAT
NUMBER_OF_SETS 3
BEGIN_DATA
0.0 0.0 0.0 0.0 0.0
0.5 0.4 0.45 0.5 0.35
1.0 1.0 1.0 1.0 1.0
END_DATA
)";
  Bytes b = Text(cal);
  b.push_back(2);
  Put("fuzz_tool_calibration_file", "three_points", b);
}

// The input is a fixed record of 48 bytes: sigma at 2 to 9, the three volumes at 12 to 35, the
// first peak at 36 to 43, and zero wherever nothing is set. The doubles are copied with memcpy, in
// the machine's byte order, because offset 2 is not aligned for one.
void DesignerSeeds() {
  Bytes b(48, 0);
  b[0] = 4;   // 16 wide
  b[1] = 15;  // 16 high
  const double sigma = 1.5, volumes[3] = {0.25, 0.55, 1.0}, peak = 0.6;
  std::memcpy(&b[2], &sigma, 8);
  b[10] = 7;
  std::memcpy(&b[12], volumes, 24);
  std::memcpy(&b[36], &peak, 8);
  // 204 / 255 = 0.8.
  b[44] = 204;  // middle peak 0.8
  Put("fuzz_tool_designers", "sample_drops", b);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr,
                 "usage: fuzz_make_tool_seeds <directory> [sample store]\n");
    return 2;
  }
  root = argv[1];
  // Deletes everything under the named directory, so seeds dropped or renamed since the last run
  // don't linger. The sample store must lie outside it, or it would be gone before StoreSeeds
  // reads it.
  fs::remove_all(root);
  fs::create_directories(root);
  PictureSeeds();
  RasterSeeds();
  StoreSeeds(argc == 3 ? argv[2] : nullptr);
  ManifestSeeds();
  ProfileSeeds();
  InputProfileSeeds();
  CgatsSeeds();
  DesignerSeeds();
  std::printf("fuzz_make_tool_seeds: %d seeds in %s\n", written, argv[1]);
  return 0;
}
