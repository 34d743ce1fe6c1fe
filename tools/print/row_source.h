// A picture delivered one row at a time, top to bottom: the input side of
// the printing pipeline. Every reader (PNG, PNM, CUPS raster, the test chart)
// hands out rows of 16-bit samples so that an 8-bit picture and the same
// picture stored in 16 bits (each sample v as v * 257) give identical rows.
#ifndef CMHT_TOOLS_PRINT_ROW_SOURCE_H
#define CMHT_TOOLS_PRINT_ROW_SOURCE_H

#include <cstdint>
#include <stdexcept>
#include <string>

namespace cmht::print {

// Every failure of the printing pipeline: the message names the file (or
// the page, the option) and says what is wrong; the tool prints it as is.
class PrintError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Largest picture side and sample count accepted from a file header; a
// header beyond them is refused before anything is allocated.
inline constexpr uint32_t kMaxSide = 1u << 20;
inline constexpr uint64_t kMaxSamplesPerRow = uint64_t{1} << 24;

class RowSource {
 public:
  virtual ~RowSource() = default;
  virtual uint32_t Width() const = 0;
  virtual uint32_t Height() const = 0;
  // 1 (gray) or 3 (red, green, blue); 0 is black, 65535 white.
  virtual int Channels() const = 0;
  // Horizontal and vertical resolution the picture states, in dots per inch;
  // 0 when it states none.
  virtual uint32_t XResolution() const { return 0; }
  virtual uint32_t YResolution() const { return 0; }
  // Writes the next row, Width() * Channels() samples, into row. Throws
  // PrintError on a read failure; must not be called more than Height()
  // times.
  virtual void ReadRow(uint16_t* row) = 0;
};

}  // namespace cmht::print

#endif  // CMHT_TOOLS_PRINT_ROW_SOURCE_H
