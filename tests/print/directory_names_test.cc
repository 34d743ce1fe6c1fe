#include <gtest/gtest.h>

#include <string>

#include "print/directory_names.h"
#include "print/print_job.h"
#include "print_fixtures.h"

namespace cmht::print {
namespace {

TEST(DirectoryNamesTest, ReadsTheThreeListsAfterTheEntries) {
  // Texts with their embedded NUL bytes kept.
  auto text_of = [](const auto& literal) { return std::string(literal, sizeof literal - 1); };
  const struct {
    std::string text;
    std::vector<std::string> groups, classes, modes;
    uint32_t base;
  } cases[] = {
      {text_of("pre//310 x\r\nheading\r\n1001 400 plain PM 360 360 colour 0\t2\r\n//\r\n"
       "none plain\r\n100 PM PL\r\ncolour mono\r\nmono\r\n"),
       {"none", "plain"}, {"PM", "PL"}, {"colour", "mono"}, 100},
      // "//" ending its line, blank lines, a list 2 without a base, LF only.
      {text_of("//\n\nheading words\n1 2 G PX 3 4 M 5 6\n7 8 G PX 3 4 M 5 6\n/ end\n\nG0 G1\nPM PL\nM\nCA\0junk"),
       {"G0", "G1"}, {"PM", "PL"}, {"M"}, 0},
      {text_of("no slashes at all"), {}, {}, {}, 0},
      // Bases the library reads wrapping at 32 bits, not as C numbers.
      {text_of("//\nh\n/\ng\n2147483647 PM PL\nm\n"), {"g"}, {"PM", "PL"}, {"m"}, 2147483647u},
      {text_of("//\nh\n/\ng\n99999999999 PM\nm\n"), {"g"}, {"PM"}, {"m"}, 1215752191u},
      {text_of("//\nh\n/\ng\n-1 PM\nm\n"), {"g"}, {"PM"}, {"m"}, 0xFFFFFFFFu},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const DirectoryNames n = ReadDirectoryNames(c.text);
    EXPECT_EQ(n.groups, c.groups);
    EXPECT_EQ(n.classes, c.classes);
    EXPECT_EQ(n.modes, c.modes);
    EXPECT_EQ(n.class_base, c.base);
  }
}

TEST(DirectoryNamesTest, NamesAndNumbersResolveThroughTheStore) {
  test::ScratchDir dir;
  const std::string text =
      "//310\r\nh\r\n1 2 plain PM 360 360 colour 0 2\r\n//\r\nnone plain\r\n100 PM PL\r\nc\r\nCA\r\n";
  test::WriteBytes(dir / "0", {text.begin(), text.end()});
  PrintOptions o;
  o.store = dir.str();
  ResolveSelectionKeys(o, "plain", "PL");
  EXPECT_EQ(o.group, 1u);
  EXPECT_EQ(o.class_key, 101u);
  ResolveSelectionKeys(o, "", "");
  EXPECT_EQ(o.class_key, 100u);  // the first class
  EXPECT_EQ(ResolveKey("class", "PL", {"PM", "PL"}, 0xFFFFFFFFu), 0u);  // wraps
  ResolveSelectionKeys(o, "3", "7");
  EXPECT_EQ(o.group, 3u);
  EXPECT_EQ(o.class_key, 7u);
  try {
    ResolveSelectionKeys(o, "", "glossy");
    ADD_FAILURE();
  } catch (const PrintError& e) {
    EXPECT_STREQ(e.what(), "--class glossy: the colour directory names PM PL");
  }
  o.store = dir / "none";
  EXPECT_THROW(ResolveSelectionKeys(o, "plain", ""), PrintError);
}

}  // namespace
}  // namespace cmht::print
