// Every valid resource of every negotiation, cut at every byte and handed to
// HalftoneSetResourceEx with that size, fails with 0x300 and reads nothing
// past its end. Each cut copy lives in a heap block of exactly its size, so
// the sanitizer build catches any read beyond it.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "negotiation_fixture.h"
#include "support/fake_platform.h"

namespace cmht {
namespace {

struct Variant {
  const char* what;
  uint32_t colourFlag;
  int kind;
  uint32_t halftoneMode;
};

// Hands in the first size bytes of bytes from a block of exactly that size.
uint32_t SetExact(HalftoneInstance* ht, const std::vector<uint8_t>& bytes,
                  size_t size, uint32_t* next) {
  std::unique_ptr<uint8_t[]> exact(new uint8_t[size]);
  if (size != 0) std::memcpy(exact.get(), bytes.data(), size);
  return HalftoneSetResourceEx(ht, exact.get(), size, next);
}

// One walk: the cuts of one resource of one variant, every shards-th size
// from shard on (the long dot-ratio walks are spread over several tests).
struct Walk {
  Variant variant;
  size_t resource;  // index in the negotiation order
  size_t shard, shards;
};

std::vector<uint32_t> OrderOf(const Variant& v) {
  if (v.colourFlag == 0)
    return {test::kListNumber, test::kMatrixClass1, test::kDotRatioNumber};
  return {test::kListNumber, test::kGridNumber, test::kMatrixClass1,
          test::kDotRatioNumber};
}

std::vector<Walk> Walks() {
  // The kind-2 variants differ from kind 1 only in their dot ratios.
  const Variant variants[] = {
      {"mono_kind1", 0, 1, 18},
      {"mono_kind2", 0, 2, 2},
      {"colour_kind1", 1, 1, 18},
      {"colour_kind2", 1, 2, 2},
  };
  std::vector<Walk> walks;
  for (const Variant& v : variants) {
    const size_t count = OrderOf(v).size();
    for (size_t r = v.kind == 2 ? count - 1 : 0; r < count; ++r) {
      const size_t shards = r == count - 1 ? 8 : 1;
      for (size_t s = 0; s < shards; ++s) walks.push_back({v, r, s, shards});
    }
  }
  return walks;
}

class TruncationTest : public testing::TestWithParam<Walk> {};

TEST_P(TruncationTest, EveryCutFails) {
  const Walk& w = GetParam();
  const Variant& v = w.variant;
  test::Job job(v.colourFlag, v.kind);
  job.print.halftoneMode = v.halftoneMode;
  const std::vector<uint32_t> order = OrderOf(v);
  const std::vector<uint8_t>& resource = job.store.at(order[w.resource]);
  for (size_t size = w.shard; size <= resource.size(); size += w.shards) {
    test::FakePlatformScope scope;
    {
      test::ScopedInstance ht(job);
      uint32_t next = 0;
      for (size_t i = 0; i < w.resource; ++i) {
        const std::vector<uint8_t>& whole = job.store.at(order[i]);
        ASSERT_EQ(SetExact(ht.ht, whole, whole.size(), &next), 0u);
        ASSERT_EQ(next, order[i + 1]);
      }
      const uint32_t result = SetExact(ht.ht, resource, size, &next);
      if (size == resource.size()) {
        EXPECT_EQ(result, 0u);  // the whole resource serves
      } else {
        EXPECT_EQ(result, 0x300u) << "cut at " << size;
        EXPECT_EQ(ht->negotiationFailed, 1u);
      }
    }
    ASSERT_EQ(scope.leakedBlocks(), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Resources, TruncationTest, testing::ValuesIn(Walks()),
                         [](const testing::TestParamInfo<Walk>& param) {
                           const Walk& w = param.param;
                           return std::string(w.variant.what) + "_resource" +
                                  std::to_string(w.resource) + "_shard" +
                                  std::to_string(w.shard);
                         });

}  // namespace
}  // namespace cmht
