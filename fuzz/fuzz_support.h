// What the fuzz targets share: the splitting of an input into parameters and
// resources, exact-size copies of the resources (so that AddressSanitizer
// sees every byte read past a resource's end), a careful caller of the two
// negotiations and of Halftone, and the checks that turn a broken promise of
// the library into a crash the fuzzer keeps.
//
// Input layout, the same for every target:
//   [section 0] kSection [section 1] kSection ... [parameter bytes]
// The last ParamBytes() bytes of the input are the target's parameters (read
// front to back; missing bytes read 0, so a short input is still one case).
// The rest is cut into sections at kSection and each section into resources
// at kCut. A target says which section holds what.
#ifndef CMHT_FUZZ_FUZZ_SUPPORT_H
#define CMHT_FUZZ_FUZZ_SUPPORT_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "cmht/cmht.h"
#include "refusals.h"
#include "support/colour_caller.h"

// Each target defines it; libFuzzer or replay_main.cc calls it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace cmht::fuzz {

using test::ColourCaller;
using test::ColourKnobs;
using test::MakeColourCaller;
using test::Resource;
using test::VisitColourKnobs;

// Markers. Chosen outside printable text and away from the resource
// signatures; a marker inside a resource only moves a cut.
inline constexpr uint8_t kSection[4] = {0xF1, 0x5E, 0xC7, 0x10};
inline constexpr uint8_t kCut[4] = {0xC0, 0x7F, 0xE5, 0x2C};

