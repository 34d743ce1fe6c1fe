#include "print/png_writer.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>

#include "print/row_source.h"

namespace cmht::print {

// Released by its own destructor, also when the writer's constructor
// throws.
struct PngWriter::State {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~State() { png_destroy_write_struct(&png, &info); }
};

namespace {

void WriteError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void WriteWarning(png_structp, png_const_charp) {}

// libpng's calls that can fail, each behind its own setjmp; no C++ object
// with a destructor lives in these frames.
bool Begin(png_structp png, png_infop info, std::FILE* f, uint32_t w,
           uint32_t h, int channels, uint32_t xdpi, uint32_t ydpi,
           PngDeflate deflate) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, f);
  png_set_IHDR(png, info, w, h, 8,
               channels == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (xdpi && ydpi) {
    png_set_pHYs(png, info, (xdpi * 10000u + 127) / 254,
                 (ydpi * 10000u + 127) / 254, PNG_RESOLUTION_METER);
  }
  png_set_compression_level(png, 6);
  if (deflate == PngDeflate::kRuns) {
    png_set_compression_strategy(png, Z_RLE);
    // Each row is filtered by whichever of two filters leaves the smaller
    // differences, rather than trying all five: on a smooth picture the
    // other three seldom win, and trying them took half the writing time.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB | PNG_FILTER_UP);
  }
  png_write_info(png, info);
  return true;
}

bool Row(png_structp png, const uint8_t* row) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_write_row(png, row);
  return true;
}

bool EndStream(png_structp png, png_infop info) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_write_end(png, info);
  return true;
}

}  // namespace

PngWriter::PngWriter(const std::string& path, uint32_t width, uint32_t height,
                     int channels, uint32_t xdpi, uint32_t ydpi,
                     PngDeflate deflate)
    : state_(std::make_unique<State>()), file_(path) {
  state_->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr,
                                        WriteError, WriteWarning);
  if (state_->png) state_->info = png_create_info_struct(state_->png);
  if (!state_->info || !Begin(state_->png, state_->info, file_.Stream(), width,
                              height, channels, xdpi, ydpi, deflate)) {
    throw PrintError(path + ": cannot write PNG");
  }
}

PngWriter::~PngWriter() = default;

void PngWriter::WriteRow(const uint8_t* row) {
  if (!Row(state_->png, row))
    throw PrintError(file_.Path() + ": cannot write PNG");
}

void PngWriter::End() {
  if (!EndStream(state_->png, state_->info)) {
    throw PrintError(file_.Path() + ": cannot write PNG");
  }
}

void PngWriter::Finish() {
  End();
  Commit();
}

void WritePng(const std::string& path, uint32_t width, uint32_t height,
              int channels, const uint8_t* pixels, uint32_t xdpi,
              uint32_t ydpi) {
  PngWriter w(path, width, height, channels, xdpi, ydpi);
  for (uint32_t y = 0; y < height; ++y) {
    w.WriteRow(pixels + uint64_t{y} * width * channels);
  }
  w.Finish();
}

}  // namespace cmht::print
