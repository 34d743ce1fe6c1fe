#include "cli/print_command.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "print_fixtures.h"

namespace cmht {
namespace {

// Runs `cmht print ARGS...`; returns the exit status CLI11 gives and the
// text on stderr.
int RunCommand(std::vector<std::string> args, std::string* err) {
  CLI::App app("cmht");
  AddPrintCommand(app);
  args.insert(args.begin(), "print");
  std::reverse(args.begin(), args.end());  // CLI11 parses a reversed vector
  testing::internal::CaptureStderr();
  int status = 0;
  try {
    app.parse(args);
  } catch (const CLI::ParseError& e) {
    status = e.get_exit_code();
  }
  *err = testing::internal::GetCapturedStderr();
  return status;
}

TEST(PrintCommandTest, ErrorsNameTheOptionOrTheResource) {
  print::test::ScratchDir dir;
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--chart", "--resolution", "720y360"},
       "--resolution 720y360 is not XxY"},
      {{"--chart", "--gamma", "400"}, "--gamma 400 is outside 100..300"},
      {{"--chart", "--store", dir / "none"},
       "chart: resource 0 is missing from the store " + (dir / "none")},
      {{}, "nothing to print"},
      {{"--chart=lines,bogus"},
       "--chart lines,bogus: \"bogus\" is neither a chart page"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-o", dir / "out", "-j", "1"});
    std::string err;
    EXPECT_EQ(RunCommand(args, &err), 1) << err;
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
  }
  // Nothing was left that looks like a finished page.
  EXPECT_FALSE(std::filesystem::exists(dir / "out/chart.json"));
  EXPECT_FALSE(std::filesystem::exists(dir / "out/chart.plane0"));
}

}  // namespace
}  // namespace cmht
