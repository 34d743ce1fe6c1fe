#include "print/library_halftoner.h"

#include "print/print_job.h"
#include "print/store_entries.h"
#include "store/library_rules.h"
#include "store/resource_store.h"

namespace cmht::print {

std::unique_ptr<tools::NegotiatedEntry> Negotiate(
    const AdjustmentBlock& adjust, const PrintParams& colour_params,
    const PrintParams& halftone_params, const std::string& store_dir,
    const AdjustmentBlock* uncalibrated,
    const std::function<void(LutRecord&)>& rewrite_table) {
  tools::EntryParams params;
  params.rewrite_table = rewrite_table;
  params.adjust = adjust;
  params.colour = colour_params.colourFlag != 0;
  params.colour_params = colour_params;
  params.halftone_params = halftone_params;
  auto n = std::make_unique<tools::NegotiatedEntry>(
      tools::NegotiateEntry(tools::ResourceStore(store_dir), params));
  if (n->ok()) return n;
  const tools::NegotiationFailure& f = *n->failure;
  using Stage = tools::NegotiationFailure::Stage;
  if (uncalibrated && f.stage == Stage::kColour && f.missing &&
      f.resource % 1000 == 900)
    return Negotiate(*uncalibrated, colour_params, halftone_params, store_dir,
                     nullptr, rewrite_table);
  if (f.stage == Stage::kColour && !f.missing && f.resource == 0 &&
      f.code == ResultBadResource) {
    // The directory has no entry for these parameters: say which were
    // asked, and which entries come nearest.
    const PrintParams& p = colour_params;
    std::string m =
        store_dir + ": no entry of the colour directory fits " +
        (p.colourFlag
             ? "colour, colour mode " + std::to_string(adjust.colourMode)
             : std::string("monochrome")) +
        ", " + std::to_string(p.xResolution) + " x " +
        std::to_string(p.yResolution) + " dpi, halftone mode " +
        std::to_string(p.halftoneMode) + ", class " +
        std::to_string(adjust.classKey) + ", group " + std::to_string(p.group) +
        ", media " + std::to_string(adjust.tableKey);
    PrintOptions o;
    o.store = store_dir;
    o.colour = p.colourFlag != 0;
    o.x_resolution = p.xResolution;
    o.y_resolution = p.yResolution;
    o.halftone_mode = p.halftoneMode;
    o.class_key = adjust.classKey;
    o.group = p.group ? p.group : 1;
    o.table_key = adjust.tableKey;
    o.colour_mode = adjust.colourMode;
    o.correction_mode = adjust.correctionMode;
    const StoreDirectory dir = ReadStoreEntries(store_dir, nullptr);
    const std::vector<StoreEntry> near = NearestEntries(dir.entries, o, 3);
    if (!near.empty()) m += "; the nearest entries:";
    for (const StoreEntry& e : near) {
      m += "\n  " + SelectingOptions(e, dir.default_class) + "   (entry " +
           std::to_string(e.line) + ": " + (e.mono ? "mono" : "colour") + " " +
           e.mode + ", class " + e.class_name + ", group " + e.group + ")";
    }
    m += "\n(cmht print --list shows every entry)";
    throw PrintError(m);
  }
  // A missing resource's message names the store already.
  throw PrintError(f.missing ? f.message : store_dir + ": " + f.message);
}

LibraryHalftoner::LibraryHalftoner(HalftoneInstance* instance,
                                   const PrintParams& params,
                                   uint32_t band_dots)
    : instance_(instance),
      colour_(params.colourFlag != 0),
      bits_(tools::BitsPerDot(params)),
      band_(band_dots == 0  ? 0
            : band_dots < 8 ? 8
                            : band_dots / 8 * 8) {}

void LibraryHalftoner::HalftoneRow(const uint8_t* source, uint32_t width,
                                   uint32_t row, uint8_t* planes,
                                   uint64_t plane_stride) {
  const uint32_t bpp = colour_ ? 4 : 1;
  // The tone-table engines start each call with no carried error, so every
  // band boundary is a seam; one call per row has none.
  const uint32_t band = band_ ? band_ : width;
  for (uint32_t start = 0; start < width; start += band) {
    const uint32_t count = width - start < band ? width - start : band;
    // Bands start on whole bytes (band_ is a multiple of 8 dots).
    uint8_t* dst = planes + uint64_t{start} * bits_ / 8;
    const uint32_t r = Halftone(instance_, source + uint64_t{start} * bpp, dst,
                                plane_stride, 0, count, start, 0, row, 0, 0);
    if (r != ResultOk) {
      throw PrintError("halftoning row " + std::to_string(row) + ": " +
                       tools::ResultName(r));
    }
  }
}

}  // namespace cmht::print
