#include "print/raster_filter.h"

#include <cups/cups.h>
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <vector>

#include "print/cancel.h"
#include "print/cups_input.h"
#include "print/directory_names.h"

namespace cmht::print {

namespace {

bool ParseUnsigned(const char* text, uint32_t* out) {
  if (!text || !*text) return false;
  char* end = nullptr;
  const unsigned long v = std::strtoul(text, &end, 10);
  if (*end || v > 0xFFFFFFFFul) return false;
  *out = static_cast<uint32_t>(v);
  return true;
}

// Every write is checked: a reader that went away makes the next one fail
// (EPIPE), which a whole-buffer copy would not always report.
void CopyFile(const std::string& path, std::ostream& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw PrintError(path + ": cannot read back");
  std::vector<char> buffer(1 << 16);
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    if (in.gcount() > 0 && !out.write(buffer.data(), in.gcount())) {
      throw PrintError("cannot write to standard output");
    }
  }
}

// One page on the output stream: "cmht-page <sidecar bytes>\n", the sidecar,
// then each plane's rows in plane order. The page's files are removed.
void StreamPage(const std::string& stem, const PageFigures& f,
                std::ostream& out) {
  const std::string json = stem + ".json";
  out << "cmht-page " << std::filesystem::file_size(json) << "\n";
  CopyFile(json, out);
  for (int p = 0; p < f.planes; ++p) {
    CopyFile(stem + ".plane" + std::to_string(p), out);
  }
  out.flush();
  if (!out) throw PrintError("cannot write to standard output");
  for (const char* suffix : {".json", ".preview.png", ".crop.png"}) {
    std::filesystem::remove(stem + suffix);
  }
  for (int p = 0; p < f.planes; ++p) {
    std::filesystem::remove(stem + ".plane" + std::to_string(p));
  }
}

}  // namespace

int RunRasterFilter(const std::vector<std::string>& args, int stdin_fd,
                    const std::string& default_store,
                    const HalftonerFactory& factory, std::ostream& out,
                    std::ostream& err) {
  if (args.size() < 5 || args.size() > 6) {
    err << "Usage: rastertocmht job-id user title copies options [file]\n";
    return 1;
  }
  const std::string& job = args[0];
  uint32_t copies = 1;
  if (!ParseUnsigned(args[3].c_str(), &copies) || copies == 0) {
    err << "ERROR: copies \"" << args[3] << "\" is not a positive number\n";
    return 1;
  }

  PrintOptions o;
  cups_option_t* options = nullptr;
  const int count = cupsParseOptions(args[4].c_str(), 0, &options);
  const char* env_store = std::getenv("CMHT_STORE");
  o.store = env_store ? env_store : default_store;
  if (const char* v = cupsGetOption("cmht-store", count, options)) o.store = v;
  if (const char* v = std::getenv("CMHT_OUTPUT")) o.output_dir = v;
  else o.output_dir.clear();
  if (const char* v = cupsGetOption("cmht-output", count, options)) {
    o.output_dir = v;
  }
  struct {
    const char* name;
    uint32_t* field;
  } const numbers[] = {{"cmht-halftone-mode", &o.halftone_mode},
                       {"cmht-media", &o.table_key},
                       {"cmht-colour-mode", &o.colour_mode}};
  for (const auto& n : numbers) {
    const char* v = cupsGetOption(n.name, count, options);
    if (v && !ParseUnsigned(v, n.field)) {
      err << "ERROR: option " << n.name << "=" << v << " is not a number\n";
      cupsFreeOptions(count, options);
      return 1;
    }
  }
  const char* group = cupsGetOption("cmht-group", count, options);
  const char* class_name = cupsGetOption("cmht-class", count, options);
  try {
    ResolveSelectionKeys(o, group ? group : "", class_name ? class_name : "");
  } catch (const std::exception& e) {
    err << "ERROR: " << e.what() << "\n";
    cupsFreeOptions(count, options);
    return 1;
  }
  cupsFreeOptions(count, options);

  // CUPS cancels a job with SIGTERM, and the reader of standard output may
  // go away: the page in progress stops at its next row and its outputs and
  // the scratch directory are removed, as for any failed page.
  const CancelOnSignals cancel;
  int fd = stdin_fd;
  std::string name = "standard input";
  if (args.size() == 6) {
    name = args[5];
    fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      err << "ERROR: cannot open " << name << "\n";
      return 1;
    }
  }
  int status = 0;
  // Without an output directory the pages are made in a private scratch
  // directory and streamed to standard output.
  std::string scratch;
  const bool streaming = o.output_dir.empty();
  try {
    if (streaming) {
      const char* tmp = std::getenv("TMPDIR");
      std::string templ = std::string(tmp ? tmp : "/tmp") + "/rastertocmht-XXXXXX";
      if (!mkdtemp(templ.data())) {
        throw PrintError("cannot create a scratch directory in " +
                         std::string(tmp ? tmp : "/tmp"));
      }
      scratch = o.output_dir = templ;
    }
    std::filesystem::create_directories(o.output_dir);
    err << "INFO: rastertocmht: job " << job << " by " << args[1] << ", \""
        << args[2] << "\", into "
        << (streaming ? std::string("standard output") : o.output_dir) << ", store "
        << o.store << "\n";
    CupsRasterStream stream(fd, name);
    while (RowSource* page = stream.NextPage()) {
      const int n = stream.PageNumber();
      PrintOptions po = o;
      po.x_resolution = page->XResolution();
      po.y_resolution = page->YResolution();
      // Gray pages print the way the store says, as in `cmht print`.
      po.colour = true;
      err << "INFO: printing page " << n << "\n";
      const PageFigures f = PrintSource(
          *page, true, name + " page " + std::to_string(n),
          (std::filesystem::path(o.output_dir) / ("page" + std::to_string(n)))
              .string(),
          po, factory, [](uint64_t, uint64_t) { ThrowIfCancelled(); });
      err << "INFO: " << FiguresLine(f) << "\n";
      if (streaming) StreamPage(o.output_dir + "/page" + std::to_string(n), f, out);
      err << "PAGE: " << n << " " << copies << "\n";
    }
  } catch (const Cancelled& c) {
    err << "ERROR: job " << c.what() << "\n";
    status = 1;
  } catch (const std::exception& e) {
    err << "ERROR: " << e.what() << "\n";
    status = 1;
  }
  if (fd != stdin_fd) close(fd);
  if (!scratch.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(scratch, ec);
  }
  return status;
}

}  // namespace cmht::print
