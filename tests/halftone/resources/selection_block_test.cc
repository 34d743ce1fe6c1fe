/*
 * Checks how ReadSelection takes a dot-ratio number and a curve choice from a selection block. The
 * block starts with its length, followed by a type; type 1 holds one number for both kinds of job,
 * while type 3 holds separate colour and mono pairs chosen by the colour flag. Any failure returns
 * 0x300 and sets the number to 0xFFFFFFFF and the choice to 0.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "format/halftone_format.h"
#include "halftone/resources/halftone_resources.h"

namespace cmht {
namespace {

// The colour and mono numbers differ, so a result shows which pair was read. The struct adds no
// data members, so copying it into its base type loses nothing.
struct Fields : format::SelectionType3Fields {
  Fields(int32_t len, int16_t colourChoice = 7) {
    colourDotRatios = 401;
    colourCurveChoice = colourChoice;
    monoDotRatios = 402;
    monoCurveChoice = -1;
    length = len;
  }
};

TEST(ReadSelectionTest, BlockTypes) {
  format::SelectionType3Fields badSignature = Fields(24);
  badSignature.signature[3] = 0xDC;
  std::vector<uint8_t> type2 = format::SelectionType1(9);
  // Byte 4, right after the four-byte length, holds the type.
  type2[4] = 2;
  struct Case {
    const char* what;
    std::vector<uint8_t> block;
    uint32_t colourFlag, result, number, choice;
  };
  // The length needed depends on the job: 22 bytes serve a colour job, but a mono job fails at 22
  // and passes at 24. A type 1 number is zero-extended, so 0xFFFF stays 0xFFFF, while a type 3
  // choice is sign-extended, so -2 becomes 0xFFFFFFFE.
  const Case cases[] = {
      {"type 1", format::SelectionType1(9), 0, 0, 9, 0},
      {"type 1 colour", format::SelectionType1(0xFFFF), 1, 0, 0xFFFF, 0},
      {"type 1 length 7", format::SelectionType1(9, 7), 0, 0x300, ~0u, 0},
      {"type 1 length 4", format::SelectionType1(9, 4), 0, 0x300, ~0u, 0},
      {"length 3", format::SelectionType1(9, 3), 0, 0x300, ~0u, 0},
      {"negative length", format::SelectionType1(9, -8), 0, 0x300, ~0u, 0},
      {"type 2", type2, 0, 0x300, ~0u, 0},
      {"type 3 colour", format::SelectionType3(Fields(24)), 1, 0, 401, 7},
      {"type 3 mono", format::SelectionType3(Fields(24)), 0, 0, 402, ~0u},
      {"type 3 colour length 22", format::SelectionType3(Fields(22)), 1, 0, 401,
       7},
      {"type 3 mono length 22", format::SelectionType3(Fields(22)), 0, 0x300,
       ~0u, 0},
      {"type 3 colour length 21", format::SelectionType3(Fields(21)), 1, 0x300,
       ~0u, 0},
      {"type 3 bad signature", format::SelectionType3(badSignature), 1, 0x300,
       ~0u, 0},
      {"type 3 length 8", format::SelectionType3(Fields(8)), 1, 0x300, ~0u, 0},
      {"negative choice widens", format::SelectionType3(Fields(24, -2)), 1, 0,
       401, 0xFFFFFFFEu},
  };
  for (const Case& c : cases) {
    // Both start at 5, a value no case expects, so outputs left untouched on failure would show.
    uint32_t number = 5, choice = 5;
    EXPECT_EQ(ReadSelection(&number, &choice, c.block.data(), c.colourFlag),
              c.result)
        << c.what;
    EXPECT_EQ(number, c.number) << c.what;
    EXPECT_EQ(choice, c.choice) << c.what;
  }
}

TEST(ReadSelectionTest, NoBlockAndNumberMinusOne) {
  uint32_t number = 5, choice = 5;
  EXPECT_EQ(ReadSelection(&number, &choice, nullptr, 0), 0x300u);
  EXPECT_EQ(number, 0xFFFFFFFFu);
  EXPECT_EQ(choice, 0u);
  // A type-3 number of -1 would end the negotiation early.
  Fields f(24);
  f.monoDotRatios = -1;
  const std::vector<uint8_t> block = format::SelectionType3(f);
  EXPECT_EQ(ReadSelection(&number, &choice, block.data(), 0), 0x300u);
  EXPECT_EQ(number, 0xFFFFFFFFu);
}

TEST(ReadSelectionTest, ReadsNothingBeyondTheLengthWord) {
  // Each block sits in a heap block of exactly its length, so the
  // sanitizer build catches a read past it.
  struct Case {
    std::vector<uint8_t> block;
    uint32_t colourFlag, result;
  };
  const Case cases[] = {
      {format::SelectionType1(9, 8), 0, 0},
      {format::SelectionType1(9, 6), 0, 0x300},
      {format::SelectionType1(9, 4), 1, 0x300},
      {format::SelectionType3(Fields(22)), 1, 0},
      {format::SelectionType3(Fields(22)), 0, 0x300},
      {format::SelectionType3(Fields(24)), 0, 0},
      {format::SelectionType3(Fields(11)), 1, 0x300},
  };
  for (const Case& c : cases) {
    // The first byte is the low byte of the length, which is enough because these lengths are all
    // below 256.
    const size_t length = c.block[0];
    std::unique_ptr<uint8_t[]> exact(new uint8_t[length]);
    std::memcpy(exact.get(), c.block.data(), length);
    uint32_t number, choice;
    EXPECT_EQ(ReadSelection(&number, &choice, exact.get(), c.colourFlag),
              c.result)
        << length << "/" << c.colourFlag;
  }
}

}  // namespace
}  // namespace cmht
