#include "print/driver_ppd.h"

#include <cups/cups.h>
#include <cups/ppd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <set>

#include "print/print_job.h"

namespace cmht::print {
namespace {

uint64_t Dots(const StoreEntry& e) {
  return uint64_t{e.x_resolution} * e.y_resolution;
}

// A name fit to be a PPD option keyword: letters, digits, '.', '-', '_'.
bool Keyword(const std::string& s) {
  if (s.empty() || s.size() > 40) return false;
  return std::all_of(s.begin(), s.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '.' || c == '-' || c == '_';
  });
}

// Text fit for a PPD string or translation: printable ASCII without quotes.
std::string Text(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    out += c >= 0x20 && c < 0x7F && c != '"' && c != '/' && c != ':'
               ? static_cast<char>(c)
               : '_';
  }
  return out;
}

// A path for a PPD string value: printable ASCII without quotes, or a
// PrintError (a mangled path would name another folder).
std::string PathValue(const std::string& what, const std::string& s) {
  for (unsigned char c : s) {
    if (c < 0x20 || c >= 0x7F || c == '"') {
      throw PrintError(what + " " + s +
                       ": a PPD can only name a path of printable ASCII "
                       "without quotes");
    }
  }
  return s;
}

std::string Res(const StoreEntry& e) {
  return std::to_string(e.x_resolution) + "x" + std::to_string(e.y_resolution) +
         "dpi";
}

// One PickOne option: (keyword, label, PostScript code) choices.
struct Choice {
  std::string keyword, label, code;
};

void PickOne(std::string& ppd, const std::string& key, const std::string& label,
             int order, const std::string& fallback,
             const std::vector<Choice>& choices) {
  ppd += "\n*OpenUI *" + key + "/" + label + ": PickOne\n";
  ppd +=
      "*OrderDependency: " + std::to_string(order) + " AnySetup *" + key + "\n";
  ppd += "*Default" + key + ": " + fallback + "\n";
  for (const Choice& c : choices) {
    ppd +=
        "*" + key + " " + c.keyword + "/" + c.label + ": \"" + c.code + "\"\n";
  }
  ppd += "*CloseUI: *" + key + "\n";
}

// The page sizes offered, in points, with 3 mm margins.
struct Paper {
  const char* key;
  const char* label;
  int w, h;
};
constexpr Paper kPapers[] = {
    {"A4", "A4", 595, 842},           {"Letter", "US Letter", 612, 792},
    {"Legal", "US Legal", 612, 1008}, {"A5", "A5", 420, 595},
    {"A6", "A6", 298, 420},           {"Photo4x6", "4 x 6 in photo", 288, 432},
    {"A3", "A3", 842, 1191}};

}  // namespace

std::vector<QualityPreset> QualityPresets(const StoreDirectory& dir) {
  std::vector<const StoreEntry*> c;
  for (const StoreEntry& e : dir.entries) {
    if (e.reachable && !e.mono && e.group_key == 1 && e.media == 0)
      c.push_back(&e);
  }
  if (c.empty()) return {};
  const StoreEntry* normal = c.front();
  const StoreEntry* draft = normal;
  const StoreEntry* best = normal;
  for (const StoreEntry* e : c) {
    if (Dots(*e) < Dots(*draft)) draft = e;
    if (Dots(*e) > Dots(*best)) best = e;
  }
  const StoreEntry* photo = nullptr;
  for (const StoreEntry* e : c) {
    if (Dots(*e) > Dots(*normal) && Dots(*e) < Dots(*best) &&
        (!photo || Dots(*e) > Dots(*photo))) {
      photo = e;
    }
  }
  std::vector<QualityPreset> out;
  if (draft != normal) out.push_back({"Draft", *draft});
  out.push_back({"Normal", *normal});
  if (photo) out.push_back({"Photo", *photo});
  if (best != normal) out.push_back({"Best", *best});
  return out;
}

