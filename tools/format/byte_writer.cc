#include "format/byte_writer.h"

namespace cmht::format {

void ByteWriter::U16LE(uint16_t v) {
  U8(static_cast<uint8_t>(v));
  U8(static_cast<uint8_t>(v >> 8));
}

void ByteWriter::U16BE(uint16_t v) {
  U8(static_cast<uint8_t>(v >> 8));
  U8(static_cast<uint8_t>(v));
}

void ByteWriter::U32LE(uint32_t v) {
  U16LE(static_cast<uint16_t>(v));
  U16LE(static_cast<uint16_t>(v >> 16));
}

void ByteWriter::U32BE(uint32_t v) {
  U16BE(static_cast<uint16_t>(v >> 16));
  U16BE(static_cast<uint16_t>(v));
}

void ByteWriter::Bytes(std::span<const uint8_t> v) {
  bytes_.insert(bytes_.end(), v.begin(), v.end());
}

void ByteWriter::Text(std::string_view text) {
  bytes_.insert(bytes_.end(), text.begin(), text.end());
}

void ByteWriter::PadTo(size_t offset) {
  if (bytes_.size() < offset) bytes_.resize(offset, 0);
}

void ByteWriter::PutU16LE(size_t offset, uint16_t v) {
  bytes_.at(offset) = static_cast<uint8_t>(v);
  bytes_.at(offset + 1) = static_cast<uint8_t>(v >> 8);
}

void ByteWriter::PutU32LE(size_t offset, uint32_t v) {
  PutU16LE(offset, static_cast<uint16_t>(v));
  PutU16LE(offset + 2, static_cast<uint16_t>(v >> 16));
}

}  // namespace cmht::format
