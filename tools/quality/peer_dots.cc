/*
 * Gets the peer program's drop codes for a sheet by running it as a child process and exchanging
 * files with it. RunPeer renders the sheet in memory, writes it as a picture in a temporary
 * directory, waits for the child and reads its output back before the directory is removed.
 * Failures along the way become exceptions, with the child's error text added when it exits with a
 * nonzero status. PeerDots then serves the codes row by row from memory, so no child is involved
 * once it is built.
 */
#include "quality/peer_dots.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

extern char** environ;

namespace cmht::quality {

namespace {

namespace fs = std::filesystem;

// A fresh private directory, removed with everything in it at the end.
class WorkDirectory {
 public:
  WorkDirectory() {
    // mkdtemp overwrites the X's in place, so the pattern must be a writable string; afterwards it
    // holds the real path.
    std::string pattern =
        (fs::temp_directory_path() / "cmht-quality-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      throw std::runtime_error("cannot make a working directory under " +
                               fs::temp_directory_path().string() + ": " +
                               std::strerror(errno));
    }
    path_ = pattern;
  }
  ~WorkDirectory() {
    // The error_code overload keeps a failed removal from throwing out of the destructor, which
    // may run while another exception is being handled.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  // A copy would remove the directory while the other object still uses it.
  WorkDirectory(const WorkDirectory&) = delete;
  WorkDirectory& operator=(const WorkDirectory&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

std::string Number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", v);
  return text;
}

std::string FileText(const fs::path& path) {
  std::ifstream in(path);
  std::ostringstream s;
  s << in.rdbuf();
  std::string text = s.str();
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
    text.pop_back();
  return text;
}

// Runs argv[0] with its standard error into errors; returns its exit status
// (or 128 + the signal that ended it).
int Spawn(const std::vector<std::string>& args, const fs::path& errors) {
  // The pointers borrow the strings in args, which stay alive until the call returns. posix_spawn
  // wants non-const pointers and a null pointer at the end.
  std::vector<char*> argv;
  for (const std::string& a : args)
    argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  // posix_spawn returns its error number instead of setting errno, so e goes to strerror. It does
  // not search PATH, so argv[0] has to be a path to the program.
  const int e =
      posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (e != 0)
    throw std::runtime_error("cannot run " + args[0] + ": " + std::strerror(e));
  int status = 0;
  // A signal handled by this process can interrupt the wait, which is then repeated; giving up
  // would leave the child unreaped.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR)
      throw std::runtime_error("lost " + args[0] + ": " + std::strerror(errno));
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // A child ended by signal 9 gives 137, so a killed program is never mistaken for status 0.
  return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

}  // namespace

std::optional<fs::path> PeerBesideTool() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  // Without a readable /proc the tool's own place is unknown, which counts as having no peer.
  if (ec) return std::nullopt;
  const fs::path peer = self.parent_path() / "peer_dither";
  if (fs::is_regular_file(peer, ec) && access(peer.c_str(), X_OK) == 0)
    return peer;
  return std::nullopt;
}

void WritePgm(const fs::path& path, int width, int height,
              const uint8_t* pixels) {
  std::ofstream out(path, std::ios::binary);
  out << "P5\n" << width << " " << height << "\n255\n";
  out.write(reinterpret_cast<const char*>(pixels),
            static_cast<std::streamsize>(static_cast<size_t>(width) *
                                         static_cast<size_t>(height)));
  // Stream errors persist, so this one test also catches a file that could not be opened.
  if (!out) throw std::runtime_error(path.string() + ": cannot write");
}

std::vector<uint8_t> ReadPgm(const fs::path& path, int width, int height) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int w = 0, h = 0, maxval = 0;
  in >> magic >> w >> h >> maxval;
  if (!in || magic != "P5" || maxval != 255) {
    throw std::runtime_error(path.string() + ": not an 8-bit P5 picture");
  }
  if (w != width || h != height) {
    throw std::runtime_error(path.string() + ": " + std::to_string(w) + "x" +
                             std::to_string(h) + " where " +
                             std::to_string(width) + "x" +
                             std::to_string(height) + " was sent");
  }
  // Exactly one whitespace byte separates the header from the pixels. Skipping whitespace in
  // general would swallow leading pixels whose values happen to be whitespace codes, such as 10.
  in.get();
  std::vector<uint8_t> pixels(static_cast<size_t>(w) * static_cast<size_t>(h));
  in.read(reinterpret_cast<char*>(pixels.data()),
          static_cast<std::streamsize>(pixels.size()));
  // A short read is an error; bytes after the last pixel are ignored.
  if (in.gcount() != static_cast<std::streamsize>(pixels.size())) {
    throw std::runtime_error(path.string() + ": truncated");
  }
  return pixels;
}

std::vector<uint8_t> RunPeer(const fs::path& program, const SheetLayout& sheet,
                             const std::array<double, 3>& dropInk,
                             const std::string& algorithm) {
  // Declared first so that it outlives every use of the paths below, and its destructor removes
  // the files on both return and throw.
  const WorkDirectory work;
  const fs::path in = work.path() / "sheet.pgm", out = work.path() / "dots.pgm",
                 errors = work.path() / "errors.txt";
  const auto width = static_cast<size_t>(sheet.width);
  std::vector<uint8_t> ink(width * static_cast<size_t>(sheet.height));
  // The peer takes ink levels, so the table leaves flats and photo unchanged, and the ramp's steps
  // 0..255 are read as ink.
  const std::array<uint8_t, 256> identity = IdentitySteps();
  for (int y = 0; y < sheet.height; ++y) {
    SheetRow(sheet, y, identity, ink.data() + static_cast<size_t>(y) * width);
  }
  WritePgm(in, sheet.width, sheet.height, ink.data());
  const std::string drops =
      Number(dropInk[0]) + "," + Number(dropInk[1]) + "," + Number(dropInk[2]);
  const int status =
      Spawn({program.string(), "--dots", in.string(), "-a", algorithm, "-x",
             std::to_string(static_cast<int>(sheet.xDpi)), "-y",
             std::to_string(static_cast<int>(sheet.yDpi)), "--drops", drops,
             "-o", out.string()},
            errors);
  if (status != 0) {
    // Read now, because the throw below destroys the directory holding the file.
    const std::string why = FileText(errors);
    throw std::runtime_error(program.string() + " ended with status " +
                             std::to_string(status) +
                             (why.empty() ? "" : ": " + why));
  }
  return ReadPgm(out, sheet.width, sheet.height);
}

// The steps are ignored since the codes were computed for the whole sheet beforehand. The row must
// lie within the sheet, as the offset is not checked.
void PeerDots::Row(int row, const uint8_t*, uint8_t* codes) {
  const auto width = static_cast<size_t>(width_);
  std::copy_n(codes_.data() + static_cast<size_t>(row) * width, width, codes);
}

}  // namespace cmht::quality
