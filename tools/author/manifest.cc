/*
 * Reads a TOML manifest and builds the store model from it: directories, colour tables, halftone
 * matrices, dot ratios and calibration curves. LoadManifest parses the text, writes the overrides
 * into the parsed tree and passes the sections to one Authoring object in a fixed order, since
 * some sections read what earlier ones stored. Sections add their resources under numbers and note
 * which numbers they refer to. Those references are checked when all sections are in; then the
 * matrices are generated, and last the dot ratios of monochrome engines are designed again from
 * the finished matrices.
 */
#include "author/manifest.h"

#include <toml++/toml.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <future>
#include <optional>
#include <set>
#include <sstream>
#include <thread>
#include <tuple>

#include "author/author_error.h"
#include "author/blue_noise.h"
#include "author/dot_ratio_design.h"
#include "author/icc_table.h"
#include "author/ink_calibration.h"
#include "author/toml_reader.h"
#include "author/tone_design.h"
#include "format/format_limits.h"
#include "store/entry_negotiation.h"

namespace cmht::tools {
namespace {

// Halftone resources are named by 16-bit words read with their sign.
constexpr int64_t kMaxHalftoneNumber = format::kMaxHalftoneNumber;
// The largest number a directory line holds: the decoders read its numbers
// as plain non-negative decimals of 31 bits.
constexpr int64_t kMaxTextNumber = 0x7FFFFFFF;
// The most threshold cells a manifest's matrices may hold in all (sixteen
// of the largest size, a matrix per engine and resolution): generating
// them takes seconds, never minutes.
constexpr uint64_t kMaxManifestMatrixCells = 16 * 256 * 256;

// Spreads n levels over 0..255 in integer arithmetic, rounding to the nearest by adding half the
// divisor. For n = 17 the second level is (255 + 8) / 16 = 16 and the last is exactly 255. It
// divides by n - 1, so n must be 2 or more.
std::vector<uint8_t> EvenGrid(size_t n) {
  std::vector<uint8_t> g(n);
  for (size_t i = 0; i < n; ++i)
    g[i] = static_cast<uint8_t>((255 * i + (n - 1) / 2) / (n - 1));
  return g;
}

// The state shared by the section handlers while one manifest is read. Many members are pointers
// into the parsed tree, so that tree must stay alive and unmoved until the last message can be
// raised. The handlers rely on Fail not returning: Intent, for one, dereferences its parsed value
// right after the check.
struct Authoring {
  explicit Authoring(const TomlReader& reader) : r(reader) {}
  const TomlReader& r;
  StoreModel store;
  std::map<uint32_t, const toml::node*> where;  // number -> defining node
  uint64_t matrixCells = 0;                     // of the matrices so far
  // A matrix to generate: its number, the generator's options, and whether
  // its values are the ranks halved.
  struct PendingMatrix {
    uint32_t number;
    BlueNoiseOptions options;
    bool halved;
  };
  // Filled by Matrix and worked off by GenerateMatrices, once the references have passed their
  // check.
  std::vector<PendingMatrix> pendingMatrices;
  // Opened profiles by path, intent and strictness. The flag beside each keeps whether it fell
  // back to the perceptual table, so that a second colour table using the same profile gets its
  // warning too.
  std::map<std::tuple<std::string, RenderingIntent, bool>,
           std::pair<std::unique_ptr<CmykProfile>, bool>>
      profiles;
  std::filesystem::path profilePath;
  // One stored name per source path, so colour tables that share a profile also share the stored
  // file.
  std::map<std::filesystem::path, std::string>
      profileNames;  // kept in the store as
  RenderingIntent intent = RenderingIntent::kPerceptual;
  const toml::node* intentNode = nullptr;  // the manifest's intent line
  bool strictIntent = false;
  const toml::node* rootProfile = nullptr;

  // Records resource `number`, defined at `node` (its number key).
  // Numbers the calibration chain gives a meaning of their own: the colour
  // directory, every thousand's calibration directory, the channel map and
  // the reference values. Another kind of resource under one of them would
  // be taken for it.
  void AddNumbered(uint32_t number, const toml::node* node,
                   const std::string& key, ResourceModel m) {
    // Directory and Calibration call Add directly, because these numbers are theirs to use. A
    // curve set numbered 2900 is refused here, while 1980 passes: 980 and 990 are reserved as they
    // stand, not in every thousand.
    if (number == 0 || number % 1000 == 900 || number == 980 || number == 990)
      r.Fail(node, key,
             std::to_string(number) +
                 " is reserved (0 and every thousand plus 900 "
                 "for directories, 980 and 990 for the calibration)");
    Add(number, node, key, std::move(m));
  }

  // The single way into store.resources. `where` is written after the duplicate check, so the
  // message can name the line of the first definition, and DesignForEngines uses it later to blame
  // the right resource.
  void Add(uint32_t number, const toml::node* node, const std::string& key,
           ResourceModel m) {
    if (store.resources.count(number))
      r.Fail(node, key,
             "resource " + std::to_string(number) +
                 " is defined twice (also at line " +
                 std::to_string(where[number]->source().begin.line) + ")");
    store.resources.emplace(number, std::move(m));
    where[number] = node;
  }

  // The profile opened for the intent; *fellBack says that it lacks the
  // intent's table and its perceptual table is used (never when strict).
  const CmykProfile& Profile(const std::filesystem::path& path,
                             RenderingIntent ri, bool strict,
                             const toml::node* node, const std::string& key,
                             bool* fellBack) {
    // Strictness is part of the key because it decides whether a missing table is an error or a
    // fallback; one opened profile can't answer for both.
    auto k = std::make_tuple(path.string(), ri, strict);
    auto it = profiles.find(k);
    if (it != profiles.end()) {
      *fellBack = it->second.second;
      return *it->second.first;
    }
    try {
      // The map keeps its nodes in place and the profile sits behind a pointer, so the returned
      // reference stays valid when later calls add other profiles.
      auto& slot = profiles[k];
      slot.first = CmykProfile::Open(path, ri, strict, &slot.second);
      *fellBack = slot.second;
      return *slot.first;
    } catch (const AuthorError& e) {
      // Gives the opening error the manifest position of the key that chose the profile.
      r.Fail(node, key, e.what());
    }
  }

  // The colour resource's own profile, else the manifest's, else the default.
  const toml::node* ProfileNode(const toml::table& t) const {
    return t.get("profile") ? t.get("profile") : rootProfile;
  }
  // Finds the profile file for a colour table. The word "default" and an absent key both give the
  // default profile, so a table can write "default" to escape the manifest's own profile. A
  // relative path is taken from the manifest's folder, not from the working directory.
  std::filesystem::path ProfilePath(const toml::table& t,
                                    const std::string& where_) {
    const toml::node* n = ProfileNode(t);
    if (!n) return DefaultCmykProfile();
    const std::string p = r.Text(
        n, n == rootProfile ? std::string("profile") : where_ + ".profile");
    if (p == "default") return DefaultCmykProfile();
    const std::filesystem::path path(p);
    return path.is_absolute() ? path : r.file().parent_path() / path;
  }

  // Serves the manifest's root as well as the colour tables: the root passes perceptual as the
  // fallback, and a colour table passes the root's result.
  RenderingIntent Intent(const toml::table& t, const std::string& where_,
                         RenderingIntent fallback) {
    const toml::node* n = t.get("intent");
    if (!n) return fallback;
    const auto ri = ParseRenderingIntent(r.Text(n, where_ + ".intent"));
    if (!ri)
      r.Fail(n, where_ + ".intent",
             "must be perceptual, relative, saturation or absolute");
    return *ri;
  }

