#include "author/icc_table.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <fstream>

#include "author/author_error.h"
#include "support/scratch_dir.h"

namespace cmht::tools {
namespace {

TEST(IccTable, WhiteTakesNoInkAndBlackFullInk) {
  for (const RenderingIntent intent :
       {RenderingIntent::kPerceptual, RenderingIntent::kRelative,
        RenderingIntent::kSaturation}) {
    const auto profile = CmykProfile::Open(DefaultCmykProfile(), intent);
    const std::vector<uint8_t> grid = {0, 64, 128, 191, 255};
    const std::vector<uint8_t> table = SampleSrgbTable(*profile, grid);
    ASSERT_EQ(table.size(), 5u * 5 * 5 * 4);
    const uint8_t* black = &table[0];
    const uint8_t* white = &table[table.size() - 4];
    for (int c = 0; c < 4; ++c)
      EXPECT_LE(white[c], 2) << "white, channel " << c;
    // Full ink as the profile prints it: black at its maximum, the total at
    // the profile's ink limit (about 300 %), every colorant well inked.
    EXPECT_GE(black[3], 220);
    EXPECT_GE(black[0] + black[1] + black[2] + black[3], 600);
    for (int c = 0; c < 3; ++c)
      EXPECT_GE(black[c], 120) << "black, channel " << c;
    // Pure red needs no cyan; ink grows toward black along the gray axis.
    const uint8_t* red = &table[(4 * 25 + 0 * 5 + 0) * 4];
    EXPECT_LE(red[0], 10);
    for (size_t i = 1; i < grid.size(); ++i) {
      const uint8_t* darker = &table[(i - 1) * 31 * 4];
      const uint8_t* lighter = &table[i * 31 * 4];
      EXPECT_GT(darker[0] + darker[1] + darker[2] + darker[3],
                lighter[0] + lighter[1] + lighter[2] + lighter[3]);
    }
  }
}

TEST(IccTable, InkTableKeepsInkAlongTheBlackAxis) {
  const auto profile =
      CmykProfile::Open(DefaultCmykProfile(), RenderingIntent::kRelative);
  const std::vector<uint8_t> grid = {0, 128, 255}, black = {0, 85, 170, 255};
  const std::vector<uint8_t> table = SampleInkTable(*profile, grid, black);
  ASSERT_EQ(table.size(), 3u * 3 * 3 * 4 * 4);
  for (int c = 0; c < 4; ++c) EXPECT_LE(table[c], 2) << "no ink stays no ink";
  for (size_t k = 0; k < black.size(); ++k)
    EXPECT_EQ(table[4 * k + 3], black[k]);
  // Full colour inks with full black are held to the profile's limit.
  const uint8_t* full = &table[table.size() - 4];
  EXPECT_EQ(full[3], 255);
  EXPECT_NEAR(full[0] + full[1] + full[2] + full[3], profile->inkLimit(), 2);
  EXPECT_LT(profile->inkLimit(), 4 * 255);
}

TEST(IccTable, RefusesProfilesThatAreNotOutputCmyk) {
  const test::ScratchDir dir("cmht-icc-test");
  const std::filesystem::path srgb = dir / "srgb.icc", text = dir / "text.icc";
  cmsHPROFILE p = cmsCreate_sRGBProfile();
  ASSERT_TRUE(cmsSaveProfileToFile(p, srgb.string().c_str()));
  cmsCloseProfile(p);
  { std::ofstream(text) << "not a profile"; }
  struct Case {
    std::filesystem::path path;
    const char* message;
  } cases[] = {{srgb, "not an output (printer) profile"},
               {text, "not a readable ICC profile"},
               {dir / "absent.icc", "not a readable ICC profile"}};
  for (const Case& c : cases) {
    try {
      CmykProfile::Open(c.path, RenderingIntent::kPerceptual);
      ADD_FAILURE() << c.path << " was accepted";
    } catch (const AuthorError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
          << e.what();
      EXPECT_NE(std::string(e.what()).find(c.path.string()), std::string::npos)
          << e.what();
    }
  }
}

}  // namespace
}  // namespace cmht::tools
