#include "cli/print_command.h"

#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

#include "print/directory_names.h"
#include "print/print_job.h"

#ifndef CMHT_SAMPLE_STORE
#define CMHT_SAMPLE_STORE ""
#endif

namespace cmht {
namespace {

// "1440x720" or "720": x and y resolution in dots per inch.
bool ParseResolution(const std::string& text, uint32_t* x, uint32_t* y) {
  const size_t sep = text.find_first_of("xX");
  try {
    size_t used = 0;
    const unsigned long a = std::stoul(text.substr(0, sep), &used);
    if (used != (sep == std::string::npos ? text.size() : sep)) return false;
    unsigned long b = a;
    if (sep != std::string::npos) {
      b = std::stoul(text.substr(sep + 1), &used);
      if (used != text.size() - sep - 1) return false;
    }
    if (a == 0 || b == 0 || a > 100000 || b > 100000) return false;
    *x = static_cast<uint32_t>(a);
    *y = static_cast<uint32_t>(b);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

void AddPrintCommand(CLI::App& app) {
  auto o = std::make_shared<print::PrintOptions>();
  auto resolution = std::make_shared<std::string>("1440x720");
  auto mono = std::make_shared<bool>(false);
  auto group = std::make_shared<std::string>();
  auto class_name = std::make_shared<std::string>();
  if (const char* env = std::getenv("CMHT_STORE")) {
    o->store = env;
  } else {
    o->store = CMHT_SAMPLE_STORE;
  }

  CLI::App* cmd = app.add_subcommand(
      "print",
      "Print pictures (PNG, PNM), CUPS raster streams or the test chart: dot "
      "planes, a JSON sidecar, a preview and a line of figures per page");
  cmd->add_option("inputs", o->inputs,
                  "PNG, PNM or CUPS raster files; - reads a raster stream "
                  "from standard input");
  cmd->add_flag("--chart", o->chart, "Print the built-in test chart");
  cmd->add_option("-o,--output", o->output_dir, "Output directory")
      ->capture_default_str();
  cmd->add_option("--store", o->store,
                  "Resource store directory (default: $CMHT_STORE, else the "
                  "sample store of the build)")
      ->capture_default_str();
  cmd->add_flag("--mono", *mono, "Monochrome (one black plane)");
  cmd->add_option("-r,--resolution", *resolution,
                  "Resolution in dots per inch, XxY or one number")
      ->capture_default_str();
  cmd->add_option("--halftone-mode", o->halftone_mode,
                  "Halftone mode: 2, 18 or another value (binary)")
      ->capture_default_str();
  cmd->add_option("--media", o->table_key, "Media key (table key)")
      ->capture_default_str();
  cmd->add_option("--class", *class_name,
                  "Class: a name of the colour directory's class list or a "
                  "number (default: the directory's first class)");
  cmd->add_option("--group", *group,
                  "Colour matching group: a name of the directory's group "
                  "list or a number (default: 1)");
  cmd->add_option("--subgroup", o->subgroup, "Colour matching subgroup")
      ->capture_default_str();
  cmd->add_option("--colour-mode", o->colour_mode,
                  "Colour mode (2 corrects hues)")
      ->capture_default_str();
  cmd->add_option("--correction-mode", o->correction_mode, "Correction mode")
      ->capture_default_str();
  cmd->add_option("--gray-mode", o->gray_mode, "Gray mode")
      ->capture_default_str();
  cmd->add_option("--brightness", o->brightness, "-50..50");
  cmd->add_option("--contrast", o->contrast, "-50..50");
  cmd->add_option("--saturation", o->saturation, "-50..50");
  cmd->add_option("--red-offset", o->red_offset, "-50..50");
  cmd->add_option("--green-offset", o->green_offset, "-50..50");
  cmd->add_option("--blue-offset", o->blue_offset, "-50..50");
  cmd->add_option("--gamma", o->gamma, "Gamma 100..300 (150 is neutral)");
  cmd->add_option("--curves", o->curve_file,
                  "Caller curves: 768 bytes, red, green, blue")
      ->check(CLI::ExistingFile);
  cmd->add_option("--calibration", o->calibration_file,
                  "Calibration record file")
      ->check(CLI::ExistingFile);
  cmd->add_option("--input-profile", o->input_profile,
                  "ICC profile of the input pictures, over what they state "
                  "(embedded profiles, PNG sRGB/gAMA/cHRM, raster colour "
                  "spaces)")
      ->check(CLI::ExistingFile);
  cmd->add_option("--intent", o->intent,
                  "Rendering intent of the input conversion: perceptual, "
                  "relative, saturation or absolute")
      ->capture_default_str();
  cmd->add_flag("--proof,!--no-proof", o->proof,
                "Preview as a soft proof through the store's output profile "
                "(default), or the flat ink view");
  cmd->add_option("--proof-intent", o->proof_intent,
                  "Intent of the soft proof: relative (paper shown as white), "
                  "absolute (the paper's own white), perceptual, saturation")
      ->capture_default_str();
  cmd->add_option("--pixel-repeat", o->pixel_repeat,
                  "Dots per source pixel minus one");
  cmd->add_option("--width-mm", o->width_mm,
                  "Printed width of a picture in millimetres")
      ->capture_default_str();
  cmd->add_option("--width-dots", o->width_dots,
                  "Printed width in dots (overrides --width-mm)");
  cmd->add_option("--band", o->band_dots,
                  "Dots per Halftone call (0: the whole row)")
      ->capture_default_str();
  cmd->add_option("-j,--jobs", o->jobs,
                  "Pages printed at once (default: the cores present)");
  cmd->add_option("--preview-width", o->preview_width,
                  "Largest preview width in pixels")
      ->capture_default_str();

  cmd->callback([o, resolution, mono, group, class_name] {
    print::PrintOptions opts = *o;
    try {
      print::ResolveSelectionKeys(opts, *group, *class_name);
    } catch (const print::PrintError& e) {
      std::cerr << "cmht print: " << e.what() << "\n";
      throw CLI::RuntimeError(1);
    }
    if (!ParseResolution(*resolution, &opts.x_resolution,
                         &opts.y_resolution)) {
      std::cerr << "cmht print: --resolution " << *resolution
                << " is not XxY dots per inch\n";
      throw CLI::RuntimeError(1);
    }
    opts.colour = !*mono;
    opts.progress = isatty(2);
    const int status =
        print::RunPrint(opts, print::LibraryFactory(), std::cout, std::cerr);
    if (status != 0) throw CLI::RuntimeError(status);
  });
}

}  // namespace cmht