  // Reads one directory. The name lists come before the entries because every entry's group, class
  // and mode is looked up in them. The resources an entry names are not looked up here but noted
  // in refs, since their sections are read later.
  void Directory(const toml::table& t) {
    const std::string w = "directory";
    r.Keys(t, w,
           {"number", "version", "heading", "groups", "class_base", "classes",
            "modes", "default_mode", "entries"});
    const uint32_t number =
        static_cast<uint32_t>(r.Int(t, w, "number", 0, 0xFFFFFFFE));
    // Accepts 0, 900, 1900, 2900 and so on.
    if (number != 0 && number % 1000 != 900)
      r.Fail(t.get("number"), w + ".number",
             "0 for the colour directory, or a thousand plus 900 for the "
             "calibration directory "
             "of the colour resources in that thousand");
    DirectoryModel d;
    const toml::node* vn = t.get("version");
    d.version = static_cast<uint32_t>(
        r.Int(t, w, "version", format::kDirectoryVersionPlain,
              format::kDirectoryVersionLast, format::kDirectoryVersionPlain));
    // The range check above lets through everything from the plain version to the last; this
    // closes the gap between the plain version and the first of the later ones.
    if (d.version > format::kDirectoryVersionPlain &&
        d.version < format::kDirectoryVersionFirst)
      r.Fail(vn, w + ".version", "must be 200 or 300 to 999");
    d.heading = r.Text(t, w, "heading", "resources");
    // CR and LF would end the heading's line early, NUL and 0x1A the text.
    if (d.heading.size() > 255 || d.heading.find_first_of(std::string_view(
                                      "\r\n\0\x1A", 4)) != std::string::npos)
      r.Fail(t.get("heading"), w + ".heading",
             "must be one line of at most 255 characters, without NUL or 0x1A");
    d.groups = r.Names(t, w, "groups");
    d.classBase =
        static_cast<int32_t>(r.Int(t, w, "class_base", 0, 1000000, 0));
    d.classes = r.Names(t, w, "classes");
    d.modes = r.Names(t, w, "modes");
    if (t.get("default_mode")) d.defaultMode = r.Text(t, w, "default_mode");
    // Checks one name list for its length and for the form of its names. Captures `t` and `w`, so
    // its messages point at the list's own key.
    auto checkNames = [&](const std::vector<std::string>& names, size_t count,
                          size_t length, std::string_view key) {
      const std::string k = w + "." + std::string(key);
      if (names.size() > count)
        r.Fail(t.get(key), k, "at most " + std::to_string(count) + " names");
      for (const auto& n : names) {
        // The explicit length 6 keeps the NUL and the 0x1A after it in the set of refused
        // characters; without it the set would stop at the NUL.
        if (n.empty() || n.size() > length ||
            n.find_first_of(std::string_view(" \t\r\n\0\x1A", 6)) !=
                std::string::npos ||
            n[0] == '/')
          r.Fail(t.get(key), k,
                 "\"" + n + "\": names are 1 to " + std::to_string(length) +
                     " characters, no spaces, not beginning with '/'");
      }
    };
    checkNames(d.groups, format::kMaxGroupNames, format::kMaxGroupNameLength,
               "groups");
    checkNames(d.classes, format::kMaxClassNames, format::kMaxClassNameLength,
               "classes");
    checkNames(d.modes, format::kMaxModeNames, format::kMaxModeNameLength,
               "modes");
    // The default must be in the mode list, and a name beginning with "CA" is refused even when it
    // is there.
    if (d.defaultMode && (NameIndex(d.modes, *d.defaultMode) < 0 ||
                          d.defaultMode->starts_with("CA")))
      r.Fail(t.get("default_mode"), w + ".default_mode",
             "must be one of the modes");
    const std::string ek = w + ".entries";
    // An entry is a plain array of nine values whose meaning lies in their order, so a new column
    // would shift the indices below. The list itself may be empty, but its key must be present.
    for (const toml::node& row : r.Array(r.Need(t, w, "entries"), ek, 0,
                                         format::kMaxDirectoryEntries)) {
      const toml::array& a = r.Array(&row, ek, 9, 9);
      DirectoryEntryModel e;
      e.resource = static_cast<uint32_t>(
          r.Int(a.get(0), ek + " (resource)", 0, kMaxTextNumber));
      // 0 is allowed and stands for an entry without a halftone list.
      e.halftone = static_cast<uint32_t>(
          r.Int(a.get(1), ek + " (halftone)", 0, kMaxHalftoneNumber));
      e.group = r.Text(a.get(2), ek + " (group)");
      e.classKey = r.Text(a.get(3), ek + " (class)");
      e.xResolution = static_cast<uint32_t>(
          r.Int(a.get(4), ek + " (x resolution)", 1, 100000));
      e.yResolution = static_cast<uint32_t>(
          r.Int(a.get(5), ek + " (y resolution)", 1, 100000));
      e.mode = r.Text(a.get(6), ek + " (mode)");
      e.tableKey = static_cast<uint32_t>(
          r.Int(a.get(7), ek + " (table key)", 0, kMaxTextNumber));
      e.halftoneMode = static_cast<uint32_t>(
          r.Int(a.get(8), ek + " (halftone mode)", 0, kMaxTextNumber));
      if (NameIndex(d.groups, e.group) < 0)
        r.Fail(&row, ek + " (group)", "\"" + e.group + "\" is not in groups");
      if (NameIndex(d.classes, e.classKey) < 0)
        r.Fail(&row, ek + " (class)",
               "\"" + e.classKey + "\" is not in classes");
      if (NameIndex(d.modes, e.mode) < 0)
        r.Fail(&row, ek + " (mode)", "\"" + e.mode + "\" is not in modes");
      d.entries.push_back(e);
      // The directory's number decides what its entries may name: colour resources from directory
      // 0, curve sets from any calibration directory. CheckReferences compares this word with the
      // entry in kinds.
      refs.push_back({&row, ek, e.resource, number == 0 ? "colour" : "curves"});
      if (e.halftone != 0)
        refs.push_back({&row, ek, e.halftone, "halftone_list"});
    }
    // Add rather than AddNumbered, which would refuse these very numbers.
    Add(number, t.get("number"), w + ".number", d);
    kinds[number] = "directory";
  }

