// An 8-bit RGB or gray PNG written row by row into an OutputFile.
#ifndef CMHT_TOOLS_PRINT_PNG_WRITER_H
#define CMHT_TOOLS_PRINT_PNG_WRITER_H

#include <cstdint>
#include <memory>
#include <string>

#include "print/output_file.h"

namespace cmht::print {

// How the rows are filtered and deflated. kMatch tries every filter on
// each row and looks for repeated strings: it suits fine detail, such as a
// crop of the dots themselves. kRuns picks each row's filter from the two
// that suit a smooth picture (the left and the upper neighbour) and only
// codes runs of one byte: on a picture such as the page preview, whose
// filtered rows are mostly runs of zeros, it packs within a few percent as
// small and is several times faster. Either way the picture is the same.
enum class PngDeflate { kMatch, kRuns };

class PngWriter {
 public:
  // channels: 1 (gray) or 3 (RGB), 8 bits each. dpi 0 writes no pHYs.
  PngWriter(const std::string& path, uint32_t width, uint32_t height,
            int channels, uint32_t xdpi = 0, uint32_t ydpi = 0,
            PngDeflate deflate = PngDeflate::kMatch);
  ~PngWriter();
  PngWriter(const PngWriter&) = delete;
  PngWriter& operator=(const PngWriter&) = delete;

  void WriteRow(const uint8_t* row);
  // After the last row: ends the PNG and renames it into place.
  void Finish();
  // Finish in two steps: End() ends the PNG, still under its temporary
  // name; Commit() renames it into place.
  void End();
  void Commit() { file_.Commit(); }

 private:
  struct State;
  std::unique_ptr<State> state_;
  OutputFile file_;
};

// Writes a whole picture held in memory (rows of width * channels bytes).
void WritePng(const std::string& path, uint32_t width, uint32_t height,
              int channels, const uint8_t* pixels, uint32_t xdpi = 0,
              uint32_t ydpi = 0);

}  // namespace cmht::print

#endif  // CMHT_TOOLS_PRINT_PNG_WRITER_H
