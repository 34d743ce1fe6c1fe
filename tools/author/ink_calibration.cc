/*
 * Turns a CGATS calibration table into four 256-point ink curves, then lays those curves out as
 * the 37 rows of a curve resource. ReadInkCalibration picks the table, checks its points and
 * interpolates between them; BandedCurveRows bends each input value and looks the result up in the
 * ink's curve. BandedReference uses the same band arithmetic, so its values and the row order must
 * change together.
 */
#include "author/ink_calibration.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "author/author_error.h"
#include "cgats/cgats.h"

namespace cmht::tools {
namespace {

constexpr const char* kInkFields[4] = {"CMYK_C", "CMYK_M", "CMYK_Y", "CMYK_K"};

// The first pass looks for a usable table anywhere in the file; the second only picks the message.
// The result refers into `tables`, which must outlive it.
const CgatsTable& CalibrationTable(const std::vector<CgatsTable>& tables,
                                   const std::string& name) {
  for (const CgatsTable& t : tables)
    if (t.type == "CAL" && t.Field("CMYK_I") >= 0) return t;
  for (const CgatsTable& t : tables) {
    if (t.type != "CAL") continue;
    const std::string rep = t.Keyword("COLOR_REP").value_or("");
    throw AuthorError(name + ": a calibration for " +
                      (rep.empty() ? std::string("unnamed channels") : rep) +
                      ", not for the four inks C, M, Y, K (CMYK_I and "
                      "CMYK_C .. CMYK_K)");
  }
  throw AuthorError(name + ": not a calibration file (no CAL table; " +
                    tables.front().type +
                    " files are measurements: give printcal's .cal)");
}

}  // namespace

InkCalibration ReadInkCalibration(const std::filesystem::path& file) {
  const std::string name = file.string();
  std::string error;
  const auto tables = ReadCgats(file, &error);
  if (!tables) throw AuthorError(error);
  const CgatsTable& t = CalibrationTable(*tables, name);
  const int in = t.Field("CMYK_I");
  int out[4];
  for (int c = 0; c < 4; ++c) {
    out[c] = t.Field(kInkFields[c]);
    if (out[c] < 0)
      throw AuthorError(name + ": the calibration has no " + kInkFields[c] +
                        " field");
  }
  if (t.rows.size() < 2)
    throw AuthorError(name + ": the calibration holds " +
                      std::to_string(t.rows.size()) +
                      " points; curves need 2 or more");
  std::vector<double> x(t.rows.size());
  std::vector<std::array<double, 4>> y(t.rows.size());
  for (size_t r = 0; r < t.rows.size(); ++r) {
    const auto where = [&] {
      return name + ": point " + std::to_string(r + 1);
    };
    const auto v = t.Number(r, in);
    if (!v) throw AuthorError(where() + ": CMYK_I is not a number");
    x[r] = *v;
    // The strict rise keeps every segment wider than zero, which the division during resampling
    // needs.
    if ((r == 0 && x[r] != 0) || (r > 0 && x[r] <= x[r - 1]))
      throw AuthorError(where() +
                        ": CMYK_I must rise from 0 to 1, point after point");
    for (int c = 0; c < 4; ++c) {
      const auto o = t.Number(r, out[c]);
      if (!o || *o < 0 || *o > 1)
        throw AuthorError(where() + ": " + kInkFields[c] +
                          " must be a number from 0 to 1");
      y[r][c] = *o;
    }
  }
  if (x.back() != 1)
    throw AuthorError(name + ": CMYK_I ends at " + std::to_string(x.back()) +
                      "; the curves must reach device value 1");
  InkCalibration cal;
  // `at` only grows, so the segment index never steps back. With points 0, 0.5 and 1, v = 128
  // (0.502) moves it to segment 1.
  size_t seg = 0;
  for (int v = 0; v < 256; ++v) {
    const double at = v / 255.0;
    while (seg + 2 < x.size() && x[seg + 1] < at) ++seg;
    const double f =
        std::clamp((at - x[seg]) / (x[seg + 1] - x[seg]), 0.0, 1.0);
    for (int c = 0; c < 4; ++c)
      cal.curves[c][v] = y[seg][c] + f * (y[seg + 1][c] - y[seg][c]);
  }
  return cal;
}

std::array<uint8_t, 4> BandedReference() {
  std::array<uint8_t, 4> ref{};
  // Gives 64, 55, 46 and 37: record value 50 then selects rows 50 - 64 + 18 = 4, 13, 22 and 31.
  for (int i = 0; i < 4; ++i)
    ref[i] = static_cast<uint8_t>(kNominalInkValue + 18 -
                                  (kBandRows / 2 + kBandRows * i));
  return ref;
}

double Bend(int v, double steps, double strength) {
  // A parabola that is 0 at both ends and almost 1 at v = 128; at v = 64 it is about 0.75.
  const double bend = 4.0 * v * (255 - v) / (255.0 * 255.0);
  return std::clamp(v + steps * strength * bend, 0.0, 255.0);
}

std::vector<std::array<uint8_t, 256>> BandedCurveRows(
    const InkCalibration* calibration, double strength) {
  std::vector<std::array<uint8_t, 256>> rows(kBandedRows);
  for (int row = 0; row < kBandedRows; ++row) {
    // Row 36, past the last band, belongs to the last ink.
    const int ink = std::min(3, row / kBandRows);
    // Runs from -4 to 4 within a band; row 36 gets 36 - 31 = 5.
    const int steps = row - (kBandRows / 2 + kBandRows * ink);
    for (int v = 0; v < 256; ++v) {
      const double bent = Bend(v, steps, strength);
      double out = bent;
      if (calibration) {
        // The calibration between its points, at the bent value.
        const auto& c = calibration->curves[ink];
        // Held at 254 so that lo + 1 stays inside the curve; a bent value of 255 then gives f = 1
        // and reads c[255].
        const int lo = std::min(254, static_cast<int>(bent));
        const double f = bent - lo;
        out = 255 * (c[lo] + f * (c[lo + 1] - c[lo]));
      }
      rows[row][v] =
          static_cast<uint8_t>(std::clamp(std::lround(out), 0L, 255L));
    }
  }
  return rows;
}

}  // namespace cmht::tools