  // Builds one colour resource. The order of the later steps matters: the table and gray axis are
  // sampled from the profile, then neutrals are rewritten, then each ink is limited, and the total
  // limit comes last, so the limits also act on the rewritten neutrals.
  void Colour(const toml::table& t) {
    const std::string w = "colour";
    r.Keys(t, w,
           {"number",
            "kind",
            "grid",
            "black_grid",
            "output_kind",
            "density",
            "primary_reduction",
            "secondary_reduction",
            "hue_shift",
            "saturation_boost",
            "extra_factors",
            "extra_values",
            "gray",
            "gray_component",
            "selection",
            "profile",
            "intent",
            "strict_intent",
            "ink_limit",
            "ink_reach",
            "ink_knee",
            "neutral"});
    const uint32_t number =
        static_cast<uint32_t>(r.Int(t, w, "number", 1, 0xFFFFFFFE));
    ColourResourceModel c;
    const int64_t kind = r.Int(t, w, "kind", 0, 255, 0);
    if (kind != 0 && kind != 50 && kind != 51 && kind != 128)
      r.Fail(t.get("kind"), w + ".kind", "must be 0, 50, 51 or 128");
    c.tableKind = static_cast<uint8_t>(kind);
    c.grid = EvenGrid(static_cast<size_t>(r.Int(
        t, w, "grid", format::kMinGridLevels, format::kMaxGridLevels, 17)));
    // Kind 128 takes inks as input and so has a second grid, for black. For the other kinds a
    // black grid is refused rather than ignored.
    if (kind == 128)
      c.blackGrid = EvenGrid(
          static_cast<size_t>(r.Int(t, w, "black_grid", format::kMinGridLevels,
                                    format::kMaxGridLevels, 9)));
    else if (t.get("black_grid"))
      r.Fail(t.get("black_grid"), w + ".black_grid", "only for kind 128");
    c.outputKind = static_cast<uint8_t>(r.Int(t, w, "output_kind", 0, 255, 1));
    const auto density =
        r.Ints(t, w, "density", 2, 2, 1, 32767, std::vector<int64_t>{100, 100});
    c.densityLow = static_cast<int16_t>(density[0]);
    c.densityHigh = static_cast<int16_t>(density[1]);
    const auto primary = r.Ints(t, w, "primary_reduction", 3, 3, 0, 255,
                                std::vector<int64_t>{0, 0, 0});
    const auto secondary = r.Ints(t, w, "secondary_reduction", 3, 3, -128, 127,
                                  std::vector<int64_t>{0, 0, 0});
    const auto hue = r.Ints(t, w, "hue_shift", 3, 3, -128, 127,
                            std::vector<int64_t>{0, 0, 0});
    const auto factors = r.Ints(t, w, "extra_factors", 3, 3, -32768, 32767,
                                std::vector<int64_t>{0, 0, 0});
    const auto values = r.Ints(t, w, "extra_values", 4, 4, -32768, 32767,
                               std::vector<int64_t>{0, 0, 0, 0});
    // The ranges given to Ints match the stored types, so these casts lose nothing; a wider field
    // needs both changed.
    for (int i = 0; i < 3; ++i) {
      c.primaryReduction[i] = static_cast<uint8_t>(primary[i]);
      c.secondaryReduction[i] = static_cast<int8_t>(secondary[i]);
      c.hueShift[i] = static_cast<int8_t>(hue[i]);
      c.extraFactors[i] = static_cast<int16_t>(factors[i]);
    }
    for (int i = 0; i < 4; ++i)
      c.extraValues[i] = static_cast<int16_t>(values[i]);
    c.saturationBoost =
        static_cast<int8_t>(r.Int(t, w, "saturation_boost", -128, 127, 0));

    const std::filesystem::path path = ProfilePath(t, w);
    const RenderingIntent ri = Intent(t, w, intent);
    const bool strict = r.Bool(t, w, "strict_intent", strictIntent);
    bool fellBack = false;
    // When the profile can't be opened, the blame goes to the table's own profile key, else to the
    // manifest's, else to the table itself, for which the default was taken.
    const CmykProfile& profile =
        Profile(path, ri, strict, ProfileNode(t) ? ProfileNode(t) : &t,
                ProfileNode(t) == rootProfile && rootProfile ? "profile"
                                                             : w + ".profile",
                &fellBack);
    if (fellBack) {
      // The warning points at the line that asked for the intent: the table's, else the
      // manifest's, else the resource's number when the intent was never written down.
      const toml::node* at = t.get("intent") ? t.get("intent")
                             : intentNode    ? intentNode
                                             : t.get("number");
      const std::string key = t.get("intent") ? w + ".intent"
                              : intentNode    ? "intent"
                                              : w + ".number";
      store.warnings.push_back(r.Where(at, key) + ": colour table " +
                               std::to_string(number) + ": " + path.string() +
                               " has no " + RenderingIntentName(ri) +
                               " table; its perceptual table is used "
                               "(strict_intent = true refuses instead)");
    }
    // emplace leaves an existing entry alone, so a path seen before keeps its first name and the
    // one built here is dropped. Two different paths get profile-1.icc and profile-2.icc.
    auto kept = profileNames.emplace(
        path, "profile-" + std::to_string(profileNames.size() + 1) + ".icc");
    store.printer.profiles[number] = kept.first->second;
    store.profileFiles[kept.first->second] = path;
    const size_t n = c.grid.size();
    c.table = kind == 128 ? SampleInkTable(profile, c.grid, c.blackGrid)
                          : SampleSrgbTable(profile, c.grid);

    // The gray diagonal: the profile's inks, or black ink alone ("black",
    // which the monochrome tone tables need: ink at every node but white).
    const std::string gray = r.Text(t, w, "gray", "profile");
    if (gray != "profile" && gray != "black")
      r.Fail(t.get("gray"), w + ".gray", "must be \"profile\" or \"black\"");
    c.grayValues.resize(n);
    c.grayAxisOutputs.resize(n * 4);
    // The grid's gray levels as RGB triples, converted in one call into four ink values per level.
    std::vector<uint8_t> rgb;
    for (size_t i = 0; i < n; ++i)
      rgb.insert(rgb.end(), {c.grid[i], c.grid[i], c.grid[i]});
    profile.FromSrgb(rgb, c.grayAxisOutputs);
    for (size_t i = 0; i < n; ++i) {
      // Level 255 is white and becomes ink 0; level 0 becomes ink 255.
      c.grayValues[i] = static_cast<uint8_t>(255 - c.grid[i]);
      if (gray == "black") {
        const uint8_t k = c.grayValues[i];
        c.grayAxisOutputs[4 * i + 0] = c.grayAxisOutputs[4 * i + 1] =
            c.grayAxisOutputs[4 * i + 2] = 0;
        c.grayAxisOutputs[4 * i + 3] = k;
        if (kind != 128) {
          // The node (i, i, i) of an n x n x n table lies at i * (n * n + n + 1), with four bytes
          // per node. For n = 17 the step is 307, and i = 16 gives 4912, the last of 4913 nodes.
          // Kind 128 is left out because its grid is over inks and has no such diagonal.
          uint8_t* point = &c.table[4 * i * (n * n + n + 1)];
          point[0] = point[1] = point[2] = 0;
          point[3] = k;
        }
      }
    }
    // Where neutrals print, for the colour tables: the gray axis of the
    // table and its gray-axis outputs.
    if (const toml::node* nn = t.get("neutral")) {
      const std::string nk = w + ".neutral";
      if (kind == 128) r.Fail(nn, nk, "not for kind 128 (its inputs are inks)");
      if (gray == "black")
        r.Fail(nn, nk,
               "gray = \"black\" already puts the gray axis on black alone");
      // The word "profile" leaves the policy as constructed. An integer is the gray level where
      // the blend begins, and "black" puts the whole axis on black.
      NeutralPolicy policy;
      if (nn->is_integer()) {
        policy.kind = NeutralPolicy::kBlend;
        policy.blendFrom = static_cast<int>(r.Int(nn, nk, 1, 255));
      } else {
        const std::string v = r.Text(nn, nk);
        if (v == "black")
          policy.kind = NeutralPolicy::kBlack;
        else if (v != "profile")
          r.Fail(nn, nk,
                 "must be \"profile\", \"black\" or a gray level (1..255) from "
                 "which darker grays blend "
                 "toward black alone");
      }
      // The inks are worked out once and copied into the table's diagonal, so that the axis
      // outputs and the table agree on every gray.
      for (size_t i = 0; i < n; ++i) {
        NeutralInks(profile, policy, c.grid[i], &c.grayAxisOutputs[4 * i]);
        std::copy_n(&c.grayAxisOutputs[4 * i], 4,
                    &c.table[4 * i * (n * n + n + 1)]);
      }
    }
    // The most of any one ink the entry's engine lays, in percent of one
    // colorant: a table that asks for no more is printed as it asks. Before
    // the total limit, so that black held back leaves its room to the others.
    if (t.get("ink_knee") && !t.get("ink_reach"))
      r.Fail(t.get("ink_knee"), w + ".ink_knee", "needs ink_reach");
    // Percent becomes a byte amount: 80 gives 204. The same reach and knee go to the table, the
    // axis outputs and the gray values; limiting just one of them would let grays and colours
    // disagree.
    if (t.get("ink_reach")) {
      const int reach = static_cast<int>(
          std::lround(r.Real(t, w, "ink_reach", 10, 100, 100) * 255 / 100));
      const double knee = r.Real(t, w, "ink_knee", 0.25, 0.95, 0.75);
      LimitEachInk(c.table, reach, knee);
      LimitEachInk(c.grayAxisOutputs, reach, knee);
      LimitInkAmounts(c.grayValues, reach, knee);
    }
    // The total ink limit, in percent of one colorant.
    if (t.get("ink_limit")) {
      // The sum of four inks can reach 1020, which is 400 percent; a limit of 300 percent gives
      // 765.
      const int limit = static_cast<int>(
          std::lround(r.Real(t, w, "ink_limit", 100, 400, 400) * 255 / 100));
      LimitTotalInk(c.table, limit);
      LimitTotalInk(c.grayAxisOutputs, limit);
    }
    // Kind 51: the gray component curve scales ink by a percentage.
    const double component = r.Real(t, w, "gray_component", 0, 200, 100);
    // The key is refused for other kinds, but their curve is still filled below; with the default
    // of 100 percent it is the identity.
    if (kind != 51 && t.get("gray_component"))
      r.Fail(t.get("gray_component"), w + ".gray_component",
             "only for kind 51");
    // At 200 percent v = 100 becomes 200, while v = 200 would become 400 and is held at 255.
    for (int v = 0; v < 256; ++v)
      c.grayComponentCurve[v] = static_cast<uint8_t>(
          std::min(255L, std::lround(v * component / 100)));

    // A selection names the dot ratios the colour resource prints with. It is optional;
    // DesignForEngines skips entries whose colour resource has none.
    if (const toml::node* sn = t.get("selection")) {
      const std::string sk = w + ".selection";
      if (!sn->is_table())
        r.Fail(sn, sk,
               "must be a table such as { type = 1, dot_ratios = 500 }");
      const toml::table& s = *sn->as_table();
      SelectionModel sel;
      // The range lets 2 through, so that the last branch below can refuse it with a message
      // naming the two accepted types.
      sel.type = static_cast<uint16_t>(r.Int(s, sk, "type", 1, 3));
      // Type 1 uses one dot-ratio resource for colour and monochrome alike; type 3 names one for
      // each. The accepted keys differ too, so Keys is called per branch, once the type is known.
      if (sel.type == 1) {
        r.Keys(s, sk, {"type", "dot_ratios"});
        sel.dotRatios = static_cast<uint16_t>(
            r.Int(s, sk, "dot_ratios", 1, kMaxHalftoneNumber));
        refs.push_back({sn, sk + ".dot_ratios", sel.dotRatios, "dot_ratios"});
      } else if (sel.type == 3) {
        r.Keys(s, sk, {"type", "colour", "colour_curve", "mono", "mono_curve"});
        sel.colourDotRatios =
            static_cast<int16_t>(r.Int(s, sk, "colour", 1, kMaxHalftoneNumber));
        // The curve numbers are stored as given and not added to refs, unlike the dot ratios
        // beside them.
        sel.colourCurve = static_cast<int16_t>(
            r.Int(s, sk, "colour_curve", -32768, 32767, 0));
        sel.monoDotRatios =
            static_cast<int16_t>(r.Int(s, sk, "mono", 1, kMaxHalftoneNumber));
        sel.monoCurve =
            static_cast<int16_t>(r.Int(s, sk, "mono_curve", -32768, 32767, 0));
        refs.push_back({sn, sk + ".colour",
                        static_cast<uint32_t>(sel.colourDotRatios),
                        "dot_ratios"});
        refs.push_back({sn, sk + ".mono",
                        static_cast<uint32_t>(sel.monoDotRatios),
                        "dot_ratios"});
      } else {
        r.Fail(s.get("type"), sk + ".type", "must be 1 or 3");
      }
      c.selection = sel;
    }
    AddNumbered(number, t.get("number"), w + ".number", c);
    kinds[number] = "colour";
  }

