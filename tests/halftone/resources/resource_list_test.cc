/*
 * Checks how a resource list is read into 16 words and how a print resolution then picks one of
 * them. ReadResourceList needs a 0xFFFF terminator within the first 15 words and fills the unused
 * places with 0xFFFF. PickResourceNumber relies on that filling, because a picked word of 0xFFFF
 * means that the resource is absent.
 */
#include <gtest/gtest.h>

#include <vector>

#include "format/halftone_format.h"
#include "halftone/resources/halftone_resources.h"

namespace cmht {
namespace {

TEST(ReadResourceListTest, TerminatorRules) {
  struct Case {
    std::vector<uint16_t> words;
    bool terminate;
    uint32_t result;
    int stored;  // places before the first 0xFFFF
  };
  const Case cases[] = {
      {{}, true, 0, 0},                                 // empty list
      {{7, 8, 9}, true, 0, 3},                          // short list
      {std::vector<uint16_t>(14, 5), true, 0, 14},      // terminator is word 15
      {std::vector<uint16_t>(15, 5), true, 0x300, 15},  // terminator is word 16
      {std::vector<uint16_t>(15, 5), false, 0x300, 15},
      {{0x8000, 0xFFFE}, true, 0, 2},  // only 0xFFFF ends it
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> bytes =
        format::ResourceList(c.words, c.terminate);
    uint16_t list[16];
    // The filler differs from 0xFFFF, so the check of the unused places proves that the reader
    // wrote them.
    for (uint16_t& w : list) w = 0x1111;
    ByteReader reader = ByteReader::Unbounded(bytes.data());
    EXPECT_EQ(ReadResourceList(list, reader), c.result) << c.words.size();
    for (int i = 0; i < c.stored; ++i) EXPECT_EQ(list[i], c.words[i]);
    if (c.result == 0) {
      for (int i = c.stored; i < 16; ++i) EXPECT_EQ(list[i], 0xFFFF) << i;
    }
  }
}

TEST(ReadResourceListTest, SizedReaderStopsAtTheEnd) {
  const uint16_t words[] = {1, 2, 3};
  const std::vector<uint8_t> bytes = format::ResourceList(words);
  // The sizes include odd ones that split a word and the cut just before the terminator, where all
  // three numbers are present but the list is not closed.
  for (size_t size = 0; size < bytes.size(); ++size) {
    uint16_t list[16] = {};
    ByteReader reader(bytes.data(), size);
    EXPECT_EQ(ReadResourceList(list, reader), 0x300u) << size;
  }
}

TEST(PickResourceNumberTest, ResolutionClasses) {
  struct Case {
    uint32_t x, y;
    int wordIndex;
  };
  // In these cases x = 4y picks word 3, any other x above y word 2, y = 2x word 4 and the rest
  // word 1. 1440 x 720 is an exception: its ratio of 2 would give word 2, as 720 x 360 does.
  const Case cases[] = {
      {1440, 720, 3},  // although 1440 = 2 x 720
      {2880, 720, 3},
      {720, 180, 3},
      {720, 360, 2},
      {1440, 1440, 1},
      {360, 720, 4},
      {720, 720, 1},
      {721, 720, 2},
      {180, 720, 1},
      {720, 1440, 4},
      {1440, 721, 2},
      // Signed comparisons without wrapping: 0x80000000 is negative, and
      // 4 x 0x40000000 does not wrap to 0.
      {0x80000000u, 720, 1},
      {720, 0x40000000u, 1},
      {0x7FFFFFFFu, 0x40000000u, 2},
  };
  const uint16_t list[16] = {10,     11,     12,     13,     14,     0xFFFF,
                             0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF,
                             0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
  for (const Case& c : cases) {
    uint32_t number = 0;
    EXPECT_EQ(PickResourceNumber(&number, list, c.x, c.y), 0u);
    EXPECT_EQ(number, 10u + c.wordIndex) << c.x << " x " << c.y;
  }
}

TEST(PickResourceNumberTest, WordsAreSignExtendedAndAbsentOnesFail) {
  uint16_t list[16];
  for (uint16_t& w : list) w = 0xFFFF;
  list[0] = 5;
  list[1] = 0x8001;
  uint32_t number = 0;
  EXPECT_EQ(PickResourceNumber(&number, list, 720, 720), 0u);
  EXPECT_EQ(number, 0xFFFF8001u);
  // 720 x 360 picks word 2, which is 0xFFFF. The call fails but still stores the widened word.
  EXPECT_EQ(PickResourceNumber(&number, list, 720, 360), 0x300u);
  EXPECT_EQ(number, 0xFFFFFFFFu);
}

}  // namespace
}  // namespace cmht
