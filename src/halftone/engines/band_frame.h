// The frame that every halftone engine runs around its per-dot step: the
// band state update, the error-line reset, source stepping and the packing
// of dot codes into output bytes. Also the kernel records, the matrix row
// and column tables shared by the engines and the wrapping error arithmetic.
#ifndef CMHT_HALFTONE_ENGINES_BAND_FRAME_H
#define CMHT_HALFTONE_ENGINES_BAND_FRAME_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "halftone/halftone_instance.h"

// The per-dot code of every engine is inlined into its loop: a call would
// take the address of the engine's running values and keep them in memory.
#define CMHT_PER_DOT [[gnu::always_inline]] inline

namespace cmht {

// The eleven arguments of one Halftone call, handed to the engine as the
// caller gave them (mustBeZero is 0 by then). No engine reads reserved1 or
// reserved2.
struct Band {
  const uint8_t* source;
  uint8_t* destination;
  uint64_t planeStride;  // colour: bytes from one output plane to the next
  uint32_t firstDot;     // dot position within the first output byte
  uint32_t dotCount;
  uint32_t startColumn;
  uint32_t reserved1;
  uint32_t row;
  uint32_t mustBeZero;
  uint64_t reserved2;
};

// An error line is lineWidth + 64 i32 entries; column col is entry
// col + kLineMargin, so columns -32 to lineWidth + 31 exist and every kernel
// (reach at most 26 either side) stays inside the line.
inline constexpr uint32_t kLineMargin = 32;

// Clears the parts of an error line that no longer belong to the row of the
// new band [start, start + count): within a row, the gap after the previous
// band; on the next row, the columns left of the band and those from the
// previous band's end; on any other row, the whole row. line points at the
// entry of column 0. lastEnd + 1 is formed in 64 bits, lastRow + 1 wraps.
void ResetErrorLine(uint32_t lastRow, uint32_t row, uint32_t lastEnd,
                    uint32_t start, uint32_t width, int32_t* line) noexcept;

// The threshold modulation: indexed by the even level of a matrix value
// (thr & 0xFE); raises the error-diffusion threshold where the low byte of the
// matrix value is small and lowers it where it is large.
inline constexpr std::array<int32_t, 256> kModulationCurve = [] {
  std::array<int32_t, 256> curve{};
  for (int i = 0; i < 256; ++i) {
    curve[i] = i < 8 ? 24 : i <= 128 ? 20 : i < 248 ? -20 : -24;
  }
  return curve;
}();

// Error arithmetic wraps in 32 bits. For every table the negotiation builds
// the error of a dot stays far inside the range, but the margins of an error
// line are never cleared and collect error row after row for the life of the
// instance; two's complement wrapping keeps that defined. On values that do
// not overflow the results are those of plain signed arithmetic.
constexpr int32_t Plus(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) +
                              static_cast<uint32_t>(b));
}
constexpr int32_t Minus(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) -
                              static_cast<uint32_t>(b));
}
constexpr int32_t Times(int32_t m, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(m) *
                              static_cast<uint32_t>(b));
}

// A run of error-line entries at distances from..to (inclusive) from the
// current entry, each receiving multiple x the kernel's base.
struct Run {
  int32_t from;
  int32_t to;
  int32_t multiple;
  constexpr bool operator==(const Run&) const = default;
};

// Adds multiple x base to every entry of every run of K.runs, relative to x.
// The runs are constants, so this expands into a fixed sequence of additions.
template <const auto& K, size_t I>
CMHT_PER_DOT void AddRun(int32_t* x, int32_t base) {
  constexpr Run run = K.runs[I];
  static_assert(run.from <= run.to && run.from >= -26 && run.to <= 26);
  [&]<int32_t... J>(std::integer_sequence<int32_t, J...>) {
    ((x[run.from + J] = Plus(x[run.from + J], Times(run.multiple, base))), ...);
  }
  (std::make_integer_sequence<int32_t, run.to - run.from + 1>{});
}

template <const auto& K>
CMHT_PER_DOT void AddRuns(int32_t* x, int32_t base) {
  [&]<size_t... I>(std::index_sequence<I...>) { (AddRun<K, I>(x, base), ...); }
  (std::make_index_sequence<K.runs.size()>{});
}

// Sum of the multiples of all entries of the runs.
template <size_t N>
constexpr int32_t RunParts(const std::array<Run, N>& runs) {
  int32_t parts = 0;
  for (const Run& run : runs) parts += run.multiple * (run.to - run.from + 1);
  return parts;
}

