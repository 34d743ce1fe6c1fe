#include "print/raster_filter.h"

#include <cups/cups.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <vector>

#include "print/cancel.h"
#include "print/cups_input.h"
#include "print/directory_names.h"
#include "print/driver_ppd.h"
#include "print/store_entries.h"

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

// The job id as a file name part: letters, digits, '-' and '_' only.
std::string JobName(const std::string& job) {
  std::string name;
  for (const unsigned char c : job) {
    name +=
        std::isalnum(c) || c == '-' || c == '_' ? static_cast<char>(c) : '_';
  }
  return "job" + name;
}

// A device URI fit for the log: any user name and password removed.
std::string WithoutCredentials(const std::string& uri) {
  const size_t scheme = uri.find("://");
  if (scheme == std::string::npos) return uri;
  const size_t host = scheme + 3;
  const size_t at = uri.find('@', host);
  const size_t slash = uri.find('/', host);
  if (at == std::string::npos || (slash != std::string::npos && at > slash))
    return uri;
  return uri.substr(0, host) + uri.substr(at + 1);
}

// The mode the page files get, from "0644" and the like: the owner reads
// and writes, others may read (and the group write), nobody else writes
// and nothing is executable.
mode_t ParseOutputMode(const std::string& text) {
  char* end = nullptr;
  const unsigned long v = std::strtoul(text.c_str(), &end, 8);
  if (text.empty() || *end || text.size() > 4 || (v & 0600) != 0600 ||
      (v & ~0666ul) != 0 || (v & 0002) != 0) {
    throw PrintError("output mode " + text +
                     " is not a file mode such as 0644, 0640 or 0600 (the "
                     "owner reads and writes; nobody else writes; nothing "
                     "runs)");
  }
  return static_cast<mode_t>(v);
}

// The umask that creates files with `mode` and folders that can be
// entered where they can be read (0644: 0755, 0640: 0750).
mode_t UmaskFor(mode_t mode) {
  const mode_t search = (mode & 0444) >> 2;
  return 0777 & ~(mode | search);
}

// Sets the umask for the filter's run and puts the caller's back after.
class UmaskScope {
 public:
  explicit UmaskScope(std::optional<mode_t> mode)
      : set_(mode.has_value()), saved_(set_ ? umask(UmaskFor(*mode)) : 0) {}
  ~UmaskScope() {
    if (set_) umask(saved_);
  }
  UmaskScope(const UmaskScope&) = delete;
  UmaskScope& operator=(const UmaskScope&) = delete;

 private:
  bool set_;
  mode_t saved_;
};

// Applies one choice (a cmht-* name and its value) to the options.
void Apply(const std::string& name, const std::string& value, PrintOptions& o,
           std::string* group, std::string* class_name,
           std::optional<mode_t>* output_mode) {
  uint32_t* number = name == "cmht-halftone-mode" ? &o.halftone_mode
                     : name == "cmht-media"       ? &o.table_key
                     : name == "cmht-colour-mode" ? &o.colour_mode
                                                  : nullptr;
  if (number) {
    if (!ParseUnsigned(value.c_str(), number)) {
      throw PrintError("option " + name + "=" + value + " is not a number");
    }
  } else if (name == "cmht-store") {
    o.store = value;
  } else if (name == "cmht-output") {
    o.output_dir = value;
  } else if (name == "cmht-output-mode") {
    *output_mode = ParseOutputMode(value);
  } else if (name == "cmht-group") {
    *group = value;
  } else if (name == "cmht-class") {
    *class_name = value;
  }
}

