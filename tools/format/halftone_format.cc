#include "format/halftone_format.h"

namespace cmht::format {

std::vector<uint8_t> ResourceList(std::span<const uint16_t> words,
                                  bool terminate) {
  ByteWriter w;
  for (uint16_t word : words) w.U16LE(word);
  if (terminate) w.U16LE(0xFFFF);
  return w.Take();
}

std::vector<uint8_t> ThresholdMatrix(uint32_t width, uint32_t height,
                                     std::span<const uint16_t> cells) {
  ByteWriter w;
  // Width and height bytes, then two zero bytes; written as 16-bit words
  // because GCC 12 at -O3 sees a false array bound in two single-byte
  // appends followed by a resize.
  const uint16_t w0 = width == 256 ? 0xFF : static_cast<uint8_t>(width);
  const uint16_t h0 = height == 256 ? 0xFF : static_cast<uint8_t>(height);
  w.U16LE(static_cast<uint16_t>(w0 | h0 << 8));
  w.U16LE(0);
  for (uint16_t cell : cells) w.U16LE(cell);
  return w.Take();
}

std::vector<uint8_t> RampMatrix(uint32_t width, uint32_t height,
                                uint16_t step) {
  std::vector<uint16_t> cells(size_t{width} * height);
  for (size_t i = 0; i < cells.size(); ++i)
    cells[i] = static_cast<uint16_t>(i * step);
  return ThresholdMatrix(width, height, cells);
}

std::vector<uint8_t> GridResource(std::span<const uint8_t> positions,
                                  uint16_t count) {
  ByteWriter w;
  w.U16LE(count);
  w.Bytes(positions);
  return w.Take();
}

std::array<uint8_t, 32> EvenGridPositions() {
  std::array<uint8_t, 32> p{};
  for (int i = 0; i < 32; ++i) p[i] = static_cast<uint8_t>(i * 255 / 31);
  return p;
}

DotRatioTable SampleDotRatios() {
  DotRatioTable t{};
  for (int i = 1; i < 256; ++i) {
    const int code1 = i / 2 == 0 ? 1 : i / 2;
    t[i] = {static_cast<uint8_t>(code1), static_cast<uint8_t>(i / 4),
            static_cast<uint8_t>(i / 8)};
  }
  return t;
}

namespace {

void WriteTriples(ByteWriter& w, const DotRatioTable& triples) {
  for (const DotRatioTriple& t : triples) {
    w.U8(t.code1);
    w.U8(t.code2);
    w.U8(t.code3);
  }
}

}  // namespace

std::vector<uint8_t> BareDotRatios(const DotRatioTable& triples) {
  ByteWriter w;
  WriteTriples(w, triples);
  return w.Take();
}

DotRatioHeaderFields LevelPairsHeader() {
  DotRatioHeaderFields h;
  h.version = 2;
  h.byte17 = 2;
  h.byte21 = 2;
  return h;
}

LevelPairTable SampleLevelPairs() {
  LevelPairTable p{};
  for (int i = 0; i < 256; ++i)
    p[i] = {static_cast<uint16_t>(i * 128), static_cast<uint16_t>(i * 64)};
  return p;
}

std::vector<uint8_t> HeadedDotRatios(const DotRatioHeaderFields& header,
                                     const DotRatioTable& triples,
                                     const LevelPairTable* pairs) {
  ByteWriter w;
  w.Bytes(header.lead);
  w.Bytes(header.signature);
  w.U32LE(header.version);
  w.Zeros(4);
  w.U8(header.components);
  w.U8(header.byte17);
  w.U16LE(header.levels);
  w.U8(0);
  w.U8(header.byte21);
  w.PadTo(32);
  WriteTriples(w, triples);
  if (pairs != nullptr) {
    for (const LevelPair& p : *pairs) {
      w.U16LE(p.a);
      w.U16LE(p.b);
    }
  }
  return w.Take();
}

std::vector<uint8_t> SelectionType1(uint16_t dotRatios, int32_t length) {
  ByteWriter w;
  w.U32LE(static_cast<uint32_t>(length));
  w.U16LE(1);
  w.U16LE(dotRatios);
  return w.Take();
}

std::vector<uint8_t> SelectionType3(const SelectionType3Fields& f) {
  ByteWriter w;
  w.U32LE(static_cast<uint32_t>(f.length));
  w.U16LE(3);
  w.U16LE(0);
  w.Bytes(f.signature);
  w.Zeros(4);
  w.U16LE(static_cast<uint16_t>(f.colourDotRatios));
  w.U16LE(static_cast<uint16_t>(f.colourCurveChoice));
  w.U16LE(static_cast<uint16_t>(f.monoDotRatios));
  w.U16LE(static_cast<uint16_t>(f.monoCurveChoice));
  return w.Take();
}

}  // namespace cmht::format