  // Reads a list that ties a halftone number to its grid and up to four matrices, one per
  // resolution class. DesignForEngines later picks a matrix from it by the class of the entry's
  // resolution.
  void HalftoneList(const toml::table& t) {
    const std::string w = "halftone_list";
    r.Keys(t, w, {"number", "grid", "matrices"});
    const uint32_t number =
        static_cast<uint32_t>(r.Int(t, w, "number", 1, kMaxHalftoneNumber));
    ResourceListModel l;
    if (t.get("grid")) {
      l.grid =
          static_cast<uint16_t>(r.Int(t, w, "grid", 1, kMaxHalftoneNumber));
      refs.push_back({t.get("grid"), w + ".grid", l.grid, "grid"});
    }
    const auto m = r.Ints(t, w, "matrices", 1, 4, 0, kMaxHalftoneNumber);
    bool ended = false;
    // Zeros may stand only at the end: 5, 7, 0, 0 is accepted, while 5, 0, 7 is refused at the
    // third value.
    for (size_t k = 0; k < m.size(); ++k) {
      if (m[k] == 0) {
        ended = true;
        continue;
      }
      if (ended)
        r.Fail(t.get("matrices"), w + ".matrices",
               "a class after an absent one (0) cannot be reached: the list "
               "ends at the first absent class");
      // Places that are 0 or left out are not written and keep the model's initial value.
      l.matrices[k] = static_cast<uint16_t>(m[k]);
      refs.push_back(
          {t.get("matrices"), w + ".matrices", l.matrices[k], "matrix"});
    }
    AddNumbered(number, t.get("number"), w + ".number", l);
    kinds[number] = "halftone_list";
  }

  // Reads a resource of exactly 32 positions from 0 to 255, either spelled out or spaced evenly.
  void Grid(const toml::table& t) {
    const std::string w = "grid";
    r.Keys(t, w, {"number", "positions"});
    const uint32_t number =
        static_cast<uint32_t>(r.Int(t, w, "number", 1, kMaxHalftoneNumber));
    GridModel g;
    const toml::node* p = t.get("positions");
    // Without the key, or with "even", the positions are 0, 8, 16, 25 and so on up to 255. Any
    // other string falls to the branch below, which asks for integers.
    if (!p || (p->is_string() && *p->value<std::string>() == "even")) {
      const std::vector<uint8_t> even = EvenGrid(32);
      std::copy(even.begin(), even.end(), g.positions.begin());
    } else {
      const auto v = r.Ints(t, w, "positions", 32, 32, 0, 255);
      for (size_t i = 0; i < 32; ++i) {
        // Checks the first value, the rise and the last value in one pass, so a list such as 0, 5,
        // 5 fails at its third value.
        if ((i == 0 && v[0] != 0) || (i > 0 && v[i] <= v[i - 1]) ||
            (i == 31 && v[31] != 255))
          r.Fail(p, w + ".positions", "must rise strictly from 0 to 255");
        g.positions[i] = static_cast<uint8_t>(v[i]);
      }
    }
    AddNumbered(number, t.get("number"), w + ".number", g);
    kinds[number] = "grid";
  }

  // Checks a matrix's options and registers it with its size but no values. The values come from
  // GenerateMatrices, so nothing that runs before it may read them.
  void Matrix(const toml::table& t) {
    const std::string w = "matrix";
    r.Keys(t, w,
           {"number", "size", "sigma", "seed", "resolution", "halved",
            "modulation", "even", "refine", "near_sigma", "near_weight"});
    const uint32_t number =
        static_cast<uint32_t>(r.Int(t, w, "number", 1, kMaxHalftoneNumber));
    const auto size = r.Ints(t, w, "size", 2, 2, 1, format::kMaxMatrixSide);
    BlueNoiseOptions o;
    o.width = static_cast<uint32_t>(size[0]);
    o.height = static_cast<uint32_t>(size[1]);
    o.sigma = r.Real(t, w, "sigma", 0.5, 8, 1.5);
    o.seed = static_cast<uint32_t>(r.Int(t, w, "seed", 0, 0xFFFFFFFF, 1));
    if (!ModulationFromName(r.Text(t, w, "modulation", "rank"), &o.modulation))
      r.Fail(t.get("modulation"), w + ".modulation",
             "must be \"rank\", \"half\", \"checker\" or \"none\"");
    o.even = r.Bool(t, w, "even", false);
    // The resolution the matrix screens at: its dots are spread evenly on
    // paper, where cells are x / y dpi times as tall as they are wide.
    const auto dpi = r.Ints(t, w, "resolution", 2, 2, 1, 100000,
                            std::vector<int64_t>{720, 720});
    // For 1440 x 720 dpi this is 2: a cell is twice as tall as it is wide.
    o.aspect = static_cast<double>(dpi[0]) / static_cast<double>(dpi[1]);
    o.refine = static_cast<uint32_t>(r.Int(t, w, "refine", 0, 64, 0));
    o.nearSigma = r.Real(t, w, "near_sigma", 0, 8, 0);
    o.nearWeight = r.Real(t, w, "near_weight", 0, 4, 0.3);
    // 0 switches the near term off; otherwise its width must lie between 0.5 and the main sigma, a
    // bound the plain range check can't express because it depends on another key.
    if (o.nearSigma != 0 && (o.nearSigma < 0.5 || o.nearSigma > o.sigma))
      r.Fail(t.get("near_sigma"), w + ".near_sigma",
             "must be 0 (none) or 0.5 up to sigma");
    o.eyeWidth =
        EyeWidthCells(static_cast<double>(dpi[0]), static_cast<double>(dpi[1]));
    if (o.aspect < 0.125 || o.aspect > 8)
      r.Fail(t.get("resolution"), w + ".resolution",
             "x and y dpi may differ by a factor of 8 at most");
    if (const std::string why = CheckBlueNoiseOptions(o); !why.empty())
      r.Fail(t.get("size"), w + ".size", why);
    // Widening one factor first makes the product a size_t before it is compared.
    if (size_t{o.width} * o.height > format::kMaxMatrixCells)
      r.Fail(t.get("size"), w + ".size", "at most 65,535 cells (256 x 254)");
    if (o.height == 255)
      r.Fail(t.get("size"), w + ".size",
             "a height of 255 cannot be stored (the byte 255 stands for 256)");
    // A running sum over all matrix sections, so the message falls on the matrix that goes past
    // the limit. A 256 x 254 matrix holds 65,024 cells, and sixteen of them still fit in the
    // 1,048,576 allowed.
    matrixCells += uint64_t{o.width} * o.height;
    if (matrixCells > kMaxManifestMatrixCells)
      r.Fail(t.get("size"), w + ".size",
             "the manifest's matrices hold " + std::to_string(matrixCells) +
                 " cells, more than " +
                 std::to_string(kMaxManifestMatrixCells) + " in all");
    // At 2880 dpi across the engines scale a level's shares to half the
    // cells, so a level reaches the cells whose value lies below half the
    // cell count: with every rank halved, that half spans the whole matrix
    // and full ink puts a screened drop in every cell. Two cells share each
    // value, and the ranks' order still spreads the dots evenly.
    const bool halved = r.Bool(t, w, "halved", false);
    if (halved && o.even)
      r.Fail(t.get("even"), w + ".even",
             "an even matrix cannot also be halved (its cells would share "
             "values four by four)");
    MatrixModel m;
    m.width = o.width;
    m.height = o.height;
    // Registering the resource now lets duplicate and reserved numbers fail at once, before any
    // matrix is generated.
    AddNumbered(number, t.get("number"), w + ".number", m);
    kinds[number] = "matrix";
    pendingMatrices.push_back({number, o, halved});
    // The options are kept in the store next to the resource, and halved matrices are noted too,
    // because the values alone don't tell how they were made.
    store.matrixOptions[number] = o;
    if (halved) store.halvedMatrices.insert(number);
  }

