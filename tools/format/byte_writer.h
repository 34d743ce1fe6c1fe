// Appends the fields of a resource in the byte order its format names.
#ifndef CMHT_FORMAT_BYTE_WRITER_H
#define CMHT_FORMAT_BYTE_WRITER_H

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace cmht::format {

class ByteWriter {
 public:
  void U8(uint8_t v) { bytes_.push_back(v); }
  void U16LE(uint16_t v);
  void U16BE(uint16_t v);
  void U32LE(uint32_t v);
  void U32BE(uint32_t v);
  void Bytes(std::span<const uint8_t> v);
  void Text(std::string_view text);
  void Zeros(size_t count) { bytes_.resize(bytes_.size() + count, 0); }
  // Pads with zeros up to offset (no-op when already past it).
  void PadTo(size_t offset);
  // Overwrites bytes already written.
  void PutU16LE(size_t offset, uint16_t v);
  void PutU32LE(size_t offset, uint32_t v);

  size_t size() const { return bytes_.size(); }
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  std::vector<uint8_t> Take() { return std::move(bytes_); }

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace cmht::format

#endif
