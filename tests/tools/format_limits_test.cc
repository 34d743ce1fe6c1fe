// The directory limits of format/format_limits.h are the library's: a
// directory at each limit is read by both the library and the tools'
// parser, one past it by neither.
#include "format/format_limits.h"

#include <gtest/gtest.h>

#include <string>

#include "cmht/cmht.h"
#include "decode/resource_parse.h"
#include "format/colour_format.h"
#include "support/fake_platform.h"

namespace cmht::tools {
namespace {

using namespace format;

// A directory whose last entry fits the job below, with `entries` lines,
// `groups`, `classes` and `modes` names, and names of the given lengths.
std::string Directory(size_t entries, size_t groups, size_t classes,
                      size_t modes, size_t group_length, size_t class_length,
                      size_t mode_length) {
  ColourDirectory d;
  d.version = 301;
  auto names = [](size_t count, size_t length, char first) {
    std::vector<std::string> list;
    for (size_t i = 0; i < count; ++i) {
      std::string name(length, static_cast<char>('a' + i % 26));
      name[0] = first;
      if (length > 1) name[1] = static_cast<char>('A' + i / 26);
      list.push_back(name);
    }
    return list;
  };
  d.groups = names(groups, group_length, 'G');
  d.classes = names(classes, class_length, 'P');
  d.modes = names(modes, mode_length, 'M');
  for (size_t i = 0; i < entries; ++i)
    d.entries.push_back({1001, 100, d.groups.back(), d.classes.back(), 360, 360,
                         d.modes.back(),
                         static_cast<int32_t>(i + 1 == entries ? 0 : 9), 2});
  return WriteColourDirectory(d);
}

// Whether the library's directory reader chooses colour resource 1001.
bool LibraryReads(const std::string& text, size_t groups, size_t classes,
                  size_t modes) {
  AdjustmentBlock adjust{};
  adjust.classKey = static_cast<uint32_t>(classes - 1);
  adjust.colourMode = static_cast<uint32_t>(modes - 1);
  PrintParams print{};
  print.group = static_cast<uint32_t>(groups - 1);
  print.pixelFormat = 7;
  print.colourFlag = 1;
  print.xResolution = print.yResolution = 360;
  print.halftoneMode = 2;
  print.lineWidth = 64;
  CmInstance* cm = nullptr;
  uint32_t next = 0;
  EXPECT_EQ(CmNew(&adjust, &print, 0, &next, &cm), ResultOk);
  const uint32_t code = CmSetResourceEx(
      cm, reinterpret_cast<const uint8_t*>(text.data()), text.size(), &next);
  CmDelete(cm);
  return code == ResultOk && next == 1001;
}

bool ToolsRead(const std::string& text) {
  try {
    ParseDirectory(
        {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
    return true;
  } catch (const DecodeError&) {
    return false;
  }
}

TEST(FormatLimits, TheLibraryAndTheToolsReadUpToTheSameLimits) {
  struct Case {
    const char* what;
    size_t entries, groups, classes, modes, group_length, class_length,
        mode_length;
  };
  const Case at_limit = {"every limit",       kMaxDirectoryEntries,
                         kMaxGroupNames,      kMaxClassNames,
                         kMaxModeNames,       kMaxGroupNameLength,
                         kMaxClassNameLength, kMaxModeNameLength};
  const Case past[] = {
      {"entries", kMaxDirectoryEntries + 1, 3, 3, 5, 4, 4, 4},
      {"groups", 2, kMaxGroupNames + 1, 3, 5, 4, 4, 4},
      {"classes", 2, 3, kMaxClassNames + 1, 5, 4, 4, 4},
      {"modes", 2, 3, 3, kMaxModeNames + 1, 4, 4, 4},
  };
  test::FakePlatformScope scope;
  {
    const Case& c = at_limit;
    const std::string text =
        Directory(c.entries, c.groups, c.classes, c.modes, c.group_length,
                  c.class_length, c.mode_length);
    EXPECT_TRUE(LibraryReads(text, c.groups, c.classes, c.modes));
    EXPECT_TRUE(ToolsRead(text));
  }
  for (const Case& c : past) {
    SCOPED_TRACE(c.what);
    const std::string text =
        Directory(c.entries, c.groups, c.classes, c.modes, c.group_length,
                  c.class_length, c.mode_length);
    EXPECT_FALSE(LibraryReads(text, c.groups, c.classes, c.modes));
    EXPECT_FALSE(ToolsRead(text));
  }
  EXPECT_EQ(scope.leakedBlocks(), 0);
}

}  // namespace
}  // namespace cmht::tools
