#include "print/directory_names.h"

#include <gtest/gtest.h>

#include <string>

#include "print/print_job.h"
#include "print_fixtures.h"

namespace cmht::print {
namespace {

// The names are read by the tools' one directory parser: the lists after
// the entries, "//" ending its line, blank lines, list 2 with and without a
// base, LF only, text after a NUL.
TEST(DirectoryNamesTest, ListsAfterTheEntriesNameTheKeys) {
  auto text_of = [](const auto& literal) {
    return std::string(literal, sizeof literal - 1);
  };
  const struct {
    std::string text;
    std::string group, class_name;
    uint32_t group_key, class_key, default_class;
  } cases[] = {
      {text_of("pre//310 x\r\nheading\r\n1001 400 plain PM 360 360 colour "
               "0\t2\r\n//\r\n"
               "none plain\r\n100 PM PL\r\ncolour mono\r\nmono\r\n"),
       "plain", "PL", 1, 101, 100},
      {text_of("//\n\nheading words\n1 2 G PX 3 4 M 5 6\n7 8 G PX 3 4 M 5 6\n/ "
               "end\n\nG0 G1\nPM PL\nM\n"
               "CA\0junk"),
       "G1", "PL", 1, 1, 0},
      // Bases the library reads wrapping at 32 bits, not as C numbers.
      {text_of("//\nh\n/\ng\n2147483647 PM PL\nm\n"), "g", "PL", 0, 2147483648u,
       2147483647u},
      {text_of("//\nh\n/\ng\n99999999999 PM\nm\n"), "g", "PM", 0, 1215752191u,
       1215752191u},
      {text_of("//\nh\n/\ng\n-1 PM PL\nm\n"), "g", "PL", 0, 0, 0xFFFFFFFFu},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    test::ScratchDir dir;
    test::WriteBytes(dir / "0", {c.text.begin(), c.text.end()});
    PrintOptions o;
    o.store = dir.str();
    ResolveSelectionKeys(o, c.group, c.class_name);
    EXPECT_EQ(o.group, c.group_key);
    EXPECT_EQ(o.class_key, c.class_key);
    ResolveSelectionKeys(o, "", "");
    EXPECT_EQ(o.class_key, c.default_class);
  }
}

TEST(DirectoryNamesTest, NamesAndNumbersResolveThroughTheStore) {
  test::ScratchDir dir;
  const std::string text =
      "//310\r\nh\r\n1 2 plain PM 360 360 colour 0 2\r\n//\r\nnone "
      "plain\r\n100 PM PL\r\nc\r\nCA\r\n";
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
  // A directory the parser refuses is named as malformed, with the place.
  test::WriteBytes(dir / "0", {'n', 'o', ' ', 's', 'l', 'a', 's', 'h'});
  o.store = dir.str();
  try {
    ResolveSelectionKeys(o, "plain", "");
    ADD_FAILURE();
  } catch (const PrintError& e) {
    EXPECT_NE(std::string(e.what()).find(
                  "colour directory (resource 0) is malformed: byte 0"),
              std::string::npos)
        << e.what();
  }
}

}  // namespace
}  // namespace cmht::print
