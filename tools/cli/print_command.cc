#include "cli/print_command.h"

#include <unistd.h>

#include <iostream>
#include <memory>
#include <string>

#include "cli/command_support.h"
#include "print/directory_names.h"
#include "print/print_job.h"
#include "print/store_entries.h"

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
  auto resolution = std::make_shared<std::string>();
  auto mono = std::make_shared<bool>(false);
  auto list = std::make_shared<bool>(false);
  auto group = std::make_shared<std::string>();
  auto class_name = std::make_shared<std::string>();
  auto page = std::make_shared<std::string>();
  auto chart = std::make_shared<std::string>();
  auto fit = std::make_shared<std::string>("auto");
  auto figures = std::make_shared<std::string>("text");
  o->store = CommandStore();

  CLI::App* cmd = app.add_subcommand(
      "print",
      "Print pictures (PNG, JPEG, TIFF, WebP, PNM), CUPS raster streams or "
      "the test chart: dot planes, a JSON sidecar, a preview and a line of "
      "figures per page");
  cmd->add_option("inputs", o->inputs,
                  "PNG, JPEG, TIFF, WebP, PNM or CUPS raster files; - reads a "
                  "raster stream from standard input");
  cmd->add_flag("--chart", *chart,
                "Print the built-in test chart. --chart alone: every part on "
                "one sheet; --chart=PAGES[,SIZE]: pages of their own, any of "
                "ramps (gray and colour ramps, gray steps), patches (flat "
                "colours, skin tones), lines (line pairs, a star, text from "
                "4 to 24 pt), photo (a smooth scene), all (the whole "
                "chart), drawn for the sheet SIZE as --page takes it (A4, "
                "Letter, 100x150mm, ...) and printed at that size; without "
                "SIZE, for the --page paper or A4")
      ->option_text("[=PAGES[,SIZE]]");
  cmd->add_flag("--list", *list,
                "List the store's entries (the resolutions, modes, classes "
                "and halftone modes it prints, the engine that halftones "
                "each) and the options that choose each, then exit");
  cmd->add_option("-o,--output", o->output_dir, "Output directory")
      ->capture_default_str();
  cmd->add_option("--store", o->store,
                  "Resource store directory (default: $CMHT_STORE, else the "
                  "sample store installed with cmht, or the build's when run "
                  "from the build tree)")
      ->capture_default_str();
  cmd->add_flag("--mono", *mono,
                "Monochrome: one black plane, from the store's monochrome "
                "entries (default: colour, cyan, magenta, yellow and black)");
  cmd->add_option("-r,--resolution", *resolution,
                  "Resolution in dots per inch, XxY or one number (default: "
                  "the first entry of the store that fits the other options)");
  auto* halftone = cmd->add_option(
      "--halftone-mode", o->halftone_mode,
      "Halftone mode: 2 screens with large, middle and small drops, 18 is "
      "the draft screen, any other value a one-bit screen with one drop "
      "size (monochrome only); the store's entries say which it has "
      "(default: that of the first entry that fits)");
  cmd->add_option("--media", o->table_key,
                  "Media key: the number the store's entries give for a "
                  "paper (0 for plain paper in the sample store)")
      ->capture_default_str();
  cmd->add_option("--class", *class_name,
                  "Class: a name of the colour directory's class list or a "
                  "number (default: the directory's first class)");
  cmd->add_option("--group", *group,
                  "Colour matching group: a name of the directory's group "
                  "list or a number; 3 with a resource of the 300s and "
                  "--subgroup below 2 also runs the density correction "
                  "(default: 1)");
  cmd->add_option("--subgroup", o->subgroup,
                  "Colour matching subgroup: below 2 lets group 3 run the "
                  "density correction; otherwise unused")
      ->capture_default_str();
  cmd->add_option("--colour-mode", o->colour_mode,
                  "Colour mode: chooses the entries whose mode has this "
                  "place in the directory's mode list (see --list); 2 is "
                  "special: it chooses the mode of place 4 and corrects "
                  "hues (0: the first mode)")
      ->capture_default_str();
  cmd->add_option("--correction-mode", o->correction_mode,
                  "Correction mode: 0 none; 1 chooses the mode of place 4 "
                  "and keeps the resource's gray balance; 4 chooses the "
                  "first mode whatever --colour-mode says")
      ->capture_default_str();
  cmd->add_option("--gray-mode", o->gray_mode,
                  "Gray mode: 50 prints colour grays from the colour table "
                  "instead of the resource's gray balance; other values "
                  "keep it")
      ->capture_default_str();
  cmd->add_option("--brightness", o->brightness,
                  "-50..50: lighter (below 0) or darker (above 0)");
  cmd->add_option("--contrast", o->contrast, "-50..50: less or more contrast");
  cmd->add_option("--saturation", o->saturation,
                  "-50..50: duller or more vivid colours");
  cmd->add_option("--red-offset", o->red_offset,
                  "-50..50: less or more cyan ink for red");
  cmd->add_option("--green-offset", o->green_offset,
                  "-50..50: less or more magenta ink for green");
  cmd->add_option("--blue-offset", o->blue_offset,
                  "-50..50: less or more yellow ink for blue");
  cmd->add_option("--gamma", o->gamma,
                  "Gamma 100..300 in hundredths (150 is neutral; higher "
                  "lightens mid tones)");
  cmd->add_option("--curves", o->curve_file,
                  "Caller curves: a file of 768 bytes, the 256 output levels "
                  "of red, then green, then blue")
      ->check(CLI::ExistingFile);
  cmd->add_option("--calibration", o->calibration_file,
                  "Calibration record file (ends with the bytes FE FF)")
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
  cmd->add_flag(
      "--device", o->device,
      "The inputs are device charts: TIFFs of ink amounts (CMYK; RGB as "
      "inverted CMY; gray as black), such as printtarg -t/-T writes at the "
      "entry's resolution or one dividing it. Each pixel becomes a whole "
      "block of dots and its values reach the halftoner unchanged, through "
      "device tables in place of the entry's colour table (--calibration "
      "still applies); the sidecar says so");
  cmd->add_flag("--proof,!--no-proof", o->proof,
                "Preview as a soft proof through the store's output profile "
                "(default), or the flat ink view");
  cmd->add_option("--proof-intent", o->proof_intent,
                  "Intent of the soft proof: relative (paper shown as white), "
                  "absolute (the paper's own white), perceptual, saturation")
      ->capture_default_str();
  cmd->add_option("--pixel-repeat", o->pixel_repeat,
                  "Dots per source pixel minus one (0..16)");
  cmd->add_option("--page", *page,
                  "Paper: A3, A4, A5, A6, Letter, Legal or WxHmm. Given, the "
                  "planes cover the printable page with the picture centred; "
                  "otherwise they cover the picture alone (fitted to A4)");
  cmd->add_option("--margin", o->margin_mm,
                  "Margin on every side of the page, in millimetres")
      ->capture_default_str();
  cmd->add_option("--fit", *fit,
                  "auto: a picture's own size (from its resolution), shrunk "
                  "to the page when larger, or the whole page when it states "
                  "none; page: as large as fits; width: the printable width; "
                  "none: its own size, cropped by the page")
      ->capture_default_str();
  cmd->add_option("--width-mm", o->width_mm,
                  "Printed width of a picture in millimetres (overrides "
                  "--fit)");
  cmd->add_option("--width-dots", o->width_dots,
                  "Printed width in dots (overrides --width-mm)");
  cmd->add_option("--figures", *figures,
                  "text: one labelled line per page (dots of each drop size "
                  "and the ink laid, per plane); json: the same as one JSON "
                  "object per line")
      ->check(CLI::IsMember({"text", "json"}))
      ->capture_default_str();
  cmd->add_option("--band", o->band_dots,
                  "Dots per Halftone call (0: the whole row)")
      ->capture_default_str();
  cmd->add_option("-j,--jobs", o->jobs,
                  "Pages printed at once, each page reading, halftoning and "
                  "writing on threads of its own (1: one page at a time, all "
                  "on one thread; default: the cores present)");
  cmd->add_option("--preview-width", o->preview_width,
                  "Largest preview width in pixels")
      ->capture_default_str();

  cmd->callback([o, resolution, mono, list, group, class_name, page, chart, fit,
                 figures, halftone] {
    print::PrintOptions opts = *o;
    opts.colour = !*mono;
    opts.figures_json = *figures == "json";
    try {
      print::ResolveSelectionKeys(opts, *group, *class_name);
      if (*list) {
        print::ListStore(opts.store, std::cout);
        return;
      }
      if (!page->empty()) {
        opts.page = print::ParsePageSize(*page);
        opts.on_page = true;
      }
      opts.fit = print::ParseFit(*fit);
      if (!chart->empty()) {
        // A bare --chart gives "true": the whole chart.
        const print::ChartRequest r =
            print::ParseChartRequest(*chart == "true" ? "all" : *chart);
        opts.chart = true;
        opts.chart_pages = r.pages;
        opts.chart_size = r.size;
      }
      if (!resolution->empty() &&
          !ParseResolution(*resolution, &opts.x_resolution,
                           &opts.y_resolution)) {
        throw print::PrintError("--resolution " + *resolution +
                                " is not XxY dots per inch");
      }
      print::PickDefaultEntry(opts, resolution->empty(),
                              halftone->count() == 0);
    } catch (const print::PrintError& e) {
      std::cerr << "cmht print: " << e.what() << "\n";
      throw CLI::RuntimeError(1);
    }
    opts.progress = isatty(2);
    const int status = print::RunPrint(
        opts, opts.device ? print::DeviceFactory() : print::LibraryFactory(),
        std::cout, std::cerr);
    if (status != 0) throw CLI::RuntimeError(status);
  });
}

}  // namespace cmht
