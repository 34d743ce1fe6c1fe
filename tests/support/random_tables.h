// Halftone tables of random values in the ranges a negotiation produces, for
// the tests that drive the engines on tables no resource would give.
#ifndef CMHT_TESTS_SUPPORT_RANDOM_TABLES_H
#define CMHT_TESTS_SUPPORT_RANDOM_TABLES_H

#include <cstdint>
#include <random>

#include "support/prepared_instance.h"

namespace cmht::test {

// How a colour instance's grid index is drawn: in range (a node 0 to 31 and
// its weight, 255 at the last node) or any bytes at all.
enum class GridIndexDraw { kInRange, kAnyBytes };

// Dot totals, bounds, threshold curve and tone words of any value; a jitter
// curve of a random window (jitter instances); grid and index (colour).
void FillRandomLevels(HalftoneInstance* ht, std::mt19937& random,
                      GridIndexDraw index);

// A width x height matrix of thresholds up to 15 past its cell count.
void FillRandomMatrix(HalftoneInstance* ht, std::mt19937& random,
                      uint32_t width, uint32_t height);

}  // namespace cmht::test

#endif  // CMHT_TESTS_SUPPORT_RANDOM_TABLES_H
