// `cmht resources ppd STORE`: the PPD that installs the store as a CUPS
// printer driven by rastertocmht.
#include <filesystem>
#include <fstream>
#include <ostream>

#include "cli/commands.h"
#include "print/driver_ppd.h"
#include "print/row_source.h"

namespace cmht::tools {

int PpdCommand(const std::filesystem::path& store,
               const std::filesystem::path& output,
               const std::filesystem::path& output_dir, std::ostream& out,
               std::ostream& err) {
  print::PpdSettings settings;
  std::error_code ec;
  settings.store =
      std::filesystem::absolute(store, ec).lexically_normal().string();
  if (!output_dir.empty()) {
    settings.output_dir =
        std::filesystem::absolute(output_dir, ec).lexically_normal().string();
  }
  std::string text;
  try {
    text = print::MakePpd(settings);
  } catch (const print::PrintError& e) {
    err << "cmht resources ppd: " << e.what() << "\n";
    return 1;
  }
  if (output.empty() || output == "-") {
    out << text;
    return out ? 0 : 1;
  }
  std::ofstream file(output, std::ios::binary);
  file << text;
  file.close();
  if (!file) {
    err << "cmht resources ppd: cannot write " << output.string() << "\n";
    return 1;
  }
  return 0;
}

}  // namespace cmht::tools