  // The matrices, generated once the whole manifest has been read and
  // checked (a refused manifest costs no generating), several at once.
  void GenerateMatrices() {
    // Futures are appended in the order of pendingMatrices, so made[i] belongs to
    // pendingMatrices[i] over all batches.
    std::vector<std::future<std::vector<uint16_t>>> made;
    // hardware_concurrency may return 0 when the count is unknown; the outer max then leaves one
    // lane.
    const size_t lanes =
        std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
    // Works in batches, each finished before the next begins, so no more than `lanes` generators
    // run at once. With 10 matrices and 8 lanes the batches hold 8 and 2.
    for (size_t first = 0; first < pendingMatrices.size(); first += lanes) {
      const size_t last = std::min(pendingMatrices.size(), first + lanes);
      // launch::async forces a thread per matrix; the default policy could put the work off until
      // get() and run it one after another.
      for (size_t i = first; i < last; ++i)
        made.push_back(std::async(std::launch::async, GenerateBlueNoise,
                                  pendingMatrices[i].options));
      for (size_t i = first; i < last; ++i) {
        // Waits for this matrix, and rethrows here whatever its generator threw.
        std::vector<uint16_t> values = made[i].get();
        // Integer halving pairs the values: 0 and 1 become 0, 2 and 3 become 1.
        if (pendingMatrices[i].halved)
          for (uint16_t& v : values) v = static_cast<uint16_t>(v / 2);
        // Runs after the halving, so the range it is given must be halved as well: 65,024 cells
        // give 32,512 for a halved matrix.
        if (pendingMatrices[i].options.modulation ==
            BlueNoiseOptions::Modulation::kNone) {
          const auto cells = static_cast<uint32_t>(values.size());
          FlattenModulation(&values,
                            pendingMatrices[i].halved ? cells / 2 : cells);
        }
        // The number is sure to hold a matrix, because Add refuses a second resource under the
        // same number.
        std::get<MatrixModel>(store.resources[pendingMatrices[i].number])
            .values = std::move(values);
      }
    }
  }

  // Reads a dot-ratio resource and designs its table from a drop description. For resources that
  // monochrome entries reach, this first design is replaced in DesignForEngines; the checks made
  // here apply either way.
  void DotRatios(const toml::table& t) {
    const std::string w = "dot_ratios";
    // Tested before Keys, so that this key gets a message saying where the volumes belong instead
    // of a plain refusal.
    if (t.get("volumes"))
      r.Fail(t.get("volumes"), w + ".volumes",
             "drop volumes belong to the printer: [drops] ink = [small, "
             "middle, large]");
    r.Keys(t, w,
           {"number", "form", "version", "level_pairs", "small_peak",
            "middle_peak", "path", "half_screen", "rounding", "tone"});
    const uint32_t number =
        static_cast<uint32_t>(r.Int(t, w, "number", 1, kMaxHalftoneNumber));
    DotRatioModel m;
    const std::string form = r.Text(t, w, "form", "headed");
    if (form != "headed" && form != "bare")
      r.Fail(t.get("form"), w + ".form", "must be \"headed\" or \"bare\"");
    m.headed = form == "headed";
    m.version = static_cast<uint32_t>(r.Int(t, w, "version", 0, 2, 2));
    // version has a default, so the key itself is tested: a bare table must not spell one out,
    // even the default 2.
    if (!m.headed && t.get("version"))
      r.Fail(t.get("version"), w + ".version", "a bare table has no version");
    m.levelPairs = r.Bool(t, w, "level_pairs", false);
    if (m.levelPairs && (!m.headed || m.version != 2))
      r.Fail(t.get("level_pairs"), w + ".level_pairs",
             "level pairs need a headed table of version 2");
    DropDescription d;
    // Taken from the [drops] section, so LoadManifest must call Drops before any DotRatios;
    // otherwise a manifest's own volumes would be missed.
    d.volumes = store.printer.drops.ink;
    // The description's initial peaks serve as defaults, so an absent key leaves them unchanged.
    d.smallPeak = r.Real(t, w, "small_peak", 0, 1, d.smallPeak);
    d.middlePeak = r.Real(t, w, "middle_peak", 0, 1, d.middlePeak);
    // A path spells out the states one by one and the two peaks describe them in brief, so giving
    // both would be ambiguous and is refused.
    if (const toml::node* pn = t.get("path")) {
      const std::string pk = w + ".path";
      if (t.get("small_peak") || t.get("middle_peak"))
        r.Fail(pn, pk, "give either a path or small_peak and middle_peak");
      // Takes 1 to 16 states of three shares, in the order the manifest lists them.
      for (const toml::node& state : r.Array(pn, pk, 1, 16)) {
        const toml::array& a = r.Array(
            &state, pk + " (states are [small, middle, large] shares)", 3, 3);
        std::array<double, 3> shares{};
        for (size_t i = 0; i < 3; ++i) {
          if (!a.get(i)->is_number())
            r.Fail(a.get(i), pk, "shares must be numbers from 0 to 1");
          shares[i] = a.get(i)->value<double>().value_or(-1);
        }
        d.path.push_back(shares);
      }
    }
    d.halfScreen = r.Bool(t, w, "half_screen", false);
    const std::string tone = r.Text(t, w, "tone", "path");
    if (tone != "path" && tone != "ink")
      r.Fail(t.get("tone"), w + ".tone",
             "must be \"path\" (level 255 lays the path's last state) or "
             "\"ink\" (level k lays k / 255 of a large drop per cell)");
    d.levelIsInk = tone == "ink";
    d.rounding = r.Real(t, w, "rounding", 0, 1.0 / 3, d.rounding);
    if (d.halfScreen && m.levelPairs)
      r.Fail(t.get("half_screen"), w + ".half_screen",
             "is for the colour engines, which use no level pairs");
    if (const std::string why = CheckDropDescription(d); !why.empty())
      r.Fail(&t, w, why);
    const DotRatioTable table = DesignDotRatios(d);
    m.triples = table.triples;
    m.pairA = table.pairA;
    m.pairB = table.pairB;
    AddNumbered(number, t.get("number"), w + ".number", m);
    kinds[number] = "dot_ratios";
    // Kept twice: `shapes` for the second design in DesignForEngines, and the copy in the store,
    // which goes out with the result.
    shapes[number] = d;
    store.dotRatioShapes[number] = d;
  }

  // Which monochrome engine, at which resolution and on which matrix, each
  // dot-ratio resource serves; a resource serves one of them (or colour).
  struct Served {
    MonoEngine engine = MonoEngine::kNone;
    // `entry` is the colour resource that led here. It serves the messages alone and takes no part
    // in comparing two uses.
    uint32_t x = 0, y = 0, matrix = 0, entry = 0;
  };

