#include "print/library_halftoner.h"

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
    // The directory has no entry for these parameters: say which were asked.
    const PrintParams& p = colour_params;
    throw PrintError(
        store_dir + ": no entry of the colour directory fits group " +
        std::to_string(p.group) + ", class " + std::to_string(adjust.classKey) +
        ", " + std::to_string(p.xResolution) + " x " +
        std::to_string(p.yResolution) + " dpi, " +
        (p.colourFlag ? "colour mode " + std::to_string(adjust.colourMode)
                      : std::string("monochrome")) +
        ", media " + std::to_string(adjust.tableKey) + ", halftone mode " +
        std::to_string(p.halftoneMode) + " (" + out.message + ")");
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
