// A bounded cursor over the bytes of one resource.
//
// Resources arrive without a length through the plain entry points and with
// one through the sized entry points; both run the same readers over a
// ByteReader, which is unbounded in the first case. Reads are by offset from
// the start of the resource, in the byte order the format names. A read that
// would pass the end returns 0 and sets a sticky flag; a reader checks ok()
// where its step ends and turns a failure into ResultBadResource.
#ifndef CMHT_BASE_BYTE_READER_H
#define CMHT_BASE_BYTE_READER_H

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace cmht {

class ByteReader {
 public:
  // size bytes from data; data may be null only when size is 0.
  ByteReader(const uint8_t* data, size_t size) noexcept
      : data_(data), size_(size) {}

  // A resource whose caller vouches for every byte that is read.
  static ByteReader Unbounded(const uint8_t* data) noexcept {
    return ByteReader(data, SIZE_MAX);
  }

  const uint8_t* data() const noexcept { return data_; }
  size_t size() const noexcept { return size_; }
  bool ok() const noexcept { return !overrun_; }
  bool bounded() const noexcept { return size_ != SIZE_MAX; }

  // True when count bytes from offset lie inside the resource. Does not set
  // the flag.
  bool Has(size_t offset, size_t count) const noexcept {
    return offset <= size_ && count <= size_ - offset;
  }

  // Checks that count bytes from offset lie inside; sets the flag if not.
  bool Need(size_t offset, size_t count) noexcept {
    if (Has(offset, count)) return true;
    overrun_ = true;
    return false;
  }

  // Pointer to count bytes at offset, or null (flag set).
  const uint8_t* Bytes(size_t offset, size_t count) noexcept {
    return Need(offset, count) ? data_ + offset : nullptr;
  }

  // Copies count bytes at offset into out; zero-fills out on overrun.
  bool Copy(size_t offset, size_t count, void* out) noexcept {
    if (!Need(offset, count)) {
      if (count != 0) std::memset(out, 0, count);
      return false;
    }
    if (count != 0) std::memcpy(out, data_ + offset, count);
    return true;
  }

  uint8_t U8(size_t offset) noexcept {
    return Need(offset, 1) ? data_[offset] : 0;
  }
  int8_t I8(size_t offset) noexcept { return static_cast<int8_t>(U8(offset)); }

  uint16_t U16LE(size_t offset) noexcept {
    if (!Need(offset, 2)) return 0;
    const uint8_t* p = data_ + offset;
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
  }
  uint16_t U16BE(size_t offset) noexcept {
    if (!Need(offset, 2)) return 0;
    const uint8_t* p = data_ + offset;
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
  }
  int16_t I16LE(size_t offset) noexcept {
    return static_cast<int16_t>(U16LE(offset));
  }
  int16_t I16BE(size_t offset) noexcept {
    return static_cast<int16_t>(U16BE(offset));
  }

  uint32_t U32LE(size_t offset) noexcept {
    if (!Need(offset, 4)) return 0;
    const uint8_t* p = data_ + offset;
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
  }
  uint32_t U32BE(size_t offset) noexcept {
    if (!Need(offset, 4)) return 0;
    const uint8_t* p = data_ + offset;
    return (static_cast<uint32_t>(p[0]) << 24) |
           (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
  }
  int32_t I32LE(size_t offset) noexcept {
    return static_cast<int32_t>(U32LE(offset));
  }
  int32_t I32BE(size_t offset) noexcept {
    return static_cast<int32_t>(U32BE(offset));
  }

 private:
  const uint8_t* data_;
  size_t size_;
  bool overrun_ = false;
};

}  // namespace cmht

#endif