  // Redesigns every dot-ratio resource that monochrome entries reach for
  // the engine they reach, its resolution and its threshold matrix.
  void DesignForEngines() {
    // The lookups below use at() and get without testing, which holds because CheckReferences has
    // already proved that every number exists and is of the right kind.
    const auto dit = store.resources.find(0);
    if (dit == store.resources.end()) return;
    const auto& dir = std::get<DirectoryModel>(dit->second);
    // The index of the directory's monochrome mode, against which each entry's mode index is
    // compared.
    const int monoMode = MonochromeMode(dir);
    std::map<uint32_t, Served> served;
    std::map<uint32_t, uint32_t>
        colourUse;  // dot ratios -> a colour entry's resource
    // First collects who uses which dot ratios and designs nothing yet, because a colour entry
    // that shares them may come after the monochrome one.
    for (const DirectoryEntryModel& e : dir.entries) {
      const auto* colour =
          std::get_if<ColourResourceModel>(&store.resources.at(e.resource));
      if (!colour || !colour->selection || e.halftone == 0) continue;
      const SelectionModel& sel = *colour->selection;
      const bool mono = NameIndex(dir.modes, e.mode) == monoMode;
      // Type 1 has one number for both uses; for type 3 the entry's mode decides which of its two
      // numbers counts.
      const uint32_t number =
          static_cast<uint32_t>(sel.type == 1 ? sel.dotRatios
                                : mono        ? sel.monoDotRatios
                                              : sel.colourDotRatios);
      if (!mono) {
        // emplace keeps the first colour resource found for a number, which is enough for the
        // message.
        colourUse.emplace(number, e.resource);
        continue;
      }
      const auto* list =
          std::get_if<ResourceListModel>(&store.resources.at(e.halftone));
      const auto* dots =
          std::get_if<DotRatioModel>(&store.resources.at(number));
      if (!list || !dots) continue;
      // Resolution classes count from 1 and the array from 0.
      const uint16_t matrix =
          list->matrices[ResolutionClass(e.xResolution, e.yResolution) - 1];
      // 0xFFFF marks a class without a matrix, so there is nothing to design for.
      if (matrix == 0xFFFF) continue;
      Served s{MonoEngineFor(e.halftoneMode, e.xResolution, e.yResolution,
                             dots->levelPairs),
               e.xResolution, e.yResolution, matrix, e.resource};
      if (s.engine == MonoEngine::kNone) continue;
      // When the number is already there, emplace changes nothing and returns the earlier use,
      // which is then compared with this one.
      auto [it, fresh] = served.emplace(number, s);
      const Served& o = it->second;
      // Several entries may share dot ratios if engine, x resolution and matrix agree. The y
      // resolution is not compared, since the design below takes the x resolution alone.
      if (!fresh &&
          (o.engine != s.engine || o.x != s.x || o.matrix != s.matrix)) {
        r.Fail(where.at(number), "dot_ratios.number",
               "dot ratios " + std::to_string(number) + " serve " +
                   Describe(o) + " and " + Describe(s) +
                   ": each engine, resolution and matrix needs dot ratios of "
                   "its own");
      }
    }
    for (const auto& [number, s] : served) {
      // Refused because the new design would overwrite the table that the colour entry prints
      // with.
      if (const auto c = colourUse.find(number); c != colourUse.end())
        r.Fail(where.at(number), "dot_ratios.number",
               "dot ratios " + std::to_string(number) + " serve " +
                   Describe(s) + " and colour resource " +
                   std::to_string(c->second) +
                   ": monochrome engines need dot ratios of their own");
      MonoDesign d;
      d.engine = s.engine;
      d.xResolution = s.x;
      d.drops = store.printer.drops;
      // Copies the finished thresholds, which is why GenerateMatrices has to run first; before it,
      // the values are still empty.
      d.matrix = std::get<MatrixModel>(store.resources.at(s.matrix)).values;
      // The two peaks and the rounding carry over from the resource's own description; volumes
      // come from the printer's drops instead.
      d.smallPeak = shapes[number].smallPeak;
      d.middlePeak = shapes[number].middlePeak;
      d.rounding = shapes[number].rounding;
      if (const std::string why = CheckMonoDesign(d); !why.empty())
        r.Fail(where.at(number), "dot_ratios", why);
      const DotRatioTable table = DesignMonoDotRatios(d);
      // Replaces the triples and pairs in place. The form, version and level-pair flag set by
      // DotRatios stay as they were.
      auto& m = std::get<DotRatioModel>(store.resources.at(number));
      m.triples = table.triples;
      m.pairA = table.pairA;
      m.pairB = table.pairB;
    }
  }

  // Words for one use of a resource in the messages above, such as the engine, its dpi, the matrix
  // and the colour resource that led to it.
  static std::string Describe(const Served& s) {
    return std::string(MonoEngineName(s.engine)) + " at " +
           std::to_string(s.x) + " x " + std::to_string(s.y) +
           " dpi on matrix " + std::to_string(s.matrix) + " (colour resource " +
           std::to_string(s.entry) + ")";
  }

  // [drops]: each drop size's ink relative to the large drop, and the share
  // of a cell each covers (the ink when not given).
  void Drops(const toml::table& t) {
    const std::string w = "drops";
    r.Keys(t, w, {"ink", "cover"});
    // A reference into the store: the values read here are the ones DotRatios and DesignForEngines
    // use later.
    DropModel& d = store.printer.drops;
    // Reads three numbers under a key that must be present. That suits "cover" as well, because it
    // is called for that key only after a test that it exists.
    auto triple = [&](std::string_view key, std::array<double, 3>* out) {
      const std::string k = w + "." + std::string(key);
      const toml::array& a = r.Array(r.Need(t, w, key), k, 3, 3);
      for (size_t i = 0; i < 3; ++i) {
        if (!a.get(i)->is_number())
          r.Fail(a.get(i), k, "must be three numbers: small, middle, large");
        (*out)[i] = a.get(i)->value<double>().value_or(0);
      }
    };
    triple("ink", &d.ink);
    // Set before the optional key is read, so that without "cover" each drop covers as much as its
    // ink.
    d.cover = d.ink;
    if (t.get("cover")) triple("cover", &d.cover);
    if (const std::string why = CheckDropModel(d); !why.empty())
      r.Fail(&t, w, why);
  }

  // [virtual_printer]: the printer `cmht measure` reads charts through.
  void VirtualPrinterTable(const toml::table& t) {
    const std::string w = "virtual_printer";
    r.Keys(t, w,
           {"paper", "cyan", "magenta", "yellow", "black", "overprints",
            "dot_gain", "yule_nielsen", "noise", "seed"});
    // Starts from the model's own defaults; keys left out of the table leave them as they are,
    // apart from the seed, whose default of 1 is given below.
    VirtualPrinter v;
    auto lab = [&](const toml::node* n, const std::string& k) {
      const toml::array& a = r.Array(n, k, 3, 3);
      VirtualPrinter::Lab c{};
      for (size_t i = 0; i < 3; ++i) {
        if (!a.get(i)->is_number())
          r.Fail(a.get(i), k, "must be three numbers: L*, a*, b* (D50)");
        c[i] = a.get(i)->value<double>().value_or(0);
      }
      return c;
    };
    if (t.get("paper")) v.paper = lab(t.get("paper"), w + ".paper");
    // The order fixes the index of each solid, so it must stay cyan, magenta, yellow, black.
    static const char* const kInks[4] = {"cyan", "magenta", "yellow", "black"};
    for (int i = 0; i < 4; ++i) {
      if (const toml::node* n = t.get(kInks[i]))
        v.solids[i] = lab(n, w + "." + kInks[i]);
    }
    if (const toml::node* o = t.get("overprints")) {
      if (!o->is_table())
        r.Fail(o, w + ".overprints",
               "must be a table such as { \"cyan+magenta\" = [L, a, b] }");
      for (const auto& [key, value] : *o->as_table()) {
        const std::string k = w + ".overprints." + std::string(key.str());
        // The name becomes a bit set with one bit per ink. set & (set - 1) clears the lowest bit,
        // so it is 0 for a single ink: 2 & 1 = 0 is refused, while two inks such as 3 & 2 = 2
        // pass. A negative result means the name wasn't understood.
        const int set = InkSetOfName(std::string(key.str()));
        if (set < 0 || (set & (set - 1)) == 0)
          r.Fail(&value, k,
                 "must name two or more inks joined by +, such as "
                 "cyan+magenta");
        v.overprints[set] = lab(&value, k);
      }
    }
    if (t.get("dot_gain")) {
      const std::string k = w + ".dot_gain";
      const toml::array& a = r.Array(t.get("dot_gain"), k, 4, 4);
      for (size_t i = 0; i < 4; ++i) {
        if (!a.get(i)->is_number())
          r.Fail(a.get(i), k, "must be four numbers: C, M, Y, K");
        v.dotGain[i] = a.get(i)->value<double>().value_or(0);
      }
    }
    v.yuleNielsen = r.Real(t, w, "yule_nielsen", 1, 10, v.yuleNielsen);
    v.noise = r.Real(t, w, "noise", 0, 10, v.noise);
    // TOML integers are signed 64-bit, so the seed stops at INT64_MAX though the field is
    // unsigned.
    v.seed = static_cast<uint64_t>(r.Int(t, w, "seed", 0, INT64_MAX, 1));
    if (const std::string why = CheckVirtualPrinter(v); !why.empty())
      r.Fail(&t, w, why);
    store.printer.virtualPrinter = v;
  }