// The entry resolution nearest to the page's among the entries that fit
// the other options, or the page's own when one fits it (or none fits at
// all: printing then says what is wrong).
std::pair<uint32_t, uint32_t> NearestResolution(const StoreDirectory& dir,
                                                const PrintOptions& o) {
  const StoreEntry* best = nullptr;
  double distance = 0;
  for (const StoreEntry& e : dir.entries) {
    if (EntryFits(e, o)) return {o.x_resolution, o.y_resolution};
    if (!EntryFits(e, o, false)) continue;
    const double d = std::abs(double(e.x_resolution) - o.x_resolution) +
                     std::abs(double(e.y_resolution) - o.y_resolution);
    if (!best || d < distance) {
      best = &e;
      distance = d;
    }
  }
  if (!best) return {o.x_resolution, o.y_resolution};
  return {best->x_resolution, best->y_resolution};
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
  // Run by CUPS (which sets DEVICE_URI), the folders are the admin's: the
  // PPD's or the environment's. A job's options cannot name them.
  const char* device = std::getenv("DEVICE_URI");

  PrintOptions o;
  const char* env_store = std::getenv("CMHT_STORE");
  o.store = env_store ? env_store : default_store;
  if (const char* v = std::getenv("CMHT_OUTPUT"))
    o.output_dir = v;
  else
    o.output_dir.clear();
  std::string group, class_name;
  // The page files' mode: under CUPS, whose filters run with a umask that
  // keeps every file to lp alone, 0644 unless the queue says otherwise, so
  // that the people printing can read their pages; by hand, the caller's
  // umask unless a mode is given.
  std::optional<mode_t> output_mode;
  if (device) output_mode = 0644;
  try {
    if (const char* v = std::getenv("CMHT_OUTPUT_MODE"))
      output_mode = ParseOutputMode(v);
    std::vector<std::pair<std::string, std::string>> choices;
    if (const char* ppd = std::getenv("PPD"))
      choices = ReadPpdChoices(ppd, args[4]);
    cups_option_t* options = nullptr;
    const int count = cupsParseOptions(args[4].c_str(), 0, &options);
    for (int i = 0; i < count; ++i) {
      const std::string name = options[i].name;
      if (name.rfind("cmht-", 0) != 0) continue;
      if (device && (name == "cmht-store" || name == "cmht-output" ||
                     name == "cmht-output-mode")) {
        err << "WARNING: option " << name << " is ignored in a CUPS job; the "
            << "folders and their files' mode are the queue's settings\n";
        continue;
      }
      choices.emplace_back(name, options[i].value);
    }
    cupsFreeOptions(count, options);
    for (const auto& [name, value] : choices)
      Apply(name, value, o, &group, &class_name, &output_mode);
    ResolveSelectionKeys(o, group, class_name);
  } catch (const std::exception& e) {
    err << "ERROR: " << e.what() << "\n";
    return 1;
  }
  const StoreDirectory dir = ReadStoreEntries(o.store, nullptr);
  const UmaskScope file_mode(output_mode);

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
      std::string templ =
          std::string(tmp ? tmp : "/tmp") + "/rastertocmht-XXXXXX";
      if (!mkdtemp(templ.data())) {
        throw PrintError("cannot create a scratch directory in " +
                         std::string(tmp ? tmp : "/tmp"));
      }
      scratch = o.output_dir = templ;
    }
    std::filesystem::create_directories(o.output_dir);
    err << "INFO: rastertocmht: job " << job << " by " << args[1] << ", \""
        << args[2] << "\", into "
        << (streaming ? std::string("standard output") : o.output_dir)
        << ", store " << o.store;
    // CUPS names the type of the document the job began as (a PDF, a
    // picture) and the device the output goes to.
    if (const char* type = std::getenv("CONTENT_TYPE"))
      err << ", from " << type;
    if (device) err << ", for " << WithoutCredentials(device);
    err << "\n";
    CupsRasterStream stream(fd, name);
    while (RowSource* page = stream.NextPage()) {
      const int n = stream.PageNumber();
      PrintOptions po = o;
      po.x_resolution = page->XResolution();
      po.y_resolution = page->YResolution();
      // Gray pages print the way the store says, as in `cmht print`.
      po.colour = true;
      const auto [x, y] = NearestResolution(dir, po);
      if (x != po.x_resolution || y != po.y_resolution) {
        err << "INFO: page " << n << ": the store has no entry for "
            << po.x_resolution << " x " << po.y_resolution
            << " dpi; printing at " << x << " x " << y << " dpi, scaled\n";
        po.x_resolution = x;
        po.y_resolution = y;
      }
      err << "INFO: printing page " << n << "\n";
      const std::string stem = (std::filesystem::path(o.output_dir) /
                                (JobName(job) + "-p" + std::to_string(n)))
                                   .string();
      const PageFigures f = PrintSource(
          *page, true, name + " page " + std::to_string(n), stem, po, factory,
          [](uint64_t, uint64_t) { ThrowIfCancelled(); });
      err << "INFO: " << FiguresLine(f) << "\n";
      if (streaming) StreamPage(stem, f, out);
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
