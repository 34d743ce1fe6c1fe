// FNV-1a digests: the tests that pin exact bytes (tables, dots, error lines)
// hash them with this one function.
#ifndef CMHT_TESTS_SUPPORT_DIGEST_H
#define CMHT_TESTS_SUPPORT_DIGEST_H

#include <cstddef>
#include <cstdint>

namespace cmht::test {

struct Digest {
  uint64_t hash = 0xCBF29CE484222325ull;
  void Mix(uint8_t b) { hash = (hash ^ b) * 0x100000001B3ull; }
  void Mix(const void* data, uint64_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (uint64_t i = 0; i < size; ++i) Mix(bytes[i]);
  }
  // Little-endian, whatever the machine's order.
  void Mix32(int32_t v) {
    for (int k = 0; k < 4; ++k) Mix(static_cast<uint8_t>(v >> (8 * k)));
  }
  void Mix64(uint64_t v) {
    for (int k = 0; k < 8; ++k) Mix(static_cast<uint8_t>(v >> (8 * k)));
  }
};

inline uint64_t DigestOf(const void* data, uint64_t size) {
  Digest d;
  d.Mix(data, size);
  return d.hash;
}

}  // namespace cmht::test

#endif  // CMHT_TESTS_SUPPORT_DIGEST_H
