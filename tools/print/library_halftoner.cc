#include "print/library_halftoner.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

namespace cmht::print {

std::string ResultName(uint32_t code) {
  switch (code) {
    case ResultOk: return "ResultOk";
    case ResultNoMemory: return "ResultNoMemory";
    case ResultReleaseFailed: return "ResultReleaseFailed";
    case ResultUnsupported: return "ResultUnsupported";
    case ResultBadParameter: return "ResultBadParameter";
    case ResultBadValue: return "ResultBadValue";
    case ResultReservedArgument: return "ResultReservedArgument";
    case ResultBandTooLong: return "ResultBandTooLong";
    case ResultReservedFlag: return "ResultReservedFlag";
    case ResultBadResource: return "ResultBadResource";
    case ResultBadDotRatios: return "ResultBadDotRatios";
  }
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%X", code);
  return buf;
}

ResourceLookup DirectoryLookup(const std::string& directory) {
  auto bytes = std::make_shared<std::vector<uint8_t>>();
  return [directory, bytes](uint32_t number) -> std::span<const uint8_t> {
    const std::string path = directory + "/" + std::to_string(number);
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      throw PrintError(directory + ": no resource " + std::to_string(number));
    }
    bytes->assign(std::istreambuf_iterator<char>(in),
                  std::istreambuf_iterator<char>());
    return *bytes;
  };
}

Instances::~Instances() {
  HalftoneDelete(halftone);
  CmDelete(cm);
}

namespace {

[[noreturn]] void Failed(const char* step, uint32_t number, uint32_t code) {
  throw PrintError(std::string(step) + " failed on resource " +
                   std::to_string(number) + ": " + ResultName(code));
}

}  // namespace

std::unique_ptr<Instances> Negotiate(const AdjustmentBlock& adjust,
                                     const PrintParams& colour_params,
                                     const PrintParams& halftone_params,
                                     const ResourceLookup& lookup) {
  auto inst = std::make_unique<Instances>();
  uint32_t number = 0;
  uint32_t r = CmNew(&adjust, &colour_params, 0, &number, &inst->cm);
  if (r != ResultOk) Failed("colour matching (CmNew)", number, r);
  // Each call names the next resource; at most a handful are ever asked for,
  // the bound only guards against a loop.
  for (int calls = 0; number != CMHT_NO_RESOURCE; ++calls) {
    if (calls == 16) Failed("colour matching", number, ResultBadResource);
    const std::span<const uint8_t> bytes = lookup(number);
    const uint32_t asked = number;
    r = CmSetResourceEx(inst->cm, bytes.data(), bytes.size(), &number);
    if (r != ResultOk) Failed("colour matching", asked, r);
  }
  const LutRecord* lut = CmGetLut(inst->cm);
  r = HalftoneNew(&halftone_params, lut, 0, &number, &inst->halftone);
  if (r != ResultOk) Failed("halftoning (HalftoneNew)", number, r);
  if (number == CMHT_NO_RESOURCE) {
    throw PrintError("the colour table names no halftone resource");
  }
  for (int calls = 0; number != CMHT_NO_RESOURCE; ++calls) {
    if (calls == 16) Failed("halftoning", number, ResultBadResource);
    const std::span<const uint8_t> bytes = lookup(number);
    const uint32_t asked = number;
    r = HalftoneSetResourceEx(inst->halftone, bytes.data(), bytes.size(),
                              &number);
    if (r != ResultOk) Failed("halftoning", asked, r);
  }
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
      band_(band_dots < 8 ? 8 : band_dots / 8 * 8) {}

void LibraryHalftoner::HalftoneRow(const uint8_t* source, uint32_t width,
                                   uint32_t row, uint8_t* planes,
                                   uint64_t plane_stride) {
  const uint32_t bpp = colour_ ? 4 : 1;
  for (uint32_t start = 0; start < width; start += band_) {
    const uint32_t count = width - start < band_ ? width - start : band_;
    // Bands start on whole bytes (band_ is a multiple of 8 dots).
    uint8_t* dst = planes + uint64_t{start} * bits_ / 8;
    const uint32_t r =
        Halftone(instance_, source + uint64_t{start} * bpp, dst, plane_stride,
                 0, count, start, 0, row, 0, 0);
    if (r != ResultOk) {
      throw PrintError("halftoning row " + std::to_string(row) + ": " +
                       ResultName(r));
    }
  }
}

}  // namespace cmht::print
