// Dot-ratio tables from a short description of the drop sizes.
#ifndef CMHT_TOOLS_AUTHOR_DOT_RATIO_DESIGN_H
#define CMHT_TOOLS_AUTHOR_DOT_RATIO_DESIGN_H

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace cmht::tools {

// The drops and how each ink level shares them out.
struct DropDescription {
  // Ink of a small, middle and large drop, relative to each other; only
  // their ratios count. Must rise strictly: small < middle < large.
  std::array<double, 3> volumes = {0.25, 0.5, 1.0};
  // Share of the cells that small drops cover where they peak (the level
  // at which the page is printed with small drops alone), and the same for
  // middle drops. Above a peak the next larger drop takes over; at full
  // ink every cell holds a large drop.
  double smallPeak = 0.6;
  double middlePeak = 0.8;
  // The states the ramp passes through, after paper: per state the share
  // of cells holding small, middle and large drops (each 0 to 1, summing to
  // 1 or less), ink rising from state to state. Empty: small drops at
  // smallPeak, middle drops at middlePeak, large drops everywhere. An engine
  // that cannot place middle drops needs a path without them; the last
  // state is the most ink the table gives.
  std::vector<std::array<double, 3>> path;
  // For the colour engines at 2880 dpi across, which screen middle and
  // large drops on half of the matrix cells: the shares are written so that
  // the engine lays the path's drops. Every state must then hold more small
  // drops than middle and large ones together (the engine places small
  // drops for the share it counts beyond the screened ones).
  bool halfScreen = false;
  // How levels map to ink. false: ink grows linearly from none at level 0
  // to the last state's at level 255. true: level k lays k / 255 of a large
  // drop in every cell, as a table that counts in ink asks, and the levels
  // past the last state's ink (an engine that lays less than full ink) hold
  // that state.
  bool levelIsInk = false;
  // How far the corners of the path are rounded: the half-width of the
  // ink window each level's shares are averaged over, as a share of the
  // shortest leg's ink (0 to 1/3). Rounding lets each drop size come and
  // go gradually; less of it keeps fewer drop sizes mixed at a level.
  double rounding = 1.0 / 3;
  // Levels between none and full that lay the path's ink of this many
  // levels less: for an engine that reads each gray's ink level that much
  // too high on average (0 to 1). Level 255 stays full.
  double levelOffset = 0;
};

// An empty string when the description can be used, else what is wrong.
std::string CheckDropDescription(const DropDescription& d);

struct DotRatioTable {
  // Per ink level 0..255: shares in 1/255 of small, middle and large drops
  // (codes 1, 2, 3). Level 0 is 0, 0, 0; every sum is at most 255; the ink
  // they carry rises with the level.
  std::array<std::array<uint8_t, 3>, 256> triples{};
  // Per ink level: A + B = the level's ink in 1/65535 of full coverage
  // (large drops everywhere), B = the part carried by large drops.
  std::array<uint16_t, 256> pairA{};
  std::array<uint16_t, 256> pairB{};
};

// Ink grows linearly with the level from none to the last state's (or,
// levelIsInk, as the level up to the last state's). Between
// the states of the path (from paper on) the shares move along the
// straight line that keeps the ink linear, the corners rounded so that no
// share turns sharply. The description must pass CheckDropDescription.
DotRatioTable DesignDotRatios(const DropDescription& d);

}  // namespace cmht::tools

#endif
