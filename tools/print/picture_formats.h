// Picture files beyond PNG and PNM: JPEG (libjpeg-turbo), TIFF (libtiff) and
// WebP (libwebp). Each reader hands out 16-bit rows as the others do, the
// resolution the file states (JFIF or EXIF density, TIFF resolution tags,
// WebP's EXIF chunk) and the embedded ICC profile.
#ifndef CMHT_TOOLS_PRINT_PICTURE_FORMATS_H
#define CMHT_TOOLS_PRINT_PICTURE_FORMATS_H

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "print/row_source.h"

namespace cmht::print {

// Composites one 16-bit sample c onto white with 16-bit alpha a, rounded
// to nearest.
uint16_t OnWhite(uint32_t c, uint32_t a);

// Resolution stated by an EXIF block (the bytes after "Exif\0\0"): IFD0's
// XResolution, YResolution and ResolutionUnit, in dots per inch. False
// when the block is malformed or states no usable resolution.
bool ExifResolution(std::span<const uint8_t> exif, uint32_t* xdpi,
                    uint32_t* ydpi);

// Gray and RGB baseline or progressive JPEG; CMYK is refused.
std::unique_ptr<RowSource> OpenJpeg(const std::string& path);

// TIFF: 1, 8 or 16 bits per sample; min-is-black, min-is-white or RGB, with
// or without an alpha sample (composited onto white); striped or tiled;
// contiguous or separate planes. Rows are decoded one strip or one row of
// tiles at a time.
std::unique_ptr<RowSource> OpenTiff(const std::string& path);

// As OpenTiff, and also separated CMYK (InkSet CMYK): Channels() is then 4
// and the samples are ink amounts, 0 none to 65535 full, in the order C, M,
// Y, K. Gray and RGB pictures come out as OpenTiff gives them.
std::unique_ptr<RowSource> OpenInkTiff(const std::string& path);

// WebP, lossy or lossless, alpha composited onto white. The format decodes
// whole pictures, so the decoded picture is held (at most 256 MiB).
std::unique_ptr<RowSource> OpenWebp(const std::string& path);

}  // namespace cmht::print

#endif  // CMHT_TOOLS_PRINT_PICTURE_FORMATS_H
