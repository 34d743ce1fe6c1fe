// The CUPS raster reader, the print job and the filter's streaming: the
// input's first byte picks what runs on the rest, a raster stream.
//   mode 0: every page is read through the stream, resampled to the size it
//           prints at (1440 x 720 dpi), its first rows made; the
//           resampler's window stays bounded whatever the page's resolution.
//   mode 1: the filter rastertocmht streams the pages to an output stream;
//   mode 3: the same to a pipe whose reader has gone away.
//   mode 2: cmht print runs on the stream and a picture named like the
//           stream's first page, with one and with several threads (bits
//           2-3 of the byte pick how many): both give the same pages and
//           messages, one message per failed page, one sidecar per printed
//           page, and no page is spooled beyond 256 MB of file.
// Halftoners lay no dots; pages that would print are small. A bad stream
// must end in a PrintError, or the filter in status 1 with an ERROR: line,
// and the filter leaves no scratch directory.
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ext/stdio_filebuf.h>
#include <fstream>
#include <regex>
#include <sstream>
#include <vector>

#include "print/cups_input.h"
#include "print/print_job.h"
#include "print/raster_filter.h"
#include "print/resample.h"
#include "tool_fuzz_support.h"

namespace cmht::fuzz {
namespace {

// A halftoner that lays no ink: the page loop and the files around it are
// what is fuzzed here.
class BlankHalftoner final : public print::RowHalftoner {
 public:
  explicit BlankHalftoner(bool colour) : planes_(colour ? 4 : 1) {}
  int Planes() const override { return planes_; }
  int BitsPerDot() const override { return 2; }
  void HalftoneRow(const uint8_t*, uint32_t width, uint32_t, uint8_t* planes,
                   uint64_t stride) override {
    for (int p = 0; p < planes_; ++p)
      std::memset(planes + p * stride, 0, print::RowBytes(width, 2));
  }

