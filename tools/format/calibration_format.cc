#include "format/calibration_format.h"

namespace cmht::format {

std::vector<uint8_t> CalibrationRecord(uint8_t key,
                                       std::span<const uint8_t> inkValues) {
  ByteWriter w;
  w.Text("CW:");
  w.U8(key);
  w.Bytes(inkValues);
  w.U8(0xFE);
  w.U8(0xFF);
  return w.Take();
}

std::vector<uint8_t> ChannelMapResource(
    std::span<const ChannelMapRecord> records) {
  ByteWriter w;
  for (const ChannelMapRecord& r : records) {
    w.U8(r.key);
    w.Bytes(r.channels);
    w.U8(0xFE);
  }
  w.U8(0xFF);
  return w.Take();
}

std::vector<uint8_t> ReferenceResource(uint8_t mode,
                                       std::span<const uint8_t> values) {
  ByteWriter w;
  w.U8(mode);
  w.Bytes(values);
  return w.Take();
}

std::vector<uint8_t> ReferenceValues(std::span<const uint8_t> values) {
  ByteWriter w;
  w.Bytes(values);
  return w.Take();
}

std::vector<uint8_t> CurveResource(std::span<const CurveRow> rows) {
  ByteWriter w;
  for (const CurveRow& row : rows) w.Bytes(row);
  return w.Take();
}

}  // namespace cmht::format
