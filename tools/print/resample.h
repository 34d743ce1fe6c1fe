// Scales a picture to the printed size with a separable cubic filter and
// hands out 8-bit rows in the layout the halftone call reads: colour, four
// bytes per pixel (red, green, blue, then one unused byte, 0); monochrome,
// one gray byte per pixel. Streaming: only a window of filtered source rows
// (the filter's reach) is held. When the picture is reduced in height by
// more than three times, groups of source rows are averaged first, so that
// the window stays a few rows whatever the ratio: memory is bounded by the
// widths and kMaxWindowRows.
#ifndef CMHT_TOOLS_PRINT_RESAMPLE_H
#define CMHT_TOOLS_PRINT_RESAMPLE_H

#include <cstdint>
#include <memory>
#include <vector>

#include "print/row_source.h"

namespace cmht::print {

// Taps of one output sample: source indices first .. first + weights.size()
// - 1 (already clamped to the picture), weights summing to 1.
struct FilterTaps {
  std::vector<uint32_t> index;
  std::vector<float> weight;
};

// The taps of a Catmull-Rom cubic (Keys, a = -0.5) scaling in samples to out
// samples: interpolating (an unchanged size copies the input exactly), four
// taps when enlarging, 4 * in / out when reducing (the kernel is widened to
// the output spacing so that reduction does not alias). Edges repeat the
// border sample.
std::vector<FilterTaps> CubicTaps(uint32_t in, uint32_t out);
// The taps of output sample o alone (CubicTaps(in, out)[o]).
FilterTaps CubicTapsAt(uint32_t in, uint32_t out, uint32_t o);

class Resampler {
 public:
  // The most filtered rows the window ever holds.
  static constexpr uint32_t kMaxWindowRows = 16;

  // source must outlive the resampler. colour selects the output layout;
  // gray is widened to three equal components, colour is reduced to gray
  // by (19595 R + 38470 G + 7471 B + 32768) >> 16, exact on gray input.
  // wide: the row loops in the processor's widest vectors when it has them
  // (WideVectors()); false keeps the baseline ones. The rows are the same
  // bytes either way.
  Resampler(RowSource& source, uint32_t out_width, uint32_t out_height,
            bool colour, bool wide = true);

  // Whether this processor runs the wide row loops (AVX2).
  static bool WideVectors();

  uint32_t Width() const { return out_width_; }
  uint32_t Height() const { return out_height_; }
  int BytesPerPixel() const { return colour_ ? 4 : 1; }
  uint32_t WindowRows() const { return ring_rows_; }

  // Writes the next output row (Width() * BytesPerPixel() bytes).
  void NextRow(uint8_t* out);

 private:
  const float* FilteredRow(uint32_t source_row);

  std::unique_ptr<RowSource> averaged_;  // the first pass, when one is needed
  RowSource& source_;                    // the picture or averaged_
  const uint32_t out_width_, out_height_;
  const bool colour_;
  const int source_channels_, work_channels_;
  const bool wide_;
  // Horizontal taps: output o sums x_index_/x_weight_ from x_first_[o] to
  // x_first_[o + 1], the index a sample offset in the working channels.
  std::vector<uint32_t> x_first_, x_index_;
  std::vector<float> x_weight_;
  bool x_four_taps_ = false;  // every output four taps (padded with 0s)
  // A gray row's four taps again, tap k of output o at k * out_width + o,
  // for the wide loop that sums eight outputs at once.
  std::vector<uint32_t> x_index_by_tap_;
  std::vector<float> x_weight_by_tap_;
  FilterTaps y_taps_;  // the vertical taps of the row being made
  std::vector<const float*> tap_rows_;  // an output row's filtered rows
  std::vector<uint16_t> raw_;           // one source row
  std::vector<float> converted_;        // that row in the working channels
  std::vector<float> ring_;             // filtered rows, ring of ring_rows_
  uint32_t ring_rows_ = 0;
  int64_t rows_read_ = 0;  // source rows read so far
  uint32_t next_out_ = 0;
  std::vector<float> sum_;
  std::vector<uint8_t> bytes_;  // a colour row at three bytes a pixel
};

}  // namespace cmht::print

#endif  // CMHT_TOOLS_PRINT_RESAMPLE_H
