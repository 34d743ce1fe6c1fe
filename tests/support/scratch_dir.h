// Scratch directories for tests that write files, and reading and writing
// whole files in them.
#ifndef CMHT_TESTS_SUPPORT_SCRATCH_DIR_H
#define CMHT_TESTS_SUPPORT_SCRATCH_DIR_H

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace cmht::test {

// A new, empty directory under the system's temporary directory, removed
// with everything in it when the object goes.
class ScratchDir {
 public:
  // The label starts the directory's name. mkdtemp replaces the six X characters in place, so
  // afterwards name holds the real path; on failure the constructor throws and no destructor runs.
  explicit ScratchDir(const std::string& label = "cmht-test") {
    std::string name =
        (std::filesystem::temp_directory_path() / (label + "-XXXXXX")).string();
    if (mkdtemp(name.data()) == nullptr) {
      throw std::runtime_error("cannot make a scratch directory from " + name);
    }
    path_ = name;
  }
  // Uses the overload that reports through an error code, because an exception leaving a
  // destructor would end the program. A failed removal is ignored.
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  // A copy would share the path, and the first of the two to go would delete the directory under
  // the other.
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }
  std::filesystem::path operator/(const std::string& name) const {
    return path_ / name;
  }

 private:
  std::filesystem::path path_;
};

// A file that cannot be opened reads as empty, just like an empty file.
inline std::vector<uint8_t> ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces existing content. The temporary stream closes at the end of the statement, so a later
// read sees the bytes.
inline void WriteBytes(const std::filesystem::path& path,
                       const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

}  // namespace cmht::test

#endif  // CMHT_TESTS_SUPPORT_SCRATCH_DIR_H
