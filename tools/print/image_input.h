// Picture files: PNG (through libpng) and binary PNM (P5, P6), read row by
// row. Opening checks the header and the sizes it gives; reading throws a
// PrintError that names the file. Each reader hands out what the file says
// about its colours (an embedded profile, PNG's sRGB, gAMA and cHRM) as the
// source's SourceColour (print/row_source.h).
#ifndef CMHT_TOOLS_PRINT_IMAGE_INPUT_H
#define CMHT_TOOLS_PRINT_IMAGE_INPUT_H

#include <memory>
#include <string>

#include "print/row_source.h"

namespace cmht::print {

enum class FileKind { kPng, kPnm, kJpeg, kTiff, kWebp, kCupsRaster, kUnknown };

// The kind of file at path, from its first bytes. Throws PrintError when the
// file cannot be opened.
FileKind DetectFileKind(const std::string& path);

// Opens a PNG file. Gray, RGB and palette pictures of any bit depth, with or
// without alpha (alpha and tRNS are composited onto white). Interlaced
// pictures are decoded whole first (at most 256 MiB of samples).
std::unique_ptr<RowSource> OpenPng(const std::string& path);

// Opens a binary PNM file: P5 (gray) or P6 (RGB), maxval 1 to 65535.
std::unique_ptr<RowSource> OpenPnm(const std::string& path);

// Opens a PNG, PNM, JPEG, TIFF or WebP file (print/picture_formats.h) by its
// first bytes; anything else is a PrintError.
std::unique_ptr<RowSource> OpenImage(const std::string& path);

}  // namespace cmht::print

#endif  // CMHT_TOOLS_PRINT_IMAGE_INPUT_H