std::string MakePpd(const PpdSettings& s) {
  std::string error;
  const StoreDirectory dir = ReadStoreEntries(s.store, &error);
  if (!error.empty()) throw PrintError(error);
  std::vector<StoreEntry> entries;
  for (const StoreEntry& e : dir.entries) {
    if (e.reachable) entries.push_back(e);
  }
  if (entries.empty()) {
    throw PrintError(s.store +
                     ": no entry of the colour directory can be chosen");
  }
  const std::vector<QualityPreset> presets = QualityPresets(dir);
  const StoreEntry& first =
      presets.empty()
          ? entries.front()
          : presets[1 < presets.size() && presets[0].name == "Draft" ? 1 : 0]
                .entry;
  const std::string model =
      Text(dir.heading.empty() ? "resource store" : dir.heading);
  const bool colour = std::any_of(entries.begin(), entries.end(),
                                  [](const StoreEntry& e) { return !e.mono; });
  const bool gray = std::any_of(entries.begin(), entries.end(),
                                [](const StoreEntry& e) { return e.mono; });

  std::string ppd =
      "*PPD-Adobe: \"4.3\"\n"
      "*% Made by cmht resources ppd from the store named by *cmhtStore.\n"
      "*FormatVersion: \"4.3\"\n"
      "*FileVersion: \"1.0\"\n"
      "*LanguageVersion: English\n"
      "*LanguageEncoding: ISOLatin1\n"
      "*PCFileName: \"CMHT.PPD\"\n"
      "*Manufacturer: \"cmht\"\n"
      "*Product: \"(cmht)\"\n"
      "*ModelName: \"cmht " +
      model +
      "\"\n"
      "*ShortNickName: \"cmht " +
      model.substr(0, 26) +
      "\"\n"
      "*NickName: \"cmht " +
      model +
      "\"\n"
      "*PSVersion: \"(3010.000) 0\"\n"
      "*LanguageLevel: \"3\"\n"
      "*ColorDevice: " +
      (colour ? "True" : "False") +
      "\n"
      "*DefaultColorSpace: " +
      (colour ? "RGB" : "Gray") +
      "\n"
      "*FileSystem: False\n"
      "*Throughput: \"1\"\n"
      "*LandscapeOrientation: Plus90\n"
      "*TTRasterizer: Type42\n"
      "*cupsVersion: 2.4\n"
      "*cupsModelNumber: 0\n"
      "*cupsManualCopies: True\n"
      "*cupsFilter2: \"application/vnd.cups-raster application/vnd.cmht-planes "
      "100 rastertocmht\"\n"
      "*cmhtStore: \"" +
      PathValue("store", s.store) + "\"\n";
  if (!s.output_dir.empty()) {
    ppd += "*cmhtOutputDirectory: \"" +
           PathValue("--output-dir", s.output_dir) +
           "\"\n"
           "*% The mode of the page files: readable by the people printing.\n"
           "*cmhtOutputMode: \"0644\"\n";
  }

  // Paper.
  std::vector<Choice> sizes, regions;
  std::string areas = "*DefaultImageableArea: A4\n",
              dims = "*DefaultPaperDimension: A4\n";
  for (const Paper& p : kPapers) {
    const std::string code = "<</PageSize[" + std::to_string(p.w) + " " +
                             std::to_string(p.h) +
                             "]/ImagingBBox null>>setpagedevice";
    sizes.push_back({p.key, p.label, code});
    char buf[160];
    std::snprintf(buf, sizeof buf,
                  "*ImageableArea %s/%s: \"8.5 8.5 %.1f %.1f\"\n", p.key,
                  p.label, p.w - 8.5, p.h - 8.5);
    areas += buf;
    std::snprintf(buf, sizeof buf, "*PaperDimension %s/%s: \"%d %d\"\n", p.key,
                  p.label, p.w, p.h);
    dims += buf;
  }
  PickOne(ppd, "PageSize", "Media Size", 10, "A4", sizes);
  PickOne(ppd, "PageRegion", "Media Size", 10, "A4", sizes);
  ppd += areas + dims;

  // Colour or gray: the raster's colour space, which the filter follows.
  std::vector<Choice> models;
  if (colour) {
    models.push_back({"RGB", "Colour",
                      "<</cupsColorSpace 19/cupsColorOrder 0/cupsBitsPerColor "
                      "8>>setpagedevice"});
  }
  if (gray) {
    models.push_back({"Gray", "Black ink only",
                      "<</cupsColorSpace 18/cupsColorOrder 0/cupsBitsPerColor "
                      "8>>setpagedevice"});
  }
  PickOne(ppd, "ColorModel", "Colour", 10, models.front().keyword, models);

  // Resolution: every resolution an entry has, fewest dots first.
  std::vector<StoreEntry> by_dots = entries;
  std::stable_sort(by_dots.begin(), by_dots.end(),
                   [](const StoreEntry& a, const StoreEntry& b) {
                     return Dots(a) < Dots(b);
                   });
  std::vector<Choice> resolutions;
  std::set<std::string> seen;
  for (const StoreEntry& e : by_dots) {
    if (!seen.insert(Res(e)).second) continue;
    resolutions.push_back({Res(e),
                           std::to_string(e.x_resolution) + " x " +
                               std::to_string(e.y_resolution) + " dpi",
                           "<</HWResolution[" + std::to_string(e.x_resolution) +
                               " " + std::to_string(e.y_resolution) +
                               "]>>setpagedevice"});
  }
  PickOne(ppd, "Resolution", "Resolution (Custom quality)", 20, Res(first),
          resolutions);

  // The entry keys the filter applies; they change nothing in the raster.
  auto keyed = [&](auto key_of, auto label_of) {
    std::vector<Choice> out;
    std::set<std::string> keys;
    for (const StoreEntry& e : entries) {
      const std::string k = key_of(e);
      if (Keyword(k) && keys.insert(k).second)
        out.push_back({k, Text(label_of(e)), ""});
    }
    return out;
  };
  const std::vector<Choice> classes =
      keyed([](const StoreEntry& e) { return e.class_name; },
            [](const StoreEntry& e) { return e.class_name; });
  std::string first_class = first.class_name;
  if (!classes.empty()) {
    PickOne(ppd, "MediaType", "Class (Custom quality)", 30, first_class,
            classes);
  }
  std::vector<StoreEntry> colour_entries;
  for (const StoreEntry& e : entries) {
    if (!e.mono) colour_entries.push_back(e);
  }
  std::vector<Choice> modes;
  {
    std::set<uint32_t> done;
    for (const StoreEntry& e : colour_entries) {
      if (done.insert(e.colour_mode).second) {
        modes.push_back({std::to_string(e.colour_mode), Text(e.mode), ""});
      }
    }
  }
  if (modes.size() > 1) {
    PickOne(ppd, "cmhtColourMode", "Colour mode (Custom quality)", 30,
            std::to_string(first.colour_mode), modes);
  }
  std::vector<Choice> halftones;
  {
    std::set<uint32_t> done;
    for (const StoreEntry& e : entries) {
      if (e.halftone_mode_counts && done.insert(e.halftone_mode).second) {
        halftones.push_back({std::to_string(e.halftone_mode),
                             Text(std::to_string(e.halftone_mode) + ", " +
                                  HalftoneModeText(e.halftone_mode, e.mono)),
                             ""});
      }
    }
  }
  if (halftones.size() > 1) {
    PickOne(ppd, "cmhtHalftoneMode", "Halftone (Custom quality)", 30,
            std::to_string(first.halftone_mode), halftones);
  }
  const std::vector<Choice> groups =
      keyed([](const StoreEntry& e) { return e.group; },
            [](const StoreEntry& e) { return "Colour group " + e.group; });
  if (groups.size() > 1) {
    PickOne(ppd, "cmhtGroup", "Colour group (Custom quality)", 30, first.group,
            groups);
  }
  const std::vector<Choice> media =
      keyed([](const StoreEntry& e) { return std::to_string(e.media); },
            [](const StoreEntry& e) {
              return "Media key " + std::to_string(e.media);
            });
  if (media.size() > 1) {
    PickOne(ppd, "cmhtMedia", "Media key (Custom quality)", 30,
            std::to_string(first.media), media);
  }

  // Quality presets: each sets its entry's resolution (after the
  // Resolution option, so it wins) and names the entry's keys for the
  // filter in *cmhtPreset.
  std::vector<Choice> qualities;
  std::string preset_keys;
  for (const QualityPreset& p : presets) {
    const StoreEntry& e = p.entry;
    qualities.push_back({p.name,
                         p.name + " (" + std::to_string(e.x_resolution) +
                             " x " + std::to_string(e.y_resolution) + " dpi)",
                         "<</HWResolution[" + std::to_string(e.x_resolution) +
                             " " + std::to_string(e.y_resolution) +
                             "]>>setpagedevice"});
    std::string keys = "cmht-class=" + e.class_name +
                       " cmht-colour-mode=" + std::to_string(e.colour_mode) +
                       " cmht-group=" + e.group +
                       " cmht-media=" + std::to_string(e.media);
    if (e.halftone_mode_counts)
      keys += " cmht-halftone-mode=" + std::to_string(e.halftone_mode);
    preset_keys += "*cmhtPreset " + p.name + ": \"" + Text(keys) + "\"\n";
  }
  qualities.push_back(
      {"Custom", "Custom (the options marked Custom quality)", ""});
  PickOne(ppd, "cmhtQuality", "Print Quality", 40,
          presets.empty() ? "Custom" : "Normal", qualities);
  ppd += preset_keys;

  ppd +=
      "\n*DefaultFont: Courier\n"
      "*Font Courier: Standard \"(002.004S)\" Standard ROM\n"
      "*% End of the PPD\n";
  return ppd;
}