  // Stores the channel map as resource 980 and the reference values as 990. It must run after all
  // Curves calls, because whether a reference is needed depends on whether any curves carry a
  // calibration.
  void Calibration(const toml::table& t) {
    const std::string w = "calibration";
    r.Keys(t, w, {"channel_map", "reference"});
    ChannelMapModel map;
    const std::string mk = w + ".channel_map";
    for (const toml::node& rec :
         r.Array(r.Need(t, w, "channel_map"), mk, 1, 64)) {
      if (!rec.is_table())
        r.Fail(
            &rec, mk,
            "records are tables such as { key = 1, channels = [0, 1, 2, 3] }");
      const toml::table& rt = *rec.as_table();
      r.Keys(rt, mk, {"key", "channels"});
      ChannelMapModel::Record record;
      record.key = static_cast<uint8_t>(r.Int(rt, mk, "key", 0, 253));
      // One table channel per ink; the tables the tool makes have four.
      for (const int64_t c : r.Ints(rt, mk, "channels", 4, 4, 0, 3))
        record.channels.push_back(static_cast<uint8_t>(c));
      map.records.push_back(record);
    }
    // Add is used because AddNumbered reserves 980 and 990 for this section. Neither number is
    // entered in kinds, so a directory entry that names one is reported as undefined.
    Add(980, t.get("channel_map"), mk, map);
    // Remembered for MakeCurves, which needs both the section and its position for messages.
    calibrationTable = &t;
    const std::string rk = w + ".reference";
    const toml::node* rn = t.get("reference");
    // Curves that linearise inks come with their own reference.
    if (!rn) {
      // With a calibrated curve set, MakeCurves adds resource 990 itself, and this handler returns
      // without one.
      for (const CurveTable& s : curveTables)
        if (s.calibration) return;
      rn = r.Need(t, w, "reference");
    }
    if (!rn->is_table())
      r.Fail(rn, rk,
             "must be a table such as { mode = 1, values = [50, 50, 50, 50] }");
    const toml::table& rt = *rn->as_table();
    r.Keys(rt, rk, {"mode", "values"});
    ReferenceModel ref;
    ref.mode = static_cast<uint8_t>(r.Int(rt, rk, "mode", 0, 255, 1));
    // The mode must stay outside 30 to 70, the very range that the reference values below must lie
    // in.
    if (ref.mode >= 30 && ref.mode <= 70)
      r.Fail(rt.get("mode"), rk + ".mode", "must lie outside 30 to 70");
    for (const int64_t v : r.Ints(rt, rk, "values", 4, 4, 30, 70))
      ref.values.push_back(static_cast<uint8_t>(v));
    Add(990, rn, rk, ref);
  }

  // [[curves]]: read now, made once [calibration] is known (a store whose
  // curves carry calibrations lays out its rows per ink).
  struct CurveTable {
    // Points into the parsed tree; MakeCurves reads the remaining keys through it.
    const toml::table* table;
    uint32_t number;
    std::optional<InkCalibration> calibration;
  };
  std::vector<CurveTable> curveTables;
  const toml::table* calibrationTable = nullptr;

  // First half of reading a curve set: takes its number and loads its calibration file, if it
  // names one. The rows wait for MakeCurves, because a calibration in a later table changes the
  // layout of this one too.
  void Curves(const toml::table& t) {
    const std::string w = "curves";
    r.Keys(t, w, {"number", "rows", "nominal", "strength", "linearise"});
    CurveTable curves{
        &t, static_cast<uint32_t>(r.Int(t, w, "number", 1, 0xFFFFFFFE)),
        std::nullopt};
    if (const toml::node* ln = t.get("linearise")) {
      const std::filesystem::path p(r.Text(ln, w + ".linearise"));
      // The calibration reader's errors name the .cal file; catching them here adds the manifest
      // line that asked for it.
      try {
        curves.calibration = ReadInkCalibration(
            p.is_absolute() ? p : r.file().parent_path() / p);
      } catch (const AuthorError& e) {
        r.Fail(ln, w + ".linearise", e.what());
      }
    }
    curveTables.push_back(std::move(curves));
  }

  // Second half of reading curve sets. A single calibrated table switches all of them to the
  // banded 37-row layout, because they share the one reference resource, 990.
  void MakeCurves() {
    const std::string w = "curves";
    const CurveTable* linearised = nullptr;
    // Keeps the first calibrated table; it stands for them all in the message about a missing
    // [calibration] section.
    for (const CurveTable& s : curveTables)
      if (s.calibration && !linearised) linearised = &s;
    if (linearised) {
      const toml::node* ln = linearised->table->get("linearise");
      if (!calibrationTable)
        r.Fail(ln, w + ".linearise",
               "calibrated curves need a [calibration] table with its "
               "channel_map");
      // A reference given by hand would clash with the one added below under the same number, so
      // it is refused with a reason.
      if (const toml::node* rn = calibrationTable->get("reference"))
        r.Fail(rn, "calibration.reference",
               "leave it out when [[curves]] linearise inks: the build sets "
               "one reference value per ink (mode 2)");
      ReferenceModel ref;
      ref.mode = 2;
      const auto values = BandedReference();
      ref.values.assign(values.begin(), values.end());
      Add(990, calibrationTable, "calibration", ref);
      // The record the tools hand the library: the nominal value of every
      // ink under a key whose channel map is the identity.
      const auto& map = std::get<ChannelMapModel>(store.resources.at(980));
      std::optional<uint8_t> key;
      std::set<uint8_t> used;
      // Takes the first record that maps each ink to itself and, on the way, collects the keys in
      // use for the fallback below.
      for (const auto& rec : map.records) {
        used.insert(rec.key);
        if (!key && rec.channels == std::vector<uint8_t>{0, 1, 2, 3})
          key = rec.key;
      }
      // Without an identity record the lowest unused key from 1 up is taken: with 1 and 2 in use
      // it is 3. The map has at most 64 records, so a free key turns up by 65 and the counter
      // can't wrap.
      for (uint8_t k = 1; !key; ++k)
        if (!used.count(k)) key = k;
      store.printer.calibration = CalibrationRecordInfo{
          *key, std::vector<uint8_t>(4, kNominalInkValue)};
    }
    for (const CurveTable& s : curveTables) {
      const toml::table& t = *s.table;
      // Levels moved per row at the midtones, 2 when not given; both layouts use it.
      const double strength = r.Real(t, w, "strength", 0, 10, 2);
      CurveSetModel m;
      if (linearised) {
        // The key may be repeated as 37 but not set to anything else.
        if (t.get("rows") && r.Int(t, w, "rows", 21, 37, 37) != kBandedRows)
          r.Fail(t.get("rows"), w + ".rows",
                 "must be 37 in a store whose curves linearise inks");
        if (t.get("nominal"))
          r.Fail(t.get("nominal"), w + ".nominal",
                 "each ink has its own nominal row when curves linearise "
                 "inks: leave it out");
        // A set without its own calibration still gets the bands, with the bend alone in them, so
        // its rows match the shared reference.
        const auto rows = BandedCurveRows(
            s.calibration ? &*s.calibration : nullptr, strength);
        m.rows.assign(rows.begin(), rows.end());
      } else {
        const int64_t rows = r.Int(t, w, "rows", 21, 37, 21);
        if (rows != 21 && rows != 37)
          r.Fail(t.get("rows"), w + ".rows",
                 "must be 21 (reference mode 1) or 37 (mode 2)");
        // The middle row by default: 10 of 21 or 18 of 37. Another nominal row shifts the bends of
        // the whole set.
        const int64_t nominal =
            r.Int(t, w, "nominal", 0, rows - 1, rows == 21 ? 10 : 18);
        // With nominal 10 and strength 2, row 0 moves v = 128 by 10 steps of 2 down to 108, and
        // row 20 moves it up to 148. Bend clamps its result, so the cast to a byte fits.
        for (int64_t row = 0; row < rows; ++row) {
          std::array<uint8_t, 256> curve;
          // Row `nominal` is the identity; each row away from it moves the
          // midtones by `strength` levels, the ends fixed.
          for (int v = 0; v < 256; ++v)
            curve[v] = static_cast<uint8_t>(std::lround(
                Bend(v, static_cast<double>(row - nominal), strength)));
          m.rows.push_back(curve);
        }
      }
      AddNumbered(s.number, t.get("number"), w + ".number", m);
      kinds[s.number] = "curves";
    }
  }

