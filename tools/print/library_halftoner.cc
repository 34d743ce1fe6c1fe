#include "print/library_halftoner.h"

#include "print/print_job.h"
#include "print/store_entries.h"
#include "store/resource_store.h"

namespace cmht::print {

namespace {

// A missing resource's message names the store already.
[[noreturn]] void Failed(const std::string& store,
                         const tools::NegotiationOutcome& out) {
  throw PrintError(out.missing ? out.message : store + ": " + out.message);
}

}  // namespace

Instances::~Instances() {
  HalftoneDelete(halftone);
  CmDelete(cm);
}

std::unique_ptr<Instances> Negotiate(const AdjustmentBlock& adjust,
                                     const PrintParams& colour_params,
                                     const PrintParams& halftone_params,
                                     const std::string& store_dir) {
  const tools::ResourceStore store(store_dir);
  auto inst = std::make_unique<Instances>();
  uint32_t first = 0;
  uint32_t r = CmNew(&adjust, &colour_params, 0, &first, &inst->cm);
  if (r != ResultOk) {
    throw PrintError("colour matching: CmNew failed: " + tools::ResultName(r));
  }
  tools::NegotiationOutcome out = tools::NegotiateColour(store, inst->cm, first);
  if (!out.ok() && !out.missing && out.resource == 0 &&
      out.code == ResultBadResource) {
    // The directory has no entry for these parameters: say which were
    // asked, and which entries come nearest.
    const PrintParams& p = colour_params;
    std::string m =
        store_dir + ": no entry of the colour directory fits " +
        (p.colourFlag ? "colour, colour mode " + std::to_string(adjust.colourMode)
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
  if (!out.ok()) Failed(store_dir, out);
  const LutRecord* lut = CmGetLut(inst->cm);
  r = HalftoneNew(&halftone_params, lut, 0, &first, &inst->halftone);
  if (r != ResultOk) {
    throw PrintError("halftoning: HalftoneNew failed: " + tools::ResultName(r));
  }
  if (first == CMHT_NO_RESOURCE) {
    throw PrintError(store_dir + ": colour resource " +
                     std::to_string(lut->colourResource) +
                     " names no halftone resource");
  }
  out = tools::NegotiateHalftone(store, inst->halftone, first);
  if (!out.ok()) Failed(store_dir, out);
  return inst;
}

int BitsPerDot(const PrintParams& params) {
  const bool binary = params.colourFlag == 0 && params.halftoneMode != 2 &&
                      params.halftoneMode != 18;
  return binary ? 1 : 2;
}

LibraryHalftoner::LibraryHalftoner(HalftoneInstance* instance,
                                   const PrintParams& params,
                                   uint32_t band_dots)
    : instance_(instance),
      colour_(params.colourFlag != 0),
      bits_(print::BitsPerDot(params)),
      band_(band_dots == 0 ? 0 : band_dots < 8 ? 8 : band_dots / 8 * 8) {}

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
    const uint32_t r =
        Halftone(instance_, source + uint64_t{start} * bpp, dst, plane_stride,
                 0, count, start, 0, row, 0, 0);
    if (r != ResultOk) {
      throw PrintError("halftoning row " + std::to_string(row) + ": " +
                       tools::ResultName(r));
    }
  }
}

}  // namespace cmht::print
