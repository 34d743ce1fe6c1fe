// The printer calibration reader of resources build (a .cal named by
// [[curves]] linearise): the input's last byte picks the strength of the
// bands (0 to 10, as the manifest allows), the rest is the file. A file the
// reader takes must give curves within 0..1 and the rows of a calibrated
// curve resource; anything else must end in an AuthorError.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "author/author_error.h"
#include "author/ink_calibration.h"
#include "tool_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace cmht::tools;
  if (size < 1) return 0;
  const double strength = data[size - 1] % 11;
  const auto path = cmht::fuzz::WriteScratch("printer.cal", {data, size - 1});
  try {
    const InkCalibration cal = ReadInkCalibration(path);
    for (const auto& curve : cal.curves)
      for (const double v : curve)
        CMHT_TOOL_CHECK(std::isfinite(v) && v >= 0 && v <= 1,
                        std::to_string(v));
    const auto rows = BandedCurveRows(&cal, strength);
    CMHT_TOOL_CHECK(rows.size() == kBandedRows, std::to_string(rows.size()));
  } catch (const AuthorError&) {
  }
  return 0;
}