  // One mention of a resource by number, with the kind it must have and the place to blame if it
  // doesn't.
  struct Ref {
    const toml::node* node;
    std::string key;
    uint32_t number;
    std::string kind;
  };
  std::vector<Ref> refs;
  // The section name under which each number was defined, entered once its Add has succeeded.
  // CheckReferences compares these words with those in refs, so both must be spelled alike.
  std::map<uint32_t, std::string> kinds;
  std::map<uint32_t, DropDescription> shapes;  // dot ratios -> their drop path

  // Runs after all sections, so a resource may be named before the place in the manifest where it
  // is defined. It stops at the first bad reference, in the order the sections were read.
  void CheckReferences() const {
    for (const Ref& ref : refs) {
      const auto it = kinds.find(ref.number);
      if (it == kinds.end())
        r.Fail(ref.node, ref.key,
               "names resource " + std::to_string(ref.number) +
                   ", which the manifest does not define");
      if (it->second != ref.kind)
        r.Fail(ref.node, ref.key,
               "names resource " + std::to_string(ref.number) + ", a " +
                   it->second + " resource where a " + ref.kind +
                   " resource belongs");
    }
    // Only Directory can enter 0, since the other sections' numbers start at 1; DesignForEngines
    // begins its search from that directory.
    if (!kinds.count(0))
      throw AuthorError(r.file().string() +
                        ": directory: no [[directory]] with number = 0 (the "
                        "colour directory)");
  }
};

}  // namespace

namespace {

// The overrides written into the parsed manifest, so that the reader
// checks them as it checks the manifest's own keys.
void ApplyOverrides(toml::table& root, const std::filesystem::path& manifest,
                    const ManifestOverrides& o) {
  // Override paths are taken from the working directory and made absolute here, because
  // ProfilePath and Curves would take a relative one from the manifest's folder.
  const auto absolute = [](const std::filesystem::path& p) {
    return std::filesystem::absolute(p).lexically_normal().string();
  };
  // The word "default" must stay as it is; made absolute, it would be read as a file of that name.
  if (o.profile)
    root.insert_or_assign("profile", *o.profile == "default"
                                         ? std::string("default")
                                         : absolute(*o.profile));
  if (o.intent) root.insert_or_assign("intent", *o.intent);
  if (!o.linearise) return;
  // Both pointers are null when the section is absent or of another type, and the check below
  // treats the two cases alike.
  toml::array* curves = root["curves"].as_array();
  toml::table* calibration = root["calibration"].as_table();
  if (!curves || curves->empty() || !calibration)
    throw AuthorError(manifest.string() +
                      ": --linearise needs a [calibration] table (its "
                      "channel_map) and the [[curves]] its calibration "
                      "directories name, to carry the calibration; this "
                      "manifest has " +
                      (calibration ? "no [[curves]]" : "no [calibration]"));
  for (toml::node& n : *curves) {
    toml::table* t = n.as_table();
    if (!t) continue;  // the reader names it
    // Replaces a calibration the manifest names itself; every curve set then carries the same one.
    t->insert_or_assign("linearise", absolute(*o.linearise));
    // MakeCurves refuses a nominal row, and any row count but 37, once curves are calibrated, so a
    // manifest written for plain curves would fail without these two lines.
    t->erase("rows");
    t->erase("nominal");
  }
  // Removed for the same reason: with calibrated curves the reference is set by MakeCurves.
  calibration->erase("reference");
}

}  // namespace

// The entry point. The order of the calls is part of the logic: [drops] before dot ratios, curves
// before [calibration], both before MakeCurves, and the root profile before the colour tables.
// Sections are read in this order whatever their order in the manifest. `root` must live to the
// end, because the Authoring object points into it.
StoreModel LoadManifest(const std::filesystem::path& manifest,
                        const ManifestOverrides& overrides) {
  toml::table root;
  // Turns the parser's exception into an AuthorError with file and line, the one error type that
  // callers of this code then have to expect for a bad manifest.
  try {
    root = toml::parse_file(manifest.string());
  } catch (const toml::parse_error& e) {
    std::ostringstream o;
    o << manifest.string() << ":" << e.source().begin.line << ": "
      << e.description();
    throw AuthorError(o.str());
  }
  ApplyOverrides(root, manifest, overrides);
  const TomlReader r(manifest);
  // Runs after the overrides, so the keys they add are checked along with the manifest's own.
  r.Keys(root, "manifest",
         {"profile", "intent", "strict_intent", "gray_input", "directory",
          "colour", "halftone_list", "grid", "matrix", "dot_ratios",
          "calibration", "curves", "drops", "virtual_printer", "search"});
  Authoring a{r};
  const std::string grayInput =
      r.Text(root, "manifest", "gray_input", "colour");
  if (grayInput != "black" && grayInput != "colour")
    r.Fail(root.get("gray_input"), "gray_input",
           "must be \"black\" or \"colour\"");
  a.store.printer.grayOnBlack = grayInput == "black";
  // Set before the colour tables are read, which fall back on it when they have no intent of their
  // own.
  a.intent = a.Intent(root, "manifest", RenderingIntent::kPerceptual);
  a.intentNode = root.get("intent");
  a.strictIntent = r.Bool(root, "manifest", "strict_intent", false);
  for (const toml::table* t : r.Tables(root, "directory")) a.Directory(*t);
  for (const toml::table* t : r.Tables(root, "halftone_list"))
    a.HalftoneList(*t);
  for (const toml::table* t : r.Tables(root, "grid")) a.Grid(*t);
  for (const toml::table* t : r.Tables(root, "matrix")) a.Matrix(*t);
  // Optional, but it has to come before the dot ratios, which copy its volumes.
  if (const toml::node* d = root.get("drops")) {
    if (!d->is_table())
      r.Fail(d, "drops",
             "must be a [drops] table such as ink = [0.25, 0.55, 1]");
    a.Drops(*d->as_table());
  }
  if (const toml::node* v = root.get("virtual_printer")) {
    if (!v->is_table())
      r.Fail(v, "virtual_printer", "must be a [virtual_printer] table");
    a.VirtualPrinterTable(*v->as_table());
  }
  for (const toml::table* t : r.Tables(root, "dot_ratios")) a.DotRatios(*t);
  // Its seed and budget are stored for later use; nothing else in this reading depends on them.
  // Without the section the model's own defaults remain.
  if (const toml::node* s = root.get("search")) {
    if (!s->is_table())
      r.Fail(s, "search", "must be a [search] table such as seed = 1");
    const toml::table& t = *s->as_table();
    r.Keys(t, "search", {"seed", "budget"});
    a.store.search.seed =
        static_cast<uint32_t>(r.Int(t, "search", "seed", 0, 0xFFFFFFFF, 1));
    a.store.search.budget =
        static_cast<uint32_t>(r.Int(t, "search", "budget", 1, 100000, 64));
  }
  // Before [calibration], which looks through these tables to see whether it must insist on a
  // reference.
  for (const toml::table* t : r.Tables(root, "curves")) a.Curves(*t);
  if (const toml::node* c = root.get("calibration")) {
    if (!c->is_table())
      r.Fail(c, "calibration", "must be a [calibration] table");
    a.Calibration(*c->as_table());
  }
  // Needs both earlier steps: the curve tables to make, and resource 980 for choosing the record's
  // key.
  a.MakeCurves();
  // Colour resources last: the profile (a root key) applies to them all.
  a.rootProfile = root.get("profile");
  for (const toml::table* t : r.Tables(root, "colour")) a.Colour(*t);
  // The three last steps depend on one another: generating writes through resource numbers
  // collected earlier, and the redesign looks up references that must exist by then.
  a.CheckReferences();
  a.GenerateMatrices();
  a.DesignForEngines();  // reads the matrices
  // `store` is a member and not a local variable, so without std::move returning it would copy all
  // the tables.
  return std::move(a.store);
}

}  // namespace cmht::tools
