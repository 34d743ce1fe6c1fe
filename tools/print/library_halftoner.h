// The caller's side of the library for one page: both negotiations over a
// resource lookup, and the band loop over the Halftone call.
#ifndef CMHT_TOOLS_PRINT_LIBRARY_HALFTONER_H
#define CMHT_TOOLS_PRINT_LIBRARY_HALFTONER_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "cmht/cmht.h"
#include "print/page.h"
#include "store/entry_negotiation.h"

namespace cmht::print {

// Runs colour matching with (adjust, colour_params), then the halftone
// negotiation with halftone_params on its table, over the resource store in
// directory store. A failing call or a missing resource throws a PrintError
// naming the store, the resource number and the result code. When the
// store lacks the calibration directory of the colour resource chosen and
// `uncalibrated` is given, the negotiation runs again with those
// adjustments: the store's own calibration record reaches only the entries
// it calibrates. rewrite_table, when set, is handed to the negotiation
// (tools::EntryParams).
std::unique_ptr<tools::NegotiatedEntry> Negotiate(
    const AdjustmentBlock& adjust, const PrintParams& colour_params,
    const PrintParams& halftone_params, const std::string& store,
    const AdjustmentBlock* uncalibrated = nullptr,
    const std::function<void(LutRecord&)>& rewrite_table = {});

class LibraryHalftoner final : public RowHalftoner {
 public:
  // instance must be negotiated to the end and outlive this object. Each row
  // is handed to Halftone in one call when band_dots is 0, else in bands of
  // band_dots (rounded down to a multiple of 8, at least 8) dots.
  LibraryHalftoner(HalftoneInstance* instance, const PrintParams& params,
                   uint32_t band_dots = 0);
  int Planes() const override { return colour_ ? 4 : 1; }
  int BitsPerDot() const override { return bits_; }
  void HalftoneRow(const uint8_t* source, uint32_t width, uint32_t row,
                   uint8_t* planes, uint64_t plane_stride) override;

 private:
  HalftoneInstance* instance_;
  bool colour_;
  int bits_;
  uint32_t band_;  // 0: the whole row
};

}  // namespace cmht::print

#endif  // CMHT_TOOLS_PRINT_LIBRARY_HALFTONER_H