// True when no run names the entry at distance d.
template <size_t N>
constexpr bool Skips(const std::array<Run, N>& runs, int32_t d) {
  for (const Run& run : runs) {
    if (run.from <= d && d <= run.to) return false;
  }
  return true;
}

// The matrix row of one call. A column is masked with matrixWidth - 1, which
// uses every column of a power-of-two width and stays inside any other.
struct MatrixRow {
  const uint16_t* cells;  // threshold matrix[row mod matrixHeight]
  uint32_t mask;          // matrixWidth - 1
};

inline MatrixRow MatrixRowOf(const HalftoneInstance& ht, uint32_t row) {
  const auto* matrix =
      reinterpret_cast<const uint16_t*>(ht.blocks[kMatrix].data);
  return {matrix + uint64_t{row % ht.matrixHeight} * ht.matrixWidth,
          ht.matrixWidth - 1};
}

// The cells of a matrix row by column mod 256: entry c serves every column
// col with col & 255 == c, since col & mask == (col & 255) & mask for a mask
// of at most 255. Read from a table on the stack, a threshold needs neither
// the row's address nor its mask in a register. Fills the entries of the
// columns [start, start + count), all 256 once count reaches 256.
template <class Fill>
inline void FillByColumn(uint32_t start, uint32_t count, Fill fill) {
  const uint32_t n = count < 256 ? count : 256;
  for (uint32_t i = 0; i < n; ++i) fill((start + i) & 255);
}

// Error line p of the instance, at the entry of column 0.
inline int32_t* ErrorLine(const HalftoneInstance& ht, int p) {
  return reinterpret_cast<int32_t*>(ht.blocks[kErrorLines + p].data) +
         kLineMargin;
}

// How a band's source is read, chosen once per call: each pixel serves
// pixelRepeat + 1 dots (RepeatedPixels), one dot (EachPixel: pixelRepeat 0
// or less), or each dot averages two bytes (AveragedPixels: pixelRepeat -1
// on an engine that averages). Next() gives the pixel of the next dot: the
// source byte, or components 0, 1, 2 in bits 0-7, 8-15, 16-23.
template <int kPixelBytes>
CMHT_PER_DOT uint32_t PixelAt(const uint8_t* src) {
  uint32_t pixel = src[0];
  if constexpr (kPixelBytes == 4) {
    pixel |= uint32_t{src[1]} << 8 | uint32_t{src[2]} << 16;
  }
  return pixel;
}

template <int kPixelBytes>
struct EachPixel {
  const uint8_t* src;
  CMHT_PER_DOT uint32_t Next() {
    const uint32_t pixel = PixelAt<kPixelBytes>(src);
    src += kPixelBytes;
    return pixel;
  }
};

struct AveragedPixels {
  const uint8_t* src;
  CMHT_PER_DOT uint32_t Next() {
    const uint32_t pixel = (uint32_t{src[0]} + src[1] + 1) >> 1;  // rounds up
    src += 2;
    return pixel;
  }
};

// The counter is 64-bit so that no repeat count can overflow it.
template <int kPixelBytes>
struct RepeatedPixels {
  const uint8_t* src;
  int64_t repeat;  // 1 or more
  int64_t served = 0;
  CMHT_PER_DOT uint32_t Next() {
    const uint32_t pixel = PixelAt<kPixelBytes>(src);
    if (++served > repeat) {
      src += kPixelBytes;
      served = 0;
    }
    return pixel;
  }
};

