// The calibration chain.
#include "colour/calibration.h"

#include <cstring>

#include "base/memory.h"
#include "base/options.h"
#include "colour/cm_instance.h"
#include "colour/colour_entry.h"
#include "colour/directory.h"

namespace cmht {
namespace {

constexpr uint32_t kChannelMapResource = 980;
constexpr uint32_t kReferenceResource = 990;
constexpr uint32_t kDirectoryOffset = 900;  // from the resource base
constexpr uint8_t kRecordEnd = 0xFE;
constexpr uint8_t kListEnd = 0xFF;
constexpr size_t kCurveBytes = 256;

enum Step : uint32_t {
  kNotStarted = 0,
  kChannelMap = 1,
  kReference = 2,
  kDirectory = 3,
  kCurves = 4,
};

// Channels that get a curve: all of them, but the last of a table of eight
// or more.
uint32_t CalibratedChannels(uint32_t channelCount) {
  return channelCount >= 8 ? channelCount - 1 : channelCount;
}

bool IsInkValue(uint8_t v) { return v >= 30 && v <= 70; }

// The calibration record of option 512, or null when the options hold none.
const uint8_t* CalibrationRecord(const AdjustmentBlock& adjust) {
  return static_cast<const uint8_t*>(
      FindOption(OptionCalibration, adjust.options));
}

// "CW:", the key, C values of 30..70, then 0xFE 0xFF. Bytes are read in
// order and the check stops at the first that does not fit, so a short
// record is never read past its end.
bool IsWellFormed(const uint8_t* record, uint32_t channels) {
  if (record == nullptr) return false;
  if (record[0] != 'C' || record[1] != 'W' || record[2] != ':') return false;
  for (uint32_t i = 0; i < channels; ++i) {
    if (!IsInkValue(record[4 + i])) return false;
  }
  return record[4 + channels] == kRecordEnd && record[5 + channels] == kListEnd;
}

// Step 1: the ink values from the record and the channel map from the
// records of resource 980 whose key is the record's key (the last one
// wins). A matching record that names a channel the table lacks fails.
uint32_t ReadChannelMap(CalibrationState* state, ByteReader& resource,
                        uint32_t channels) {
  const uint8_t* record = CalibrationRecord(state->adjust);
  if (record == nullptr) return ResultBadResource;
  const uint8_t key = record[3];
  for (uint32_t i = 0; i < channels; ++i) state->inkValues[i] = record[4 + i];
  for (uint32_t i = 0; i < kMaxCalibratedChannels; ++i) {
    state->channelMap[i] = static_cast<uint8_t>(i);
  }

  size_t pos = 0;
  for (;;) {
    const uint8_t first = resource.U8(pos);
    if (!resource.ok()) return ResultBadResource;
    if (first == kListEnd) break;
    if (first == key) {
      for (uint32_t i = 0; i < channels; ++i) {
        const uint8_t channel = resource.U8(pos + 1 + i);
        if (!resource.ok() || channel >= channels) return ResultBadResource;
        state->channelMap[i] = channel;
      }
    }
    // The record ends at its 0xFE; the key itself is never taken for it.
    ++pos;
    for (;;) {
      const uint8_t b = resource.U8(pos);
      if (!resource.ok()) return ResultBadResource;
      ++pos;
      if (b == kRecordEnd) break;
    }
  }
  return ResultOk;
}

// Step 2: a first byte of 30..70 starts the list of reference values
// (mode 1); any other first byte is the mode and the values follow it.
uint32_t ReadReference(CalibrationState* state, ByteReader& resource,
                       uint32_t channels) {
  const uint8_t first = resource.U8(0);
  size_t start = 1;
  if (IsInkValue(first)) {
    state->referenceMode = 1;
    start = 0;
  } else {
    state->referenceMode = first;
  }
  if (!resource.Copy(start, channels, state->referenceValues)) {
    return ResultBadResource;
  }
  return ResultOk;
}

// Step 4: one row of the curve resource per channel. The row grows with
// the ink's excess over its reference: with mode 2 one row per unit from
// row 18 (rows 0..36), otherwise one row per two units from row 10 (rows
// 0..20). When every channel lies within 2 of its reference (mode other
// than 2), all are taken as nominal.
uint32_t ReadCurves(CalibrationState* state, ByteReader& resource,
                    uint32_t channels) {
  const bool fine = state->referenceMode == 2;
  const int32_t tolerance = fine ? 0 : 3;
  const int32_t offset = fine ? 32 : 30;
  const int32_t divisor = fine ? 1 : 2;
  const int32_t lastRow = fine ? 36 : 20;

  uint32_t close = 0;
  for (uint32_t i = 0; i < channels; ++i) {
    const int32_t d = state->inkValues[i] - state->referenceValues[i];
    if (d < tolerance && -d < tolerance) ++close;
  }
  if (channels == 0) return ResultOk;
  if (close == channels) {
    std::memcpy(state->inkValues, state->referenceValues, channels);
  }
  for (uint32_t i = 0; i < channels; ++i) {
    const int32_t d = state->inkValues[i] - state->referenceValues[i];
    int32_t row = (d - offset + 50) / divisor;
    if (row < 0) row = 0;
    if (row > lastRow) row = lastRow;
    const uint8_t* curve =
        resource.Bytes(static_cast<size_t>(row) * kCurveBytes, kCurveBytes);
    if (curve == nullptr) return ResultBadResource;
    std::memcpy(state->curveTable + state->channelMap[i] * kCurveBytes, curve,
                kCurveBytes);
  }
  return ResultOk;
}

}  // namespace

uint32_t StartCalibration(CmInstance* instance,
                          uint32_t* nextResource) noexcept {
  CalibrationState* state = AllocRecord<CalibrationState>();
  if (state == nullptr) return ResultNoMemory;
  state->self = state;
  const uint32_t channels = CalibratedChannels(instance->lut->channelCount);
  state->curveBlock = AllocBlock(uint64_t{channels} * kCurveBytes, true);
  if (state->curveBlock == nullptr) {
    FreeBlock(state->self);
    return ResultNoMemory;
  }
  state->curveTable = static_cast<uint8_t*>(state->curveBlock);
  std::memcpy(&state->adjust, &instance->adjust, sizeof state->adjust);
  std::memcpy(&state->print, &instance->print, sizeof state->print);
  state->owner = instance;
  instance->calibration = state;

  // The state's arrays hold 20 channels: a table needing more stays
  // uncalibrated, as for a malformed record.
  if (channels > kMaxCalibratedChannels ||
      !IsWellFormed(CalibrationRecord(state->adjust), channels)) {
    *nextResource = CMHT_NO_RESOURCE;
    return ResultOk;
  }
  state->step = kChannelMap;
  *nextResource = kChannelMapResource;
  return ResultOk;
}

uint32_t ContinueCalibration(CalibrationState* state, ByteReader& resource,
                             uint32_t* nextResource) noexcept {
  if (state == nullptr) return ResultBadResource;
  CmInstance* owner = state->owner;
  const uint32_t channels = CalibratedChannels(owner->lut->channelCount);
  uint32_t result = ResultOk;
  switch (state->step) {
    case kChannelMap:
      result = ReadChannelMap(state, resource, channels);
      if (result != ResultOk) return result;
      state->step = kReference;
      *nextResource = kReferenceResource;
      return ResultOk;

    case kReference:
      result = ReadReference(state, resource, channels);
      if (result != ResultOk) return result;
      state->step = kDirectory;
      *nextResource = owner->resourceBase + kDirectoryOffset;
      return ResultOk;

    case kDirectory: {
      state->step = kCurves;
      // The directory is read with the caller's blocks as they were when
      // the chain started, and with mode key 0.
      std::memcpy(&owner->adjust, &state->adjust, sizeof owner->adjust);
      std::memcpy(&owner->print, &state->print, sizeof owner->print);
      owner->modeKey = 0;
      const int32_t n = SelectColourResource(owner, resource);
      *nextResource = static_cast<uint32_t>(n);
      if (n == 0) return ResultBadResource;
      if (n < 0) return ResultNoMemory;
      return ResultOk;
    }

    case kCurves:
      result = ReadCurves(state, resource, channels);
      if (result != ResultOk) return result;
      *nextResource = CMHT_NO_RESOURCE;
      return ResultOk;

    default:
      return ResultBadResource;
  }
}

void ApplyCalibration(const CalibrationState* state, LutRecord* lut) noexcept {
  if (state == nullptr || lut->table == nullptr) return;
  const uint32_t stride = lut->channelCount;
  const uint32_t channels = CalibratedChannels(stride);
  if (channels > kMaxCalibratedChannels) return;
  const uint64_t points = uint64_t{lut->axisPoints[0]} * lut->axisPoints[1] *
                          lut->axisPoints[2] * lut->axisPoints[3];
  uint8_t* point = lut->table;
  for (uint64_t p = 0; p < points; ++p, point += stride) {
    for (uint32_t k = 0; k < channels; ++k) {
      point[k] = state->curveTable[k * kCurveBytes + point[k]];
    }
  }
}

uint32_t ReleaseCalibration(CmInstance* instance) noexcept {
  CalibrationState* state = instance->calibration;
  if (state == nullptr) return ResultOk;
  if (state->curveBlock != nullptr) {
    if (FreeBlock(state->curveBlock) != 0) return ResultReleaseFailed;
    state->curveBlock = nullptr;
    state->curveTable = nullptr;
  }
  if (FreeBlock(state->self) != 0) return ResultReleaseFailed;
  instance->calibration = nullptr;
  return ResultOk;
}

}  // namespace cmht
