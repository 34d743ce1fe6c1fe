// The CUPS raster reader and the filter's streaming: the input's first byte
// picks what runs on the rest, a raster stream.
//   even: every page is read through the stream, resampled to the size it
//         prints at (1440 x 720 dpi), its first rows made; the resampler's
//         window stays bounded whatever the page's resolution.
//   odd:  the filter rastertocmht streams the pages to an output stream,
//         over a halftoner that lays no dots (small pages only).
// A bad stream must end in a PrintError, or the filter in status 1 with an
// ERROR: line, and the filter leaves no scratch directory.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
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
      CMHT_TOOL_CHECK(w >= 1 && w <= print::kMaxSide && h >= 1 && h <= print::kMaxSide,
                      std::to_string(w) + " x " + std::to_string(h));
      CMHT_TOOL_CHECK(page->XResolution() >= 1 && page->YResolution() >= 1, "resolution 0");
      const print::PrintedSize size = print::PagePrintedSize(*page, true, "raster", o);
      // Wide prints are cut to a strip: the window's bound is per row.
      const uint32_t out_w = std::min<uint32_t>(size.width, 4096);
      print::Resampler r(*page, out_w, size.height, page->Channels() == 3);
      CMHT_TOOL_CHECK(r.WindowRows() <= print::Resampler::kMaxWindowRows,
                      std::to_string(r.WindowRows()) + " rows for " + std::to_string(h) +
                          " -> " + std::to_string(size.height));
      std::vector<uint8_t> row(uint64_t{out_w} * r.BytesPerPixel());
      for (uint32_t y = 0; y < size.height && y < 8; ++y) r.NextRow(row.data());
    }
  } catch (const print::PrintError&) {
  }
}

// Whether every page the stream holds is small enough to print whole.
bool SmallPages(std::span<const uint8_t> bytes) {
  const int fd = MemoryFile(bytes);
  bool small = true;
  try {
    print::CupsRasterStream stream(fd, "raster");
    while (print::RowSource* page = stream.NextPage())
      small = small && uint64_t{page->Width()} * page->Height() <= (1u << 18);
  } catch (const print::PrintError&) {
  }
  close(fd);
  return small;
}

void Filter(int fd) {
  const print::HalftonerFactory factory = [](const print::PrintOptions& o, uint32_t width)
      -> std::unique_ptr<print::RowHalftoner> {
    if (width > 2048) throw print::PrintError("too wide for the fuzz run");
    return std::make_unique<BlankHalftoner>(o.colour);
  };
  const std::filesystem::path tmp = ScratchDir() / "filter";
  std::filesystem::create_directories(tmp);
  setenv("TMPDIR", tmp.c_str(), 1);
  unsetenv("CMHT_OUTPUT");
  std::ostringstream out, err;
  const int status = print::RunRasterFilter({"1", "user", "title", "1", "cmht-group=1 cmht-class=0"},
                                            fd, "/nonexistent", factory, out, err);
  setenv("TMPDIR", ScratchDir().parent_path().c_str(), 1);
  CMHT_TOOL_CHECK(status == 0 || status == 1, std::to_string(status));
  CMHT_TOOL_CHECK(status == 0 || err.str().find("ERROR: ") != std::string::npos, err.str());
  CMHT_TOOL_CHECK(std::filesystem::is_empty(tmp), "the filter left its scratch directory");
}

}  // namespace
}  // namespace cmht::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace cmht::fuzz;
  if (size < 1) return 0;
  const int fd = MemoryFile({data + 1, size - 1});
  if (!(data[0] & 1)) {
    ReadPages(fd);
  } else if (SmallPages({data + 1, size - 1})) {
    Filter(fd);
  }
  close(fd);
  return 0;
}