// The PPD functions of libcups are marked deprecated in favour of IPP
// Everywhere; a driver that ships a PPD still reads its choices with them.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

std::vector<std::pair<std::string, std::string>> ReadPpdChoices(
    const std::string& path, const std::string& job_options) {
  struct PpdCloser {
    void operator()(ppd_file_t* p) const { ppdClose(p); }
  };
  std::unique_ptr<ppd_file_t, PpdCloser> ppd(ppdOpenFile(path.c_str()));
  if (!ppd) {
    int line = 0;
    const ppd_status_t status = ppdLastError(&line);
    throw PrintError(path + ": not a PPD file (" + ppdErrorString(status) +
                     " on line " + std::to_string(line) + ")");
  }
  ppdMarkDefaults(ppd.get());
  // Only the options the PPD defines are marked: what the job's IPP
  // attributes choose (colour, resolution) the raster carries already,
  // except print-quality, which picks the matching preset.
  cups_option_t* options = nullptr;
  const int count = cupsParseOptions(job_options.c_str(), 0, &options);
  cups_option_t* own = nullptr;
  int owned = 0;
  for (int i = 0; i < count; ++i) {
    if (ppdFindOption(ppd.get(), options[i].name)) {
      owned = cupsAddOption(options[i].name, options[i].value, owned, &own);
    }
  }
  const char* ipp_quality = cupsGetOption("print-quality", count, options);
  if (ipp_quality && !cupsGetOption("cmhtQuality", count, options)) {
    const std::string q = ipp_quality;
    const char* preset = q == "3"   ? "Draft"
                         : q == "4" ? "Normal"
                         : q == "5" ? "Best"
                                    : nullptr;
    ppd_option_t* quality = ppdFindOption(ppd.get(), "cmhtQuality");
    if (preset && quality && ppdFindChoice(quality, preset)) {
      owned = cupsAddOption("cmhtQuality", preset, owned, &own);
    }
  }
  cupsFreeOptions(count, options);
  cupsMarkOptions(ppd.get(), owned, own);
  cupsFreeOptions(owned, own);

  std::vector<std::pair<std::string, std::string>> out;
  auto attr = [&](const char* name, const char* keyword) -> const char* {
    ppd_attr_t* a = ppdFindAttr(ppd.get(), name, keyword);
    return a && a->value ? a->value : nullptr;
  };
  if (const char* v = attr("cmhtStore", nullptr))
    out.emplace_back("cmht-store", v);
  if (const char* v = attr("cmhtOutputDirectory", nullptr))
    out.emplace_back("cmht-output", v);
  if (const char* v = attr("cmhtOutputMode", nullptr))
    out.emplace_back("cmht-output-mode", v);
  ppd_choice_t* quality = ppdFindMarkedChoice(ppd.get(), "cmhtQuality");
  const char* preset = quality && std::string(quality->choice) != "Custom"
                           ? attr("cmhtPreset", quality->choice)
                           : nullptr;
  if (preset) {
    cups_option_t* keys = nullptr;
    const int n = cupsParseOptions(preset, 0, &keys);
    for (int i = 0; i < n; ++i) out.emplace_back(keys[i].name, keys[i].value);
    cupsFreeOptions(n, keys);
    return out;
  }
  const std::pair<const char*, const char*> custom[] = {
      {"MediaType", "cmht-class"},
      {"cmhtColourMode", "cmht-colour-mode"},
      {"cmhtHalftoneMode", "cmht-halftone-mode"},
      {"cmhtGroup", "cmht-group"},
      {"cmhtMedia", "cmht-media"}};
  for (const auto& [option, name] : custom) {
    if (ppd_choice_t* c = ppdFindMarkedChoice(ppd.get(), option)) {
      out.emplace_back(name, c->choice);
    }
  }
  return out;
}

#pragma GCC diagnostic pop

}  // namespace cmht::print