// Aborts with a message naming the broken promise; the fuzzer keeps the
// input. Used for the library's documented behaviour, never for bad input.
[[noreturn]] void Fail(const char* what, uint32_t value);
#define CMHT_FUZZ_CHECK(cond, value) \
  ((cond) ? (void)0 : ::cmht::fuzz::Fail(#cond, static_cast<uint32_t>(value)))

// True for every code a set-resource call or Halftone may return.
bool KnownResult(uint32_t result);

// Reads the parameter bytes front to back; past the end everything is 0.
class ParamReader {
 public:
  explicit ParamReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  uint8_t U8();
  int8_t I8() { return static_cast<int8_t>(U8()); }
  uint16_t U16();
  int16_t I16() { return static_cast<int16_t>(U16()); }
  uint32_t U32();
  // Moves on to byte pos (a target's next block of parameters).
  void SkipTo(size_t pos) { pos_ = pos > pos_ ? pos : pos_; }
  size_t pos() const { return pos_; }

 private:
  std::span<const uint8_t> bytes_;
  size_t pos_ = 0;
};

// The resources of one section, handed out in order.
class ResourceFeed {
 public:
  ResourceFeed() = default;
  explicit ResourceFeed(std::span<const uint8_t> section);
  // The given resources in order (they must outlive the feed).
  explicit ResourceFeed(std::vector<std::span<const uint8_t>> pieces)
      : pieces_(std::move(pieces)) {}
  bool empty() const { return next_ >= pieces_.size(); }
  // The next resource, or an empty one when none is left.
  Resource Next(bool terminated = false);
  std::span<const uint8_t> Piece(size_t i) const;
  size_t count() const { return pieces_.size(); }

 private:
  std::vector<std::span<const uint8_t>> pieces_;
  size_t next_ = 0;
};

class FuzzInput {
 public:
  FuzzInput(const uint8_t* data, size_t size, size_t paramBytes);
  ParamReader params() const { return ParamReader(params_); }
  // Everything before the parameters, uncut.
  std::span<const uint8_t> Front() const { return front_; }
  // Section i, or an empty span when the input has fewer.
  std::span<const uint8_t> Section(size_t i) const;

 private:
  std::vector<uint8_t> params_;
  std::span<const uint8_t> front_;
  std::vector<std::span<const uint8_t>> sections_;
};

// Cuts bytes at every occurrence of the four-byte marker.
std::vector<std::span<const uint8_t>> Cut(std::span<const uint8_t> bytes,
                                          const uint8_t (&marker)[4]);

// Fake platform layer of the fuzz targets (fuzz_platform.cc).
void ResetPlatform(uint8_t failAt);  // failAt < 64: that allocation fails
int LiveBlocks();

inline constexpr size_t kColourParamBytes = 64;

// Reads any fixed-width integer of a knob block, little-endian.
struct KnobReader {
  ParamReader& p;
  template <typename T>
  void operator()(T& field) {
    uint64_t v = 0;
    for (size_t i = 0; i < sizeof(T); ++i) v |= uint64_t{p.U8()} << (8 * i);
    field = static_cast<T>(v);
  }
};
struct KnobWriter {
  std::vector<uint8_t>& out;
  template <typename T>
  void operator()(const T& field) {
    const uint64_t v = static_cast<uint64_t>(field);
    for (size_t i = 0; i < sizeof(T); ++i) out.push_back(uint8_t(v >> (8 * i)));
  }
};

// Reads kColourParamBytes parameter bytes.
ColourKnobs ReadColourKnobs(ParamReader& params);
// The kColourParamBytes bytes that ReadColourKnobs reads back as k.
std::vector<uint8_t> ColourKnobBytes(const ColourKnobs& k);

struct ColourRun {
  CmInstance* cm = nullptr;  // null when CmNew failed
  uint32_t result = 0;       // of the last call
  bool complete = false;     // result 0 with CMHT_NO_RESOURCE
  bool failed = false;
  int calls = 0;
  std::vector<uint32_t> answers;  // result and nextResource of every call
};

// CmNew, then CmSetResourceEx (sized false: CmSetResource, each resource
// followed by a NUL) with the feed's resources while the library asks for
// more (at most maxCalls); then, when extraCalls is set, one call after the
// end, checked to give 0x300 without touching nextResource.
ColourRun RunColourNegotiation(ColourCaller& caller, ResourceFeed& feed,
                               int maxCalls, bool extraCall, bool sized = true);

// Checks that two records hold the same values, table and selection.
void CheckSameLut(const LutRecord& a, const LutRecord& b);

// After a colour negotiation: touches every byte of the record and, when
// the negotiation completed, runs it again through the plain entry point
// with the resources of `again` (texts ended by NUL) and the same failing
// allocation: every field the formats announce lay inside the resources,
// so it must answer and build exactly the same.
void CheckPlainAgrees(const ColourRun& run, ColourCaller& caller,
                      ResourceFeed again, uint8_t failAt);

// Checks the finished record: the table and the selection block hold the
// bytes it announces. Returns a sum of every byte so that nothing is
// optimised away.
uint32_t TouchLut(const LutRecord& lut);

// The halftone side: the band calls, as they sit in the input's tail.
struct BandKnobs {
  uint8_t shape;  // bits 0-3 firstDot; 4-5 both set: mustBeZero 1;
                  // 6: dotCount = ~dotCount; 7: startColumn high
  uint16_t dotCount;
  uint16_t startColumn;
  uint8_t rowStep;      // rows advance by this from band to band
  uint8_t strideExtra;  // colour: plane stride beyond the plane's bytes
  uint8_t fill;         // the destination's bytes before the call
  uint32_t spare;
};
inline constexpr int kMaxBands = 6;
struct BandPlanKnobs {
  uint8_t head;  // count = head % 7; bit 7: a band before the end;
                 // bit 6: set-resource calls go on after a failure
  BandKnobs bands[kMaxBands];
};
template <typename V, typename K>
void VisitBandKnobs(V& v, K& k) {
  v(k.head);
  for (auto& b : k.bands) {
    v(b.shape);
    v(b.dotCount);
    v(b.startColumn);
    v(b.rowStep);
    v(b.strideExtra);
    v(b.fill);
    v(b.spare);
  }
}
inline constexpr size_t kBandParamBytes = 1 + kMaxBands * 12;

struct Band {
  uint32_t firstDot;
  uint32_t dotCount;
  uint32_t startColumn;
  uint32_t row;
  uint32_t mustBeZero;
  uint32_t strideExtra;
  uint8_t fill;
};
struct BandPlan {
  int count = 0;
  bool beforeEnd = false;  // one band while the negotiation still runs
  bool goOn = false;       // hand in the rest after a failed call
  Band bands[kMaxBands];
};
BandPlan ReadBandPlan(ParamReader& params);
std::vector<uint8_t> BandKnobBytes(const BandPlanKnobs& k);

struct HalftoneRun {
  bool complete = false;          // every call 0, the last CMHT_NO_RESOURCE
  std::vector<uint32_t> answers;  // every result (and nextResource)
  std::vector<uint8_t> dots;      // every band's destination bytes
};

// HalftoneNew with the record, HalftoneSetResourceEx (sized false:
// HalftoneSetResource) with the feed's resources while asked, a call after
// the end when extraCall is set, and the planned bands (sources taken from
// pool, exactly as long as the band needs; destinations exactly as long as
// the band writes). Every Halftone result is checked against the
// documented order of the checks. With rejectedBetween, calls that
// Halftone must refuse precede every band (on the next row, so that a
// refused call that moved the band state would show in the dots). The
// instance is deleted before returning.
HalftoneRun RunHalftone(const PrintParams& print, const LutRecord* lut,
                        ResourceFeed& feed, const BandPlan& plan,
                        std::span<const uint8_t> pool, bool extraCall,
                        bool sized = true, bool rejectedBetween = false);

// Deletes the colour instance and checks that every block came back but
// the kept ones of instances that live across inputs (fuzz_platform.cc).
void Finish(CmInstance* cm, int kept = 0);

}  // namespace cmht::fuzz

#endif