// The dots of columns [col, end) of one band, packed into the output bytes.
// Each output byte gathers its codes in one word, plane p in byte p, the
// earliest dot in the highest bits; acc holds the codes of the pos dots
// already in the current byte (at its low end). The engine comes by value:
// a local object whose address is never taken, so its running values stay
// in registers across the stores to the error lines.
template <class Engine, class Source>
void RunDots(Engine engine, Source source, uint32_t col, uint32_t end,
             uint32_t pos, uint32_t acc,
             uint8_t* const (&out)[Engine::kPlanes]) {
  constexpr int kBits = Engine::kBitsPerDot;
  constexpr int kPlanes = Engine::kPlanes;
  constexpr uint32_t kDotsPerByte = 8 / kBits;
  size_t at = 0;
  auto store = [&] {
    for (int p = 0; p < kPlanes; ++p) {
      out[p][at] = static_cast<uint8_t>(acc >> (8 * p));
    }
    ++at;
    acc = 0;
  };
  if constexpr (requires { Engine::kChunkDots; }) {
    // An engine that decides a chunk of dots at a time (see RunBand).
    uint32_t codes[Engine::kChunkDots];
    while (col != end) {
      const uint32_t n =
          end - col < Engine::kChunkDots ? end - col : Engine::kChunkDots;
      engine.Chunk(source, col, n, codes);
      col += n;
      for (uint32_t i = 0; i < n; ++i) {
        acc = acc << kBits | codes[i];
        if (++pos == kDotsPerByte) {
          store();
          pos = 0;
        }
      }
    }
  } else {
    for (; col != end; ++col) {
      // Codes fit kBits, so the shift keeps every plane inside its own byte.
      acc = acc << kBits | engine.Step(source.Next(), col);
      if (++pos == kDotsPerByte) {
        store();
        pos = 0;
      }
    }
  }
  // A partial last byte: 0 in the positions after the band's last dot.
  if (pos != 0) {
    acc <<= (kDotsPerByte - pos) * kBits;
    store();
  }
}

// Runs one band through an engine. What an engine supplies:
//   kBitsPerDot   2 (codes 0 to 3) or 1 (codes 0 and 1)
//   kPlanes       1 (monochrome: error line 0, one output) or 4 (colour:
//                 error lines 0 to 3, four output planes)
//   kPixelBytes   source bytes per pixel: 1, or 4 for colour (byte 3 unread)
//   kAverages     true when pixelRepeat -1 averages two bytes per dot
//   CallTables                what the engine builds once per call (kept
//                             apart from the engine, so that the engine's
//                             running values can live in registers)
//   Engine(ht, band, tables)  takes the tables into locals
//   Step(pixel, col)          decides the dot at column col (its threshold
//                             from the band's matrix row) and updates the
//                             error lines; returns the code of plane p in
//                             bits 8p to 8p + 7. pixel is the source byte, or
//                             components 0, 1, 2 in bits 0-7, 8-15, 16-23.
// or, in place of Step, for an engine that runs its planes one after the
// other over a stretch of columns:
//   kChunkDots                the most columns of one chunk
//   Chunk(source, col, n, codes)  decides the dots of columns [col, col + n)
//                             (n at most kChunkDots), reading n pixels from
//                             source; codes[i] as Step would return for
//                             column col + i.
// The engine's carries are members of a local engine object.
template <class Engine>
uint32_t RunBand(HalftoneInstance& ht, const Band& band) noexcept {
  constexpr int kBits = Engine::kBitsPerDot;
  constexpr int kPlanes = Engine::kPlanes;
  static_assert(kBits == 1 || kBits == 2);

  const uint32_t oldRow = ht.lastRow;
  const uint32_t oldEnd = ht.lastEnd;
  const uint32_t start = band.startColumn;
  const uint32_t end = start + band.dotCount;  // Halftone checked: no wrap
  ht.lastRow = band.row;
  ht.lastEnd = end;
  for (int p = 0; p < kPlanes; ++p) {
    ResetErrorLine(oldRow, band.row, oldEnd, start, ht.print.lineWidth,
                   ErrorLine(ht, p));
  }

  typename Engine::CallTables tables;
  Engine engine(ht, band, tables);

  // The dots ahead of firstDot in the first byte survive; the rest of the
  // byte is rebuilt.
  const uint32_t lead = band.firstDot;  // Halftone checked: inside a byte
  uint8_t* out[kPlanes];
  uint32_t acc = 0;
  for (int p = 0; p < kPlanes; ++p) {
    out[p] = band.destination + p * band.planeStride;
    if (lead != 0) acc |= uint32_t{out[p][0]} >> (8 - lead * kBits) << (8 * p);
  }

  const uint8_t* src = band.source;
  const int64_t repeat = ht.print.pixelRepeat;
  if constexpr (Engine::kAverages) {
    if (repeat == -1) {
      RunDots(engine, AveragedPixels{src}, start, end, lead, acc, out);
      return ResultOk;
    }
  }
  if (repeat <= 0) {
    RunDots(engine, EachPixel<Engine::kPixelBytes>{src}, start, end, lead, acc,
            out);
  } else {
    RunDots(engine, RepeatedPixels<Engine::kPixelBytes>{src, repeat}, start,
            end, lead, acc, out);
  }
  return ResultOk;
}

}  // namespace cmht

#endif
