// Per-ink calibration curves from a printer calibration file (.cal, as
// printcal writes it), and the curve resource rows that carry them into
// the library's calibration chain.
#ifndef CMHT_TOOLS_AUTHOR_INK_CALIBRATION_H
#define CMHT_TOOLS_AUTHOR_INK_CALIBRATION_H

#include <array>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace cmht::tools {

// The four inks' curves, C, M, Y, K: for each device value 0..255 the
// value (0..1) to print instead.
struct InkCalibration {
  std::array<std::array<double, 256>, 4> curves{};
};

// Reads the calibration table of a .cal file: COLOR_REP "CMYK", the field
// CMYK_I (device values rising from 0 to 1) and CMYK_C, CMYK_M, CMYK_Y,
// CMYK_K (each 0 to 1), resampled to 256 points. Throws AuthorError naming
// the file and what is wrong.
InkCalibration ReadInkCalibration(const std::filesystem::path& file);

// How the rows of a calibrated curve resource are laid out. The reference
// resource is of mode 2, where a channel's row is its record value minus
// its reference value plus 18. Each ink owns a band of nine rows: with the
// record value 50 it takes the middle of its band, whose curve is its
// calibration; 46..54 take the rows around it, where the curve moves the
// midtones by `strength` levels per step before the calibration.
inline constexpr int kBandRows = 9;
inline constexpr int kBandedRows = 37;
inline constexpr uint8_t kNominalInkValue = 50;

// The reference value of each ink (ink i's middle row is 4 + 9 i).
std::array<uint8_t, 4> BandedReference();

// The 37 rows; inks without a calibration take the identity.
std::vector<std::array<uint8_t, 256>> BandedCurveRows(
    const InkCalibration* calibration, double strength);

// The middle-tone bend of `steps` rows away from the nominal one: the
// midtones move by steps * strength levels, the ends stay.
double Bend(int v, double steps, double strength);

}  // namespace cmht::tools

#endif  // CMHT_TOOLS_AUTHOR_INK_CALIBRATION_H
