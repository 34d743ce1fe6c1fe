// Writers of the calibration formats: the calibration record that the caller
// puts into its option list (tag 512), the channel map resource (980), the
// reference resource (990) and the curve resource.
#ifndef CMHT_FORMAT_CALIBRATION_FORMAT_H
#define CMHT_FORMAT_CALIBRATION_FORMAT_H

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "format/byte_writer.h"

namespace cmht::format {

// "CW:", the key byte, one value per ink (30..70 for a record the library
// accepts), then 0xFE 0xFF.
std::vector<uint8_t> CalibrationRecord(uint8_t key,
                                       std::span<const uint8_t> inkValues);

// One record of the channel map: its key and, for each ink, the table
// channel whose curve it sets.
struct ChannelMapRecord {
  uint8_t key;
  std::vector<uint8_t> channels;
};

// The records in order, each ended by 0xFE, then the closing 0xFF.
std::vector<uint8_t> ChannelMapResource(
    std::span<const ChannelMapRecord> records);

// A reference resource that names its mode: the mode byte (not 30..70),
// then one reference value per ink.
std::vector<uint8_t> ReferenceResource(uint8_t mode,
                                       std::span<const uint8_t> values);

// A reference resource of mode 1 without a mode byte: the values alone, the
// first of them 30..70.
std::vector<uint8_t> ReferenceValues(std::span<const uint8_t> values);

// The curve rows one after the other, 256 bytes each.
using CurveRow = std::array<uint8_t, 256>;
std::vector<uint8_t> CurveResource(std::span<const CurveRow> rows);

}  // namespace cmht::format

#endif
