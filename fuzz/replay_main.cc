// Runs a fuzz target's entry point on files, without libFuzzer: every file
// named on the command line and every regular file in a named directory
// (in name order, dot files left out). A crash or a broken promise aborts.
//
// A directory may hold a file .refused naming inputs the library must
// refuse, one a line: the input's name, then the first set-resource call
// that must not give ResultOk and the code it must give, as the target
// notes it ("cut_half CmSetResource 0x300"); '#' starts a comment line.
// An input that gets another answer, or a name with no input, fails the
// replay (exit 1). Otherwise it prints how many inputs ran and exits 0.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "fuzz_support.h"

namespace {

namespace fs = std::filesystem;

void RunFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
  // A copy of exactly the file's size, as libFuzzer hands it over.
  std::vector<uint8_t> input(bytes.begin(), bytes.end());
  LLVMFuzzerTestOneInput(input.empty() ? nullptr : input.data(), input.size());
}

// The inputs of a directory's .refused and the first refusal each must get.
std::map<std::string, std::string> ReadRefused(const fs::path& dir) {
  std::map<std::string, std::string> refused;
  std::ifstream in(dir / ".refused");
  for (std::string line; std::getline(in, line);) {
    const size_t space = line.find(' ');
    if (line.empty() || line[0] == '#' || space == std::string::npos) continue;
    refused[line.substr(0, space)] = line.substr(space + 1);
  }
  return refused;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 0, wrong = 0;
  for (int i = 1; i < argc; ++i) {
    const fs::path arg(argv[i]);
    std::vector<fs::path> files;
    std::map<std::string, std::string> refused;
    if (fs::is_directory(arg)) {
      for (const auto& entry : fs::directory_iterator(arg)) {
        // Dot files (.keep, .refused) are not inputs.
        if (entry.is_regular_file() &&
            entry.path().filename().string().front() != '.') {
          files.push_back(entry.path());
        }
      }
      std::sort(files.begin(), files.end());
      refused = ReadRefused(arg);
    } else if (fs::exists(arg)) {
      files.push_back(arg);
    } else {
      std::fprintf(stderr, "replay: %s does not exist\n", argv[i]);
      return 2;
    }
    for (const auto& file : files) {
      std::fprintf(stderr, "replay: %s\n", file.c_str());
      RunFile(file);
      ++runs;
      const auto expected = refused.find(file.filename().string());
      if (expected == refused.end()) continue;
      const std::vector<std::string>& got = cmht::fuzz::Refusals();
      const std::string first = got.empty() ? "no refusal" : got.front();
      if (first != expected->second) {
        std::fprintf(stderr, "replay: %s: must get %s, got %s\n", file.c_str(),
                     expected->second.c_str(), first.c_str());
        ++wrong;
      }
      refused.erase(expected);
    }
    for (const auto& [name, answer] : refused) {
      std::fprintf(stderr, "replay: %s/.refused names %s, which is no input\n",
                   argv[i], name.c_str());
      ++wrong;
    }
  }
  std::printf("replay: %d inputs ran\n", runs);
  return wrong == 0 ? 0 : 1;
}
