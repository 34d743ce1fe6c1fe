// The halftone negotiation: one HalftoneSetResource call per resource.
//
// Monochrome: resource list -> threshold matrix -> dot ratios (3 calls).
// Colour: resource list -> grid -> threshold matrix -> dot ratios (4 calls).
// Each call first advances the phase, so a failed call has used up its phase;
// a failure in any phase marks the instance (negotiationFailed) and the
// engines then refuse it. Calls after the last phase answer
// ResultBadResource and change nothing but the phase.
#include <cstdint>

#include "halftone/halftone_entry.h"
#include "halftone/halftone_instance.h"
#include "halftone/resources/halftone_resources.h"

namespace cmht {

namespace {

constexpr uint32_t kGridWorkBytes = 1024;
constexpr int32_t kMaxShift = 32767;  // S - Q must fit a signed 16-bit word

// The matrix, the grid work area with its index view, and the threshold
// curve: the threshold-matrix phase of both variants.
uint32_t TakeMatrix(HalftoneInstance* ht, ByteReader& resource,
                    uint32_t* next) {
  uint32_t status = ReadSelection(next, &ht->curveChoice, ht->lut.selection,
                                  ht->print.colourFlag);
  if (status != ResultOk) return status;
  status = ReadMatrix(ht, resource);
  if (status != ResultOk) return status;
  BlockEntry& work = ht->blocks[kGridWork];
  status = AllocBlockEntry(work, kGridWorkBytes, true);
  if (status != ResultOk) return status;
  ht->blocks[kGridIndex] = {kGridWorkBytes / 2, work.data + kGridWorkBytes / 2,
                            nullptr};
  if (ht->print.colourFlag != 0) BuildGridIndex(ht);
  return SelectThresholdCurve(ht->thresholdCurve, ht->print.xResolution,
                              ht->curveChoice);
}

// The threshold of a 16-bit ink amount: the curve at its high byte (at
// least 1), on the 16-bit scale.
int32_t ThresholdOf(const HalftoneInstance* ht, int32_t amount) {
  const int32_t level = amount >> 8;
  return ht->thresholdCurve[level == 0 ? 1 : level] * 256;
}

bool WithinShift(int32_t d) { return d >= -kMaxShift && d <= kMaxShift; }

// The dot ratios of both variants: the header, the triples. Writes the
// header's kind to *header.
uint32_t TakeDotRatios(HalftoneInstance* ht, ByteReader& resource,
                       DotRatioHeader* header) {
  *header = CheckDotRatioHeader(resource);
  if (*header == kDotRatiosBad) return ResultBadResource;
  const size_t first = *header == kDotRatiosBare ? 0 : kDotRatioTriplesOffset;
  return ReadDotRatios(ht->dotRatios, resource, first);
}

uint32_t MonoDotRatios(HalftoneInstance* ht, ByteReader& resource,
                       uint32_t* next) {
  *next = CMHT_NO_RESOURCE;
  uint32_t cellScale[256];
  BuildCellScale(ht, cellScale);
  DotRatioHeader header;
  uint32_t status = TakeDotRatios(ht, resource, &header);
  if (status != ResultOk) return status;

  if (!HasLevelPairsKind(resource, header)) {
    ht->ratioKind = 1;
    BuildDotBounds(ht, cellScale, false);
    // The only way the jitter curve can fail is memory; the negotiation
    // reports it as unusable dot ratios.
    if (BuildJitterCurve(ht->blocks[kLevelTable], ht->lut.grayRamp) != ResultOk)
      return ResultBadDotRatios;
    return ResultOk;
  }

  ht->ratioKind = 2;
  uint32_t a[256], b[256];
  if (!ReadLevelPairs(resource, a, b)) return ResultBadResource;
  // Code-3 cells per ink level: B in 1/65535 of the (scaled) matrix. The
  // product stays below 2^32.
  const uint32_t cells = static_cast<uint32_t>(ScaledCells(ht));
  int32_t s[256], q[256];
  for (int i = 0; i < 256; ++i) {
    ht->largeCells[i] = (b[i] * cells) / 65535;
    s[i] = static_cast<int32_t>(a[i] + b[i]);
    if (s[i] > 65535) return ResultBadResource;
    q[i] = ThresholdOf(ht, s[i]);
    if (!WithinShift(q[i] - s[i])) return ResultBadResource;
  }
  return BuildToneTable(ht->blocks[kLevelTable], ht->lut, s, q,
                        ht->thresholdCurve[0] * 256, ht->largeCells);
}

uint32_t SetResourceMono(HalftoneInstance* ht, ByteReader& resource,
                         uint32_t* next) {
  switch (ht->phase) {
    case 1: {
      uint32_t status = ReadResourceList(ht->resourceList, resource);
      if (status != ResultOk) return status;
      status = PickResourceNumber(next, ht->resourceList, ht->print.xResolution,
                                  ht->print.yResolution);
      if (status != ResultOk) return status;
      ht->errorLineCount = 1;
      return AllocErrorLines(ht, 1, ht->print.lineWidth);
    }
    case 2:
      return TakeMatrix(ht, resource, next);
    default:
      return MonoDotRatios(ht, resource, next);
  }
}

// A kind-2 resource handed to a colour instance: its level pairs are checked
// and then dropped.
uint32_t CheckColourLevelPairs(const HalftoneInstance* ht,
                               ByteReader& resource) {
  if ((ht->print.halftoneMode & 0xF) != 2) return ResultUnsupported;
  uint32_t a[256], b[256];
  if (!ReadLevelPairs(resource, a, b)) return ResultBadResource;
  // A level counts when its A is non-zero, or its B when every A (level 0
  // included) is zero.
  bool anyA = false;
  for (int j = 0; j < 256; ++j) anyA = anyA || a[j] != 0;
  for (int j = 1; j < 256; ++j) {
    if ((anyA ? a[j] : b[j]) == 0) continue;
    const int32_t s = static_cast<int32_t>(a[j] + b[j]);
    if (s > 65535) return ResultBadResource;
    if (!WithinShift(s - ThresholdOf(ht, s))) return ResultBadResource;
  }
  return ResultOk;
}

uint32_t SetResourceColour(HalftoneInstance* ht, ByteReader& resource,
                           uint32_t* next) {
  switch (ht->phase) {
    case 1: {
      const uint32_t status = ReadResourceList(ht->resourceList, resource);
      if (status != ResultOk) return status;
      *next = static_cast<uint32_t>(
          static_cast<int32_t>(static_cast<int16_t>(ht->resourceList[0])));
      // An empty list would read as the end of the negotiation.
      if (*next == CMHT_NO_RESOURCE) return ResultBadResource;
      if (ht->print.colourFlag != 1) return ResultUnsupported;
      ht->errorLineCount = 5;
      return AllocErrorLines(ht, 5, ht->print.lineWidth);
    }
    case 2: {
      const uint32_t status = PickResourceNumber(
          next, ht->resourceList, ht->print.xResolution, ht->print.yResolution);
      if (status != ResultOk) return status;
      return BuildColourGrid(ht->blocks[kLevelTable], ht->lut, resource);
    }
    case 3:
      return TakeMatrix(ht, resource, next);
    default: {
      *next = CMHT_NO_RESOURCE;
      uint32_t cellScale[256];
      BuildCellScale(ht, cellScale);
      DotRatioHeader header;
      uint32_t status = TakeDotRatios(ht, resource, &header);
      if (status != ResultOk) return status;
      if (HasLevelPairsKind(resource, header)) {
        status = CheckColourLevelPairs(ht, resource);
        if (status != ResultOk) return status;
      }
      BuildDotBounds(ht, cellScale, true);
      return ResultOk;
    }
  }
}

}  // namespace

uint32_t SetHalftoneResource(HalftoneInstance* ht, ByteReader& resource,
                             uint32_t* next) noexcept {
  if (ht->print.group != 1) return ResultUnsupported;
  // The phase never wraps back to the start of the negotiation.
  if (ht->phase != UINT32_MAX) ht->phase += 1;
  if (ht->phase > LastPhase(ht->print)) return ResultBadResource;
  const bool colour = ht->print.colourFlag != 0;
  uint32_t status = ResultBadResource;  // no resource at all
  if (resource.data() != nullptr)
    status = colour ? SetResourceColour(ht, resource, next)
                    : SetResourceMono(ht, resource, next);
  if (status != ResultOk) ht->negotiationFailed = 1;
  return status;
}

}  // namespace cmht
