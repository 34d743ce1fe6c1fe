/*
 * Checks how a text directory of colour resources is read and how one entry is picked for a print
 * job. Base supplies the name lists, Fitting supplies entries that match Job, Text turns both into
 * file text, and Select runs SelectColourResource on a fresh instance and hands back a snapshot of
 * its fields. Job, Fitting and Base must stay in step: a value changed in one of them stops the
 * entry from fitting, and many tests then read 0. A result of 0 stands both for "no entry fits"
 * and for "text refused", so tests that must tell these apart place a fitting entry where it would
 * otherwise win.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cmht/cmht.h"
#include "colour/cm_instance.h"
#include "colour/directory.h"
#include "format/colour_format.h"
#include "support/fake_platform.h"

namespace cmht {
namespace {

using format::ColourDirectory;
using format::ColourDirectoryEntry;

// The two resolutions differ on purpose of the fit: with 720 by 360, columns 5 and 6 cannot be
// exchanged unnoticed. Tests take a copy and change one field to break or move the match.
struct Job {
  AdjustmentBlock adjust{};
  PrintParams print{};
  Job() {
    print.group = 1;
    print.pixelFormat = 2;
    print.xResolution = 720;
    print.yResolution = 360;
    print.halftoneMode = 18;
    adjust.classKey = 101;
    adjust.tableKey = 3;
    adjust.colourMode = 1;  // mode key 1
  }
};

// An entry that fits Job: group G1, class PL (index 1 + base 100), mode M1.
ColourDirectoryEntry Fitting(int32_t resource, int32_t halftone) {
  // The values stand in column order: resource, halftone resource, group, class, x and y
  // resolution, mode, table key, halftone mode. Columns 3, 4 and 7 hold names, which count only
  // through their index in lists 1, 2 and 3.
  return {resource, halftone, "G1", "PL", 720, 360, "M1", 3, 18};
}

// Holds no entries, so each test adds its own. A name's value is its index in its list, from 0;
// list 2 adds the base, which makes PM 100 and PL 101. The closing token M2 has index 2 in list 3.
ColourDirectory Base() {
  ColourDirectory d;
  d.groups = {"G0", "G1", "G2"};
  d.classBase = 100;
  d.classes = {"PM", "PL"};
  d.modes = {"M0", "M1", "M2"};
  d.closing = "M2";
  return d;
}

// Copied out of the instance because Select deletes it before returning.
struct Outcome {
  int32_t result = 0;
  int16_t version = 0;
  int16_t modeKey = 0;
  uint16_t defaultModeKey = 0;
  uint32_t colourResource = 0;
  uint32_t halftoneResource = 0;
};

// Runs the selection on a new instance; text ends at size when given.
Outcome Select(const std::string& text, const Job& job = Job(),
               bool sized = false, uint16_t defaultModeKey = 7) {
  // Opened before CmNew and asked for leaks only after CmDelete, so the whole life of the instance
  // is counted.
  test::FakePlatformScope scope;
  uint32_t first;
  CmInstance* cm = nullptr;
  EXPECT_EQ(CmNew(&job.adjust, &job.print, 0, &first, &cm), 0u);
  // The default of 7 is no index in Base's three modes, so a test that still reads 7 knows the
  // directory did not set the key.
  cm->defaultModeKey = defaultModeKey;
  // c_str() guarantees a NUL after the last character, and the unbounded reader has no other end
  // to stop at. This also holds for texts cut short with substr.
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.c_str());
  ByteReader reader =
      sized ? ByteReader(bytes, text.size()) : ByteReader::Unbounded(bytes);
  Outcome o;
  o.result = SelectColourResource(cm, reader);
  o.version = cm->directoryVersion;
  o.modeKey = cm->modeKey;
  o.defaultModeKey = cm->defaultModeKey;
  o.colourResource = cm->colourResource;
  o.halftoneResource = cm->halftoneResource;
  EXPECT_EQ(CmDelete(cm), 0u);
  EXPECT_EQ(scope.leakedBlocks(), 0);
  return o;
}

std::string Text(const ColourDirectory& d) {
  return format::WriteColourDirectory(d);
}

// Each character adds its code minus 48 without a digit check, and a '-' anywhere negates the
// whole: "1a" is 1 * 10 + (97 - 48) = 59, and "1-2" is -12. "\x80" counts as a signed char, -128 -
// 48 = -176. Values wrap at 32 bits, so 4294967297, which is 2^32 + 1, gives 1.
TEST(TokenNumberTest, Quirks) {
  const struct {
    const char* token;
    int32_t value;
  } cases[] = {
      {"12345", 12345}, {"1-2", -12},      {"-0", 0},
      {"1a", 59},       {"", 0},           {"-7", -7},
      {"\x80", -176},   {"4294967297", 1}, {"2147483648", INT32_MIN},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TokenNumber(c.token), c.value) << c.token;
}

// The version must touch the slashes: " 310" yields 200, not 310. Numbers follow the arithmetic of
// TokenNumber, so "\xB0", a signed -80, gives -80 - 48 = -128.
TEST(DirectoryTest, VersionAfterTheSlashes) {
  const struct {
    const char* after;
    int16_t version;
  } cases[] = {{"310", 310}, {" 310", 200}, {"1440", 200}, {"250", 200},
               {"3", 3},     {"4-1", -41},  {"\xB0", -128}};
  for (const auto& c : cases) {
    ColourDirectory d = Base();
    d.entries = {Fitting(5, 6)};
    std::string text = Text(d);
    // Only the single space behind the slashes is replaced; the rest of the line stays as written.
    text.replace(text.find("// ") + 2, 1, c.after);
    EXPECT_EQ(Select(text).version, c.version) << c.after;
  }
}

// The entry's column 9 is 18. Below version 300 a job with halftone mode 2 still gets resource 5;
// from 300 on the mismatch rejects the entry.
TEST(DirectoryTest, ColumnNineCountsFromVersion300) {
  const struct {
    int32_t version;
    uint32_t halftoneMode;
    int32_t result;
  } cases[] = {{200, 18, 5}, {200, 2, 5},  {299, 2, 5},
               {300, 2, 0},  {300, 18, 5}, {310, 2, 0}};
  for (const auto& c : cases) {
    ColourDirectory d = Base();
    d.version = c.version;
    d.entries = {Fitting(5, 6)};
    Job job;
    job.print.halftoneMode = c.halftoneMode;
    EXPECT_EQ(Select(Text(d), job).result, c.result) << c.version;
  }
}

TEST(DirectoryTest, ModeKeyForPixelFormatZero) {
  // Closing token M2 names the default mode key 2; it replaces the mode key
  // only above version 300, and only for pixelFormat 0.
  const struct {
    int32_t version;
    uint32_t pixelFormat;
    int16_t modeKey;
  } cases[] = {{300, 0, 0}, {301, 0, 2}, {200, 0, 0}, {301, 2, 1}};
  // With pixelFormat 0 the mode key is 0 or 2, while the entry asks for M1, index 1. No entry fits
  // in those rows, yet both keys are stored, so they do not depend on a successful selection.
  for (const auto& c : cases) {
    ColourDirectory d = Base();
    d.version = c.version;
    d.entries = {Fitting(5, 6)};
    Job job;
    job.print.pixelFormat = c.pixelFormat;
    const Outcome o = Select(Text(d), job);
    EXPECT_EQ(o.defaultModeKey, 2);
    EXPECT_EQ(o.modeKey, c.modeKey) << c.version << "/" << c.pixelFormat;
  }
}

// A closing token that is not in list 3 leaves the preset 7 alone. M0 must give 0, which shows
// that a name found at index 0 is kept apart from one not found; entry columns make no such
// difference.
TEST(DirectoryTest, ClosingToken) {
  const struct {
    const char* closing;
    uint16_t defaultModeKey;
  } cases[] = {{"CA", 7}, {"CAB", 7}, {"M2", 2},
               {"M0", 0}, {"ZZ", 7},  {"C", 7}};
  for (const auto& c : cases) {
    ColourDirectory d = Base();
    d.closing = c.closing;
    d.entries = {Fitting(5, 6)};
    EXPECT_EQ(Select(Text(d)).defaultModeKey, c.defaultModeKey) << c.closing;
  }
}

TEST(DirectoryTest, LastFittingEntryWins) {
  ColourDirectory d = Base();
  ColourDirectoryEntry other = Fitting(99, 98);
  other.xResolution = 360;
  // The entry for 360 comes last and does not fit, so it must not displace the one before it.
  d.entries = {Fitting(5, 6), Fitting(12345, 0), other};
  const Outcome o = Select(Text(d));
  EXPECT_EQ(o.result, 12345);
  EXPECT_EQ(o.colourResource, 12345u);
  EXPECT_EQ(o.halftoneResource, 0xFFFFFFFFu);  // column 2 of 0

  // A later entry that misses leaves the halftone number of the earlier fit untouched.
  d.entries = {Fitting(5, 6), other};
  EXPECT_EQ(Select(Text(d)).halftoneResource, 6u);
}

TEST(DirectoryTest, EachColumnMustMatch) {
  const ColourDirectoryEntry fit = Fitting(5, 6);
  // Each copy departs from the fitting entry in one column only, so a 0 can be traced to that
  // column. The y resolution of 0 shows that zero is no wildcard.
  std::vector<ColourDirectoryEntry> misses(6, fit);
  misses[0].group = "G2";
  misses[1].classKey = "PM";
  misses[2].xResolution = 721;
  misses[3].yResolution = 0;
  misses[4].mode = "M2";
  misses[5].tableKey = 4;
  for (const ColourDirectoryEntry& e : misses) {
    ColourDirectory d = Base();
    d.entries = {e};
    EXPECT_EQ(Select(Text(d)).result, 0);
  }
}

TEST(DirectoryTest, NameLists) {
  // Base number and the 'P' rule of list 2.
  {
    ColourDirectory d = Base();
    d.entries = {Fitting(5, 6)};
    Job job;
    job.adjust.classKey = 101;
    EXPECT_EQ(Select(Text(d), job).result, 5);  // "100 PM PL": PL is 101
    d.writeClassBase = false;
    job.adjust.classKey = 1;
    EXPECT_EQ(Select(Text(d), job).result, 5);  // "PM PL": PL is 1
  }
  // A name in no list reads index 0, without the base of list 2.
  {
    ColourDirectory d = Base();
    ColourDirectoryEntry e = Fitting(5, 6);
    e.classKey = "XX";
    d.entries = {e};
    Job job;
    // If the base were added to an unknown name, XX would read 100 and this job would find
    // nothing.
    job.adjust.classKey = 0;
    EXPECT_EQ(Select(Text(d), job).result, 5);
    e = Fitting(5, 6);
    e.group = "XX";  // index 0, a group that CmNew never leaves
    d.entries = {e};
    EXPECT_EQ(Select(Text(d)).result, 0);
  }
  // The later of two equal names counts.
  {
    ColourDirectory d = Base();
    // G1 now reads as index 2, so the job's group 1 no longer fits and group 2 does.
    d.groups = {"G0", "G1", "G1"};
    d.entries = {Fitting(5, 6)};
    Job job;
    EXPECT_EQ(Select(Text(d), job).result, 0);
    job.print.group = 2;
    EXPECT_EQ(Select(Text(d), job).result, 5);
  }
}

TEST(DirectoryTest, TextConventions) {
  ColourDirectory d = Base();
  d.entries = {Fitting(5, 6)};
  // LF only, blank lines and tabs between tokens read the same.
  d.lineEnd = "\n\n\r\n";
  EXPECT_EQ(Select(Text(d)).result, 5);
  d.lineEnd = "\n";
  std::string text = Text(d);
  // The search resumes 3 characters on, just past the inserted " \t "; resuming earlier would find
  // the inserted spaces again and never finish.
  for (size_t at = text.find(' '); at != std::string::npos;
       at = text.find(' ', at + 3))
    text.replace(at, 1, " \t ");
  EXPECT_EQ(Select(text).result, 5);
  // 0x1A ends the text like NUL: the names are never reached.
  text = Text(d);
  text.insert(text.find("G0 G1"), "\x1A");
  EXPECT_EQ(Select(text).result, 0);
}

TEST(DirectoryTest, EmptyHeadingAndNameListsKeepTheirLines) {
  // An empty line would vanish in the text, and the entry line or list 3
  // would be read in its place.
  ColourDirectory d = Base();
  d.entries = {Fitting(5, 6)};
  d.heading = "";
  EXPECT_EQ(Select(Text(d)).result, 5);

  d = Base();
  d.writeClassBase = false;
  d.classes = {};
  d.entries = {Fitting(5, 6)};
  d.entries[0].classKey = "XX";  // index 0
  Job job;
  job.adjust.classKey = 0;
  EXPECT_EQ(Select(Text(d), job).result, 5);
}

TEST(DirectoryTest, SlashInColumnNineEndsTheEntries) {
  ColourDirectory d = Base();
  d.entries = {Fitting(5, 6)};
  std::string text = Text(d);
  // The entry is stored; its line is skipped, then the next line as well,
  // which here is the names of list 1 moved down by one line.
  const std::string entryEnd = "\t18\r\n";
  text.replace(text.find(entryEnd), entryEnd.size(),
               "\t/18\r\nskipped line\r\n");
  // Removes the line that normally ends the entries. The slash in column 9 has already ended them,
  // so this line would otherwise be read as list 1 and push each list down by one.
  text.erase(text.find("//\r\nG0"), 4);
  EXPECT_EQ(Select(text).result, 5);
}

// The last fitting entry decides even when its number is negative: -3 after 5 gives 0 instead of
// falling back to 5. In the other order the later 5 wins.
TEST(DirectoryTest, NegativeResourceNumberFitsNothing) {
  ColourDirectory d = Base();
  d.entries = {Fitting(5, 6), Fitting(-3, 6)};
  EXPECT_EQ(Select(Text(d)).result, 0);
  d.entries = {Fitting(-3, 6), Fitting(5, 6)};
  EXPECT_EQ(Select(Text(d)).result, 5);
}

TEST(DirectoryTest, LimitsOfTheFormat) {
  struct Case {
    const char* what;
    ColourDirectory d;
    int32_t result;
  };
  std::vector<Case> cases;
  // Every case starts from a directory that yields 5, and change pushes it to a limit or one step
  // past it.
  auto add = [&](const char* what, int32_t result, auto change) {
    ColourDirectory d = Base();
    d.entries = {Fitting(5, 6)};
    change(d);
    cases.push_back({what, d, result});
  };
  // The fillers go in front, so the entry for 5 stays last and wins: 199 + 1 = 200 entries are
  // accepted. With one more the result is 0, not 7, so the whole text is refused rather than cut
  // at 200.
  add("200 entries", 5, [](ColourDirectory& d) {
    d.entries.insert(d.entries.begin(), 199, Fitting(7, 7));
  });
  add("201 entries", 0, [](ColourDirectory& d) {
    d.entries.insert(d.entries.begin(), 200, Fitting(7, 7));
  });
  // Padding goes behind the existing names, so G1 keeps index 1 and only the length of the list is
  // tested. The cases for lists 2 and 3 work the same way.
  add("12 names in list 1", 5,
      [](ColourDirectory& d) { d.groups.resize(12, "Gx"); });
  add("13 names in list 1", 0,
      [](ColourDirectory& d) { d.groups.resize(13, "Gx"); });
  add("12 names in list 3", 5,
      [](ColourDirectory& d) { d.modes.resize(12, "Mx"); });
  add("13 names in list 3", 0,
      [](ColourDirectory& d) { d.modes.resize(13, "Mx"); });
  add("64 names in list 2", 5,
      [](ColourDirectory& d) { d.classes.resize(64, "Px"); });
  add("65 names in list 2", 0,
      [](ColourDirectory& d) { d.classes.resize(65, "Px"); });
  add("list-1 name of 11", 5,
      [](ColourDirectory& d) { d.groups.push_back(std::string(11, 'g')); });
  add("list-1 name of 12", 0,
      [](ColourDirectory& d) { d.groups.push_back(std::string(12, 'g')); });
  add("list-2 name of 49", 5,
      [](ColourDirectory& d) { d.classes.push_back(std::string(49, 'c')); });
  add("list-2 name of 50", 0,
      [](ColourDirectory& d) { d.classes.push_back(std::string(50, 'c')); });
  // An entry that merely missed would leave the earlier 5 in place. The expected 0 shows that one
  // overlong name in a column refuses the whole directory.
  add("column-3 name of 12", 0, [](ColourDirectory& d) {
    d.entries.push_back(Fitting(1, 1));
    d.entries.back().group = std::string(12, 'g');
  });
  add("column-4 name of 50", 0, [](ColourDirectory& d) {
    d.entries.push_back(Fitting(1, 1));
    d.entries.back().classKey = std::string(50, 'c');
  });
  add("column-7 name of 12", 0, [](ColourDirectory& d) {
    d.entries.push_back(Fitting(1, 1));
    d.entries.back().mode = std::string(12, 'm');
  });
  add("token of 255", 5,
      [](ColourDirectory& d) { d.closing = std::string(255, 'z'); });
  add("token of 256", 0,
      [](ColourDirectory& d) { d.closing = std::string(256, 'z'); });
  add("heading of 255", 5,
      [](ColourDirectory& d) { d.heading = std::string(255, 'h'); });
  add("heading of 256", 0,
      [](ColourDirectory& d) { d.heading = std::string(256, 'h'); });
  // The 255-character limit on tokens and on the heading does not apply to text ahead of the
  // slashes.
  add("preamble of 1000", 5,
      [](ColourDirectory& d) { d.preamble = std::string(1000, 'p'); });
  for (const Case& c : cases)
    EXPECT_EQ(Select(Text(c.d)).result, c.result) << c.what;

  // A closing token of 255 characters is read; it names no mode.
  ColourDirectory d = Base();
  d.entries = {Fitting(5, 6)};
  d.closing = std::string(255, 'z');
  EXPECT_EQ(Select(Text(d)).defaultModeKey, 7);

  // No "//", and a text that ends among the entries.
  std::string text = Text(d);
  // The cut keeps just one of the two slashes, so the start mark is never complete.
  EXPECT_EQ(Select(text.substr(0, text.find("//") + 1)).result, 0);
  text = Text(Base());
  EXPECT_EQ(Select(text.substr(0, text.find("//\r\nG0"))).result, 0);
}

}  // namespace
}  // namespace cmht
