// Halftone: the band checks, the choice of engine and the call.
#include <cstdint>
#include <cstring>

#include "halftone/engines/band_frame.h"
#include "halftone/engines/engines.h"
#include "halftone/halftone_entry.h"
#include "halftone/halftone_instance.h"

namespace cmht {

namespace {

// The dispatch table: rows tested in order, the first that matches names
// the engine (kNone: no engine fits).
enum class ModeIs : uint8_t { k18, k2, kOther };
enum class ColourIs : uint8_t { kAny, kMono, kColour };
enum class KindIs : uint8_t { kAny, k1, k2, kNot1, kNot2 };
enum class RatioIs : uint8_t {
  kAny,
  kNot180,  // X != 180 or Y != 180
  kSquare,  // X = Y
  kWide,    // X = 2Y
  kTall,    // 2X = Y
  kQuad,    // X = 4Y
};

struct DispatchRow {
  ModeIs mode;
  ColourIs colour;
  KindIs kind;
  RatioIs ratio;
  EngineKind engine;
};

using enum EngineKind;
constexpr DispatchRow kDispatch[] = {
    {ModeIs::k18, ColourIs::kAny, KindIs::kAny, RatioIs::kNot180, kNone},
    {ModeIs::k18, ColourIs::kColour, KindIs::kAny, RatioIs::kAny,
     kColourEngine180},
    {ModeIs::k18, ColourIs::kMono, KindIs::k1, RatioIs::kAny, kJitterEngine},
    {ModeIs::k18, ColourIs::kMono, KindIs::kNot1, RatioIs::kAny, kNone},
    {ModeIs::k2, ColourIs::kColour, KindIs::kAny, RatioIs::kSquare,
     kColourEngineSquare},
    {ModeIs::k2, ColourIs::kColour, KindIs::kAny, RatioIs::kWide,
     kColourEngineDouble},
    {ModeIs::k2, ColourIs::kColour, KindIs::kAny, RatioIs::kAny, kNone},
    {ModeIs::k2, ColourIs::kMono, KindIs::k1, RatioIs::kSquare, kJitterEngine},
    {ModeIs::k2, ColourIs::kMono, KindIs::k1, RatioIs::kTall,
     kJitterEngineTall},
    {ModeIs::k2, ColourIs::kMono, KindIs::k1, RatioIs::kWide, kJitterEngine},
    {ModeIs::k2, ColourIs::kMono, KindIs::k2, RatioIs::kWide,
     kToneEngineDouble},
    {ModeIs::k2, ColourIs::kMono, KindIs::k2, RatioIs::kQuad, kToneEngineQuad},
    {ModeIs::k2, ColourIs::kMono, KindIs::kAny, RatioIs::kAny, kNone},
    {ModeIs::kOther, ColourIs::kColour, KindIs::kAny, RatioIs::kAny, kNone},
    {ModeIs::kOther, ColourIs::kMono, KindIs::kNot2, RatioIs::kAny, kNone},
    {ModeIs::kOther, ColourIs::kMono, KindIs::k2, RatioIs::kWide,
     kBinaryEngineDouble},
    {ModeIs::kOther, ColourIs::kMono, KindIs::k2, RatioIs::kAny, kBinaryEngine},
};

using Engine = uint32_t (*)(HalftoneInstance&, const Band&) noexcept;

// Indexed by EngineKind.
constexpr Engine kEngines[] = {
    nullptr,         ToneEngineDouble,   BinaryEngineDouble, BinaryEngine,
    ToneEngineQuad,  JitterEngine,       JitterEngineTall,   ColourEngineSquare,
    ColourEngine180, ColourEngineDouble,
};
static_assert(sizeof kEngines / sizeof kEngines[0] ==
              static_cast<size_t>(kColourEngineDouble) + 1);

bool Matches(const DispatchRow& r, uint32_t mode, bool colour, uint32_t kind,
             uint64_t x, uint64_t y) {
  const ModeIs m = mode == 18  ? ModeIs::k18
                   : mode == 2 ? ModeIs::k2
                               : ModeIs::kOther;
  if (r.mode != m) return false;
  if (r.colour == ColourIs::kMono && colour) return false;
  if (r.colour == ColourIs::kColour && !colour) return false;
  switch (r.kind) {
    case KindIs::kAny:
      break;
    case KindIs::k1:
      if (kind != 1) return false;
      break;
    case KindIs::k2:
      if (kind != 2) return false;
      break;
    case KindIs::kNot1:
      if (kind == 1) return false;
      break;
    case KindIs::kNot2:
      if (kind == 2) return false;
      break;
  }
  // The products are 64-bit: twice or four times a resolution never wraps.
  switch (r.ratio) {
    case RatioIs::kAny:
      return true;
    case RatioIs::kNot180:
      return x != 180 || y != 180;
    case RatioIs::kSquare:
      return x == y;
    case RatioIs::kWide:
      return x == 2 * y;
    case RatioIs::kTall:
      return 2 * x == y;
    case RatioIs::kQuad:
      return x == 4 * y;
  }
  return false;
}

// The level table holds what the engine of the kind reads.
bool LevelTableFits(const BlockEntry& table, EngineKind kind) {
  switch (kind) {
    case kToneEngineDouble:
    case kBinaryEngineDouble:
    case kBinaryEngine:
    case kToneEngineQuad:
      return table.size >= 256 * 8;  // two u32 words per input level
    case kJitterEngine:
    case kJitterEngineTall: {
      // Words 0 to L + 255 are read.
      if (table.size < 2) return false;
      uint16_t word0;
      std::memcpy(&word0, table.data, 2);
      const auto window = static_cast<int16_t>(word0);
      return window >= 1 && table.size >= 2 * (uint64_t(window) + 256);
    }
    default:
      return table.size >= 4 * 32768;  // 32 x 32 x 32 nodes of four bytes
  }
}

// The tables every engine of the kind reads are in place. A complete
// negotiation leaves them so; this keeps a damaged instance from being run
// through missing tables.
bool TablesInPlace(const HalftoneInstance& ht, EngineKind kind, bool colour) {
  const uint32_t lines = colour ? 4 : 1;
  if (ht.errorLineCount < lines) return false;
  for (uint32_t p = 0; p < lines; ++p) {
    if (ht.blocks[kErrorLines + p].data == nullptr) return false;
  }
  const uint64_t lineBytes = 4 * (uint64_t{ht.print.lineWidth} + 64);
  if (ht.blocks[kErrorLines].size < lines * lineBytes) return false;
  const BlockEntry& table = ht.blocks[kLevelTable];
  if (table.data == nullptr || !LevelTableFits(table, kind)) return false;
  if (colour && (ht.blocks[kGridIndex].data == nullptr ||
                 ht.blocks[kGridIndex].size < 512)) {
    return false;
  }
  // The column is masked with matrixWidth - 1, which stays inside a row of
  // any width from 1 to 256 (only a power of two uses every column).
  const uint32_t w = ht.matrixWidth;
  const uint32_t h = ht.matrixHeight;
  return ht.blocks[kMatrix].data != nullptr && w >= 1 && w <= 256 && h >= 1 &&
         h <= 256 && ht.blocks[kMatrix].size >= 2 * uint64_t{w} * h;
}

}  // namespace

EngineKind ChooseEngine(const HalftoneInstance& ht) noexcept {
  const PrintParams& p = ht.print;
  for (const DispatchRow& row : kDispatch) {
    if (Matches(row, p.halftoneMode, p.colourFlag != 0, ht.ratioKind,
                p.xResolution, p.yResolution)) {
      return row.engine;
    }
  }
  return kNone;
}

uint32_t RunHalftone(HalftoneInstance* instance, const uint8_t* source,
                     uint8_t* destination, uint64_t planeStride,
                     uint32_t firstDot, uint32_t dotCount, uint32_t startColumn,
                     uint32_t reserved1, uint32_t row, uint32_t mustBeZero,
                     uint64_t reserved2) noexcept {
  if (instance == nullptr) return ResultBadParameter;
  HalftoneInstance& ht = *instance;
  if (uint64_t{startColumn} + dotCount > ht.print.lineWidth) {
    return ResultBandTooLong;
  }
  if (mustBeZero != 0) return ResultReservedFlag;

  // The negotiation has ended only when every call up to the last phase
  // succeeded; once one failed, the instance never halftones.
  const bool colour = ht.print.colourFlag != 0;
  if (ht.phase < LastPhase(ht.print) || ht.negotiationFailed != 0) {
    return ResultBadParameter;
  }

  const EngineKind kind = ChooseEngine(ht);
  if (kind == kNone) return ResultUnsupported;

  const bool oneBit = kind == kBinaryEngine || kind == kBinaryEngineDouble;
  if (firstDot > (oneBit ? 7u : 3u)) return ResultBadParameter;
  if (source == nullptr || destination == nullptr ||
      !TablesInPlace(ht, kind, colour)) {
    return ResultBadParameter;
  }

  const Band band = {source,   destination, planeStride, firstDot,
                     dotCount, startColumn, reserved1,   row,
                     0,        reserved2};
  return kEngines[static_cast<size_t>(kind)](ht, band);
}

}  // namespace cmht