 private:
  int planes_;
};

int MemoryFile(std::span<const uint8_t> bytes) {
  const int fd = memfd_create("raster", MFD_CLOEXEC);
  CMHT_TOOL_CHECK(fd >= 0, "memfd_create");
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    CMHT_TOOL_CHECK(n > 0, "write");
    done += static_cast<size_t>(n);
  }
  lseek(fd, 0, SEEK_SET);
  return fd;
}

void ReadPages(int fd) {
  print::PrintOptions o;
  try {
    print::CupsRasterStream stream(fd, "raster");
    for (int pages = 0; pages < 8; ++pages) {
      print::RowSource* page = stream.NextPage();
      if (!page) break;
      const uint32_t w = page->Width(), h = page->Height();
      CMHT_TOOL_CHECK(
          w >= 1 && w <= print::kMaxSide && h >= 1 && h <= print::kMaxSide,
          std::to_string(w) + " x " + std::to_string(h));
      CMHT_TOOL_CHECK(page->XResolution() >= 1 && page->YResolution() >= 1,
                      "resolution 0");
      const print::PrintedSize size =
          print::PagePrintedSize(*page, true, "raster", o);
      // Wide prints are cut to a strip: the window's bound is per row.
      const uint32_t out_w = std::min<uint32_t>(size.width, 4096);
      print::Resampler r(*page, out_w, size.height, page->Channels() == 3);
      CMHT_TOOL_CHECK(r.WindowRows() <= print::Resampler::kMaxWindowRows,
                      std::to_string(r.WindowRows()) + " rows for " +
                          std::to_string(h) + " -> " +
                          std::to_string(size.height));
      std::vector<uint8_t> row(uint64_t{out_w} * r.BytesPerPixel());
      for (uint32_t y = 0; y < size.height && y < 8; ++y) r.NextRow(row.data());
    }
  } catch (const print::PrintError&) {
  }
}

// Whether every page the stream holds that would print (at its own
// resolution, or at 360 dpi for mode 2) is small enough to print whole.
bool SmallPages(std::span<const uint8_t> bytes, bool at360) {
  const int fd = MemoryFile(bytes);
  bool small = true;
  print::PrintOptions o;
  try {
    print::CupsRasterStream stream(fd, "raster");
    while (print::RowSource* page = stream.NextPage()) {
      o.x_resolution = at360 ? 360 : page->XResolution();
      o.y_resolution = at360 ? 360 : page->YResolution();
      try {
        const print::PrintedSize s =
            print::PagePrintedSize(*page, true, "raster", o);
        small = small && uint64_t{s.width} * s.height <= (1u << 18);
      } catch (const print::PrintError&) {
        // refused before it is read
      }
    }
  } catch (const print::PrintError&) {
  }
  close(fd);
  return small;
}

print::HalftonerFactory BlankFactory() {
  return [](const print::PrintOptions& o,
            uint32_t width) -> std::unique_ptr<print::RowHalftoner> {
    if (width > 2048) throw print::PrintError("too wide for the fuzz run");
    return std::make_unique<BlankHalftoner>(o.colour);
  };
}

struct JobRun {
  int status = 0;
  std::string messages;  // err, one line per failed page
  std::vector<std::string> files;
};

JobRun PrintJob(std::span<const uint8_t> stream, int jobs) {
  namespace fs = std::filesystem;
  const fs::path dir = ScratchDir() / "job";
  fs::remove_all(dir);
  fs::create_directories(dir / "out");
  fs::create_directories(dir / "store");
  std::ofstream(dir / "in.ras", std::ios::binary)
      .write(reinterpret_cast<const char*>(stream.data()),
             static_cast<std::streamsize>(stream.size()));
  std::ofstream(dir / "in-p1.pgm", std::ios::binary) << "P5 4 2 255\n"
                                                     << std::string(8, '\x80');
  print::PrintOptions o;
  o.inputs = {(dir / "in.ras").string(), (dir / "in-p1.pgm").string()};
  o.output_dir = (dir / "out").string();
  o.store = (dir / "store").string();
  o.x_resolution = o.y_resolution = 360;
  o.width_mm = 1;
  o.preview_width = 16;
  o.jobs = jobs;
  std::ostringstream out, err;
  JobRun run;
  run.status = print::RunPrint(o, BlankFactory(), out, err);
  run.messages = err.str();
  for (const auto& e : fs::directory_iterator(dir / "out"))
    run.files.push_back(e.path().filename());
  std::sort(run.files.begin(), run.files.end());
  // One sidecar per printed page: no page wrote over another.
  const std::string o_text = out.str();
  std::smatch m;
  CMHT_TOOL_CHECK(
      std::regex_search(o_text, m,
                        std::regex("(\\d+) pages? printed, (\\d+) failed")),
      o_text);
  const size_t printed = std::stoul(m[1]), failed = std::stoul(m[2]);
  const size_t sidecars =
      std::count_if(run.files.begin(), run.files.end(),
                    [](const std::string& f) { return f.ends_with(".json"); });
  CMHT_TOOL_CHECK(sidecars == printed,
                  o_text + " but " + std::to_string(sidecars) + " sidecars");
  // One message per failed page, none of them empty.
  const size_t lines =
      std::count(run.messages.begin(), run.messages.end(), '\n');
  CMHT_TOOL_CHECK(lines == failed, o_text + "\n" + run.messages);
  CMHT_TOOL_CHECK(run.messages.find("cmht print: \n") == std::string::npos,
                  run.messages);
  CMHT_TOOL_CHECK(run.status == (failed ? 1 : 0), std::to_string(run.status));
  return run;
}

void SameForEveryJ(std::span<const uint8_t> stream, int jobs) {
  const JobRun one = PrintJob(stream, 1), many = PrintJob(stream, jobs);
  CMHT_TOOL_CHECK(one.status == many.status && one.messages == many.messages &&
                      one.files == many.files,
                  "-j 1:\n" + one.messages + "-j " + std::to_string(jobs) +
                      ":\n" + many.messages);
}

// An output stream over a pipe whose reading end is closed.
void FilterToGoneReader(int fd) {
  int ends[2];
  CMHT_TOOL_CHECK(pipe(ends) == 0, "pipe");
  close(ends[0]);
  auto buf =
      std::make_unique<__gnu_cxx::stdio_filebuf<char>>(ends[1], std::ios::out);
  {
    std::ostream out(buf.get());
    const std::filesystem::path tmp = ScratchDir() / "filter";
    std::filesystem::create_directories(tmp);
    setenv("TMPDIR", tmp.c_str(), 1);
    unsetenv("CMHT_OUTPUT");
    std::ostringstream err;
    const int status = print::RunRasterFilter(
        {"1", "user", "title", "1", "cmht-group=1 cmht-class=0"}, fd,
        "/nonexistent", BlankFactory(), out, err);
    setenv("TMPDIR", ScratchDir().parent_path().c_str(), 1);
    CMHT_TOOL_CHECK(status == 0 || status == 1, std::to_string(status));
    CMHT_TOOL_CHECK(std::filesystem::is_empty(tmp),
                    "the filter left its scratch directory");
  }
  // What the filter left in the buffer goes nowhere: closing must not kill
  // this process either.
  const auto previous = std::signal(SIGPIPE, SIG_IGN);
  buf.reset();
  std::signal(SIGPIPE, previous);
}

void Filter(int fd) {
  const print::HalftonerFactory factory = BlankFactory();
  const std::filesystem::path tmp = ScratchDir() / "filter";
  std::filesystem::create_directories(tmp);
  setenv("TMPDIR", tmp.c_str(), 1);
  unsetenv("CMHT_OUTPUT");
  std::ostringstream out, err;
  const int status = print::RunRasterFilter(
      {"1", "user", "title", "1", "cmht-group=1 cmht-class=0"}, fd,
      "/nonexistent", factory, out, err);
  setenv("TMPDIR", ScratchDir().parent_path().c_str(), 1);
  CMHT_TOOL_CHECK(status == 0 || status == 1, std::to_string(status));
  CMHT_TOOL_CHECK(status == 0 || err.str().find("ERROR: ") != std::string::npos,
                  err.str());
  CMHT_TOOL_CHECK(std::filesystem::is_empty(tmp),
                  "the filter left its scratch directory");
}

}  // namespace
}  // namespace cmht::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace cmht::fuzz;
  if (size < 1) return 0;
  // A page spooled whole before it is refused would pass this and die of
  // SIGXFSZ.
  static const bool limited = [] {
    const rlimit spool{256u << 20, 256u << 20};
    return setrlimit(RLIMIT_FSIZE, &spool) == 0;
  }();
  (void)limited;
  const std::span<const uint8_t> stream(data + 1, size - 1);
  const int mode = data[0] & 3;
  const int fd = MemoryFile(stream);
  if (mode == 0) {
    ReadPages(fd);
  } else if (SmallPages(stream, mode == 2)) {
    if (mode == 1) Filter(fd);
    if (mode == 2) SameForEveryJ(stream, 2 + (data[0] >> 2 & 3));
    if (mode == 3) FilterToGoneReader(fd);
  }
  close(fd);
  return 0;
}
