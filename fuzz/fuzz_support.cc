/*
 * Cuts a fuzzed input into parameter bytes and resources, drives the library's colour and halftone
 * negotiations with them, and aborts when an answer breaks an expectation. FuzzInput comes first:
 * it empties the refusal list and owns the parameter copy, while its sections stay views into the
 * caller's data. The parameter readers turn the tail into knobs and a band plan, and a
 * ResourceFeed hands out the pieces of a section. RunColourNegotiation leaves its instance to the
 * caller, because RunHalftone works from that instance's record; the halftone instance is created
 * and deleted inside RunHalftone.
 */
#include "fuzz_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace cmht::fuzz {

void Fail(const char* what, uint32_t value) {
  std::fprintf(stderr, "cmht fuzz: broken promise: %s (value 0x%x)\n", what,
               static_cast<unsigned>(value));
  std::abort();
}

// A result code added to the library has to be added here too, or the checks after the
// set-resource and Halftone calls abort on it.
bool KnownResult(uint32_t r) {
  switch (r) {
    case ResultOk:
    case ResultNoMemory:
    case ResultUnsupported:
    case ResultBadParameter:
    case ResultBadValue:
    case ResultBandTooLong:
    case ResultReservedFlag:
    case ResultBadResource:
    case ResultBadDotRatios:
      return true;
    default:
      return false;
  }
}

namespace {
// Grows over one input: NoteRefusal appends, and the next FuzzInput clears it.
std::vector<std::string> refusals;
}  // namespace

// An entry is the call's name and the code in hex, such as "CmSetResource 0x300". The longest code
// text, a space, 0x, eight digits and the NUL, takes 12 of the 16 bytes.
void NoteRefusal(const char* call, uint32_t result) {
  char code[16];
  std::snprintf(code, sizeof code, " 0x%x", static_cast<unsigned>(result));
  refusals.push_back(call + std::string(code));
}

const std::vector<std::string>& Refusals() { return refusals; }

// The position advances even past the end, so pos() counts the bytes asked for and a short input
// keeps the same parameter offsets as a full one.
uint8_t ParamReader::U8() {
  return pos_ < bytes_.size() ? bytes_[pos_++] : (pos_++, uint8_t{0});
}
uint16_t ParamReader::U16() {
  // The low byte is read in a statement of its own because the operands of | have no fixed
  // evaluation order. Bytes 34 12 give 0x1234.
  const uint16_t lo = U8();
  return static_cast<uint16_t>(lo | (U8() << 8));
}
uint32_t ParamReader::U32() {
  const uint32_t lo = U16();
  return lo | (static_cast<uint32_t>(U16()) << 16);
}

// Gives one piece more than there are markers, so the result is never empty: two adjacent markers
// enclose an empty piece, and empty input gives one empty piece. The pieces are views, so the
// bytes must outlive them.
std::vector<std::span<const uint8_t>> Cut(std::span<const uint8_t> bytes,
                                          const uint8_t (&marker)[4]) {
  std::vector<std::span<const uint8_t>> pieces;
  size_t start = 0;
  size_t i = 0;
  while (bytes.size() >= 4 && i + 4 <= bytes.size()) {
    if (std::memcmp(bytes.data() + i, marker, 4) == 0) {
      pieces.push_back(bytes.subspan(start, i - start));
      i += 4;
      start = i;
    } else {
      ++i;
    }
  }
  pieces.push_back(bytes.subspan(start));
  return pieces;
}

// Cut returns a single empty piece for an empty section, and that case is dropped. A section
// holding just one marker has two empty pieces and keeps both as empty resources.
ResourceFeed::ResourceFeed(std::span<const uint8_t> section)
    : pieces_(Cut(section, kCut)) {
  // An empty section holds no resource at all.
  if (pieces_.size() == 1 && pieces_[0].empty()) pieces_.clear();
}

// Once the feed is empty, next_ stays put and repeated calls give empty resources; the extra calls
// after a negotiation's end rely on this.
Resource ResourceFeed::Next(bool terminated) {
  if (empty()) return Resource();
  return Resource(pieces_[next_++], terminated);
}

std::span<const uint8_t> ResourceFeed::Piece(size_t i) const {
  return i < pieces_.size() ? pieces_[i] : std::span<const uint8_t>();
}

FuzzInput::FuzzInput(const uint8_t* data, size_t size, size_t paramBytes) {
  refusals.clear();
  const std::span<const uint8_t> all(data, size);
  // Parameters take precedence when the input is short. With paramBytes 139 and 100 bytes of
  // input, all 100 become parameters, 39 zeros follow, and nothing is left for the sections.
  const size_t taken = std::min(paramBytes, size);
  params_.assign(all.end() - static_cast<ptrdiff_t>(taken), all.end());
  params_.resize(paramBytes, 0);
  front_ = all.first(size - taken);
  sections_ = Cut(front_, kSection);
}

std::span<const uint8_t> FuzzInput::Section(size_t i) const {
  return i < sections_.size() ? sections_[i] : std::span<const uint8_t>();
}

ColourKnobs ReadColourKnobs(ParamReader& p) {
  // The block takes kColourParamBytes however few of them the knobs use, so the parameters behind
  // it keep their place when a knob is added.
  const size_t start = p.pos();
  ColourKnobs k{};
  KnobReader reader{p};
  VisitColourKnobs(reader, k);
  p.SkipTo(start + kColourParamBytes);
  return k;
}

std::vector<uint8_t> ColourKnobBytes(const ColourKnobs& k) {
  std::vector<uint8_t> out;
  KnobWriter writer{out};
  VisitColourKnobs(writer, k);
  out.resize(kColourParamBytes, 0);
  return out;
}

// A run may end neither complete nor failed, when the feed runs dry or maxCalls is reached while
// the library still asks for more.
ColourRun RunColourNegotiation(ColourCaller& caller, ResourceFeed& feed,
                               int maxCalls, bool extraCall, bool sized) {
  ColourRun run;
  // A marker value that shows whether the library wrote nextResource; it is set again before later
  // calls.
  uint32_t next = 0xDEADBEEF;
  run.result = CmNew(&caller.adjust, &caller.print, 0, &next, &run.cm);
  CMHT_FUZZ_CHECK(next == 0, next);  // written before anything can fail
  if (run.result != ResultOk) {
    CMHT_FUZZ_CHECK(run.result == ResultNoMemory, run.result);
    run.cm = nullptr;
    run.failed = true;
    return run;
  }
  while (run.calls < maxCalls && !feed.empty()) {
    const Resource r = feed.Next(!sized);
    next = 0xDEADBEEF;
    run.result = sized ? CmSetResourceEx(run.cm, r.data(), r.size(), &next)
                       : CmSetResource(run.cm, r.data(), &next);
    ++run.calls;
    // Both values are kept even on failure, so comparing two runs also compares what a failed call
    // left in next.
    run.answers.push_back(run.result);
    run.answers.push_back(next);
    CMHT_FUZZ_CHECK(KnownResult(run.result), run.result);
    if (run.result != ResultOk) {
      NoteRefusal("CmSetResource", run.result);
      run.failed = true;
      break;
    }
    if (next == CMHT_NO_RESOURCE) {
      run.complete = true;
      break;
    }
  }
  // An abandoned negotiation is excluded because it may still accept a resource. The late call is
  // left out of answers and calls, so a run with it still compares equal to one without.
  if (extraCall && (run.complete || run.failed)) {
    const Resource r = feed.Next();
    next = 0xDEADBEEF;
    const uint32_t late = CmSetResourceEx(run.cm, r.data(), r.size(), &next);
    CMHT_FUZZ_CHECK(late == ResultBadResource, late);
    CMHT_FUZZ_CHECK(next == 0xDEADBEEF, next);
  }
  return run;
}

void CheckSameLut(const LutRecord& a, const LutRecord& b) {
  // Only the bytes in front of table are compared raw, since the pointers differ between
  // instances. A field placed behind table needs a check of its own.
  constexpr size_t kValues = offsetof(LutRecord, table);
  CMHT_FUZZ_CHECK(std::memcmp(&a, &b, kValues) == 0, 0);
  CMHT_FUZZ_CHECK(a.colourResource == b.colourResource, a.colourResource);
  CMHT_FUZZ_CHECK(a.halftoneResource == b.halftoneResource, a.halftoneResource);
  CMHT_FUZZ_CHECK((a.table == nullptr) == (b.table == nullptr), 0);
  if (a.table != nullptr) {
    // Channels times the points of the axes: 20 channels on four axes of 36 points make 33,592,320
    // bytes. Leaving the loop past 2^28 keeps a wrong count from growing further.
    uint64_t bytes = a.channelCount;
    for (uint32_t points : a.axisPoints) {
      bytes *= points;
      if (bytes > (uint64_t{1} << 28)) break;
    }
    bytes = std::min<uint64_t>(bytes, uint64_t{1} << 28);
    CMHT_FUZZ_CHECK(std::memcmp(a.table, b.table, bytes) == 0, 0);
  }
  CMHT_FUZZ_CHECK((a.selection == nullptr) == (b.selection == nullptr), 0);
  if (a.selection != nullptr) {
    CMHT_FUZZ_CHECK(std::memcmp(a.selection, b.selection, 24) == 0, 0);
  }
}

// The feed is taken by value, so the caller's copy does not advance. The first instance must still
// be alive for the record comparison and remains the caller's to delete; the second is deleted
// here.
void CheckPlainAgrees(const ColourRun& run, ColourCaller& caller,
                      ResourceFeed again, uint8_t failAt) {
  if (run.cm != nullptr) {
    // The volatile sum keeps the compiler from dropping the reads, which are the purpose of the
    // call.
    volatile uint32_t sum = TouchLut(*CmGetLut(run.cm));
    (void)sum;
  }
  if (!run.complete) return;
  // Restarts the allocation countdown so the rerun meets the same failure point; the count of live
  // blocks is untouched.
  ResetPlatform(failAt);
  const ColourRun plain = RunColourNegotiation(caller, again, 8, false, false);
  CMHT_FUZZ_CHECK(plain.answers == run.answers, plain.result);
  if (plain.cm != nullptr) CheckSameLut(*CmGetLut(run.cm), *CmGetLut(plain.cm));
  CMHT_FUZZ_CHECK(CmDelete(plain.cm) == ResultOk, 0);
}

uint32_t TouchLut(const LutRecord& lut) {
  uint32_t sum = 0;
  const auto* raw = reinterpret_cast<const uint8_t*>(&lut);
  for (size_t i = 0; i < offsetof(LutRecord, table); ++i) sum += raw[i];
  if (lut.table != nullptr) {
    // The table holds the product of the axis counts times the channel
    // count; formed in 64 bits, capped so that a wrong count cannot make
    // this loop run for ever (ASan stops the loop at the block's end).
    uint64_t bytes = lut.channelCount;
    for (uint32_t points : lut.axisPoints) {
      bytes *= points;
      if (bytes > (uint64_t{1} << 28)) break;
    }
    bytes = std::min<uint64_t>(bytes, uint64_t{1} << 28);
    for (uint64_t i = 0; i < bytes; ++i) sum += lut.table[i];
  }
  if (lut.selection != nullptr) {
    // The library's copy is at least 24 bytes long.
    for (size_t i = 0; i < 24; ++i) sum += lut.selection[i];
  }
  return sum;
}

BandPlan ReadBandPlan(ParamReader& p) {
  BandPlanKnobs k{};
  KnobReader reader{p};
  VisitBandKnobs(reader, k);
  BandPlan plan;
  // The flag bits take part in the remainder: head 0x80 is 128, which gives two bands as well as
  // beforeEnd.
  plan.count = k.head % (kMaxBands + 1);
  plan.beforeEnd = (k.head & 0x80) != 0;
  plan.goOn = (k.head & 0x40) != 0;
  uint32_t row = 0;
  for (int i = 0; i < kMaxBands; ++i) {
    const BandKnobs& in = k.bands[i];
    Band& b = plan.bands[i];
    // Reaches 15, beyond the last position of 7 or 3 that RunBand accepts, so refusals of firstDot
    // are exercised too.
    b.firstDot = in.shape & 15;
    b.mustBeZero = (in.shape & 0x30) == 0x30 ? 1 : 0;
    b.dotCount = in.dotCount;
    if (in.shape & 0x40) b.dotCount = 0xFFFFFFFFu - in.dotCount;  // wraps
    b.startColumn = in.startColumn;
    if (in.shape & 0x80) b.startColumn |= 0xFFFF0000u;
    row += in.rowStep;  // the same row, the next, or a gap
    b.row = row;
    b.strideExtra = in.strideExtra & 15;
    b.fill = in.fill;
  }
  return plan;
}

std::vector<uint8_t> BandKnobBytes(const BandPlanKnobs& k) {
  std::vector<uint8_t> out;
  KnobWriter writer{out};
  VisitBandKnobs(writer, k);
  return out;
}

namespace {

uint64_t CeilDiv(uint64_t a, uint64_t b) { return (a + b - 1) / b; }

// The result Halftone must give before any engine runs, or 0 when the band
// passes the checks that come before the engine choice.
uint32_t EarlyResult(const PrintParams& print, const Band& b) {
  // Added in 64 bits: dotCount 0xFFFFFFFA and startColumn 10 make 0x100000004, which 32 bits would
  // cut to 4 and let through. This check comes first, so a band that also has mustBeZero set is
  // expected to give ResultBandTooLong.
  if (uint64_t{b.startColumn} + b.dotCount > print.lineWidth) {
    return ResultBandTooLong;
  }
  if (b.mustBeZero != 0) return ResultReservedFlag;
  return 0;
}

void RunBand(HalftoneInstance* ht, const PrintParams& print, const Band& b,
             std::span<const uint8_t> pool, bool negotiated, HalftoneRun& run) {
  const bool colour = print.colourFlag != 0;
  const uint32_t early = EarlyResult(print, b);
  // A band the library must refuse gets one byte each way: anything it
  // touched beyond that would show.
  uint64_t sourceBytes = 1;
  uint64_t planeBytes = 1;
  uint64_t stride = 0;
  if (early == 0) {
    const uint64_t n = b.dotCount;
    const uint64_t pixel = colour ? 4 : 1;
    const int32_t repeat = print.pixelRepeat;
    if (repeat >= 0) {
      // One source pixel serves repeat + 1 dots: 10 dots at repeat 2 need 4 pixels, which is 16
      // bytes in colour.
      sourceBytes = pixel * CeilDiv(n, uint64_t(repeat) + 1);
    } else {
      // A negative repeat uses one pixel per dot, except that -1 without colour takes two bytes
      // per dot.
      sourceBytes = pixel * n * (repeat == -1 && !colour ? 2 : 1);
    }
    const bool twoBit = print.halftoneMode == 18 || print.halftoneMode == 2;
    const uint64_t bits = twoBit ? 2 : 1;
    // The dots in front of firstDot count as well: firstDot 3 with 6 dots fills 9 bits, so 2
    // bytes, or 18 bits and 3 bytes in a two-bit mode.
    planeBytes = std::max<uint64_t>(1, CeilDiv((b.firstDot + n) * bits, 8));
    sourceBytes = std::max<uint64_t>(1, sourceBytes);
    if (colour) stride = planeBytes + b.strideExtra;
  }
  // A band the library must run but whose buffers this caller cannot have
  // (a huge line): left out.
  constexpr uint64_t kMostBytes = uint64_t{16} << 20;
  // Returns before anything is recorded, so a second run on the same plan skips the same band and
  // the answers still line up.
  if (sourceBytes > kMostBytes || 4 * planeBytes + 3 * 15 > kMostBytes) return;
  std::vector<uint8_t> src(sourceBytes);
  for (size_t i = 0; i < src.size(); ++i) {
    src[i] =
        pool.empty() ? static_cast<uint8_t>(i * 37) : pool[i % pool.size()];
  }
  // Exact-size blocks: a vector's storage is exactly its size for ASan.
  const uint64_t destBytes =
      colour && early == 0 ? 3 * stride + planeBytes : planeBytes;
  // Four planes in colour, the last without its stride padding: planes of 2 bytes with strideExtra
  // 5 give 3 * 7 + 2 = 23 bytes.
  std::unique_ptr<uint8_t[]> dest(new uint8_t[destBytes]);
  std::memset(dest.get(), b.fill, destBytes);
  const uint32_t r =
      Halftone(ht, src.data(), dest.get(), stride, b.firstDot, b.dotCount,
               b.startColumn, 0, b.row, b.mustBeZero, 0);
  CMHT_FUZZ_CHECK(KnownResult(r), r);
  if (early != 0) {
    CMHT_FUZZ_CHECK(r == early, r);
  } else if (!negotiated) {
    CMHT_FUZZ_CHECK(r == ResultBadParameter, r);
  } else {
    CMHT_FUZZ_CHECK(
        r == ResultOk || r == ResultUnsupported || r == ResultBadParameter, r);
    const bool twoBit = print.halftoneMode == 18 || print.halftoneMode == 2;
    // A byte holds four two-bit dots or eight one-bit dots, so a larger firstDot must not succeed.
    if (b.firstDot > (twoBit ? 3u : 7u)) CMHT_FUZZ_CHECK(r != ResultOk, r);
  }
  run.answers.push_back(r);
  run.dots.insert(run.dots.end(), dest.get(), dest.get() + destBytes);
}

}  // namespace

namespace {

// Calls that Halftone must refuse before it touches anything: past the
// line, mustBeZero set, firstDot past every engine's last position.
void RejectedCalls(HalftoneInstance* ht, const PrintParams& print,
                   const Band& b) {
  uint8_t source[4] = {1, 2, 3, 4};
  uint8_t dest[8] = {};
  const uint32_t row = b.row + 1;
  uint32_t r =
      Halftone(ht, source, dest, 2, 0, 1, print.lineWidth, 0, row, 0, 0);
  CMHT_FUZZ_CHECK(r == ResultBandTooLong, r);
  // On a line of width 0 the calls below would also run past the end and give ResultBandTooLong
  // instead of the codes they expect.
  if (print.lineWidth == 0) return;
  r = Halftone(ht, source, dest, 2, 0, 1, 0, 0, row, 1, 0);
  CMHT_FUZZ_CHECK(r == ResultReservedFlag, r);
  r = Halftone(ht, source, dest, 2, 8, 1, 0, 0, row, 0, 0);
  CMHT_FUZZ_CHECK(r == ResultBadParameter || r == ResultUnsupported, r);
}

}  // namespace

HalftoneRun RunHalftone(const PrintParams& print, const LutRecord* lut,
                        ResourceFeed& feed, const BandPlan& plan,
                        std::span<const uint8_t> pool, bool extraCall,
                        bool sized, bool rejectedBetween) {
  HalftoneRun run;
  HalftoneInstance* ht = nullptr;
  uint32_t next = 0xDEADBEEF;
  const uint32_t created = HalftoneNew(&print, lut, 0, &next, &ht);
  // Checked ahead of the result because HalftoneNew must pass on the record's halftone resource
  // even when it fails. The record itself must not be null.
  CMHT_FUZZ_CHECK(next == lut->halftoneResource, next);
  if (created != ResultOk) {
    CMHT_FUZZ_CHECK(created == ResultBadParameter || created == ResultNoMemory,
                    created);
    // After ResultBadParameter, ht still goes to HalftoneDelete, which must answer ResultOk; after
    // ResultNoMemory it does not.
    if (created == ResultBadParameter) {
      CMHT_FUZZ_CHECK(HalftoneDelete(ht) == ResultOk, 0);
    }
    return run;
  }
  bool failed = false;
  for (int calls = 0; calls < 8 && !feed.empty(); ++calls) {
    // Runs between the first and second resource, so a feed with one resource never gets here. The
    // band is marked as not negotiated, and RunBand then expects a refusal.
    if (plan.beforeEnd && calls == 1 && plan.count > 0) {
      RunBand(ht, print, plan.bands[0], pool, false, run);
    }
    const Resource r = feed.Next();
    next = 0xDEADBEEF;
    const uint32_t result =
        sized ? HalftoneSetResourceEx(ht, r.data(), r.size(), &next)
              : HalftoneSetResource(ht, r.data(), &next);
    CMHT_FUZZ_CHECK(KnownResult(result), result);
    run.answers.push_back(result);
    run.answers.push_back(next);
    if (result != ResultOk) {
      NoteRefusal("HalftoneSetResource", result);
      failed = true;
      // A careless driver goes on handing in resources.
      if (!plan.goOn) break;
      continue;
    }
    if (next == CMHT_NO_RESOURCE) {
      // An earlier failure stays on record: a careless driver that reaches the end afterwards does
      // not count as complete.
      run.complete = !failed;
      break;
    }
  }
  if (extraCall && (run.complete || failed)) {
    const Resource r = feed.Next();
    next = 0xDEADBEEF;
    const uint32_t late =
        sized ? HalftoneSetResourceEx(ht, r.data(), r.size(), &next)
              : HalftoneSetResource(ht, r.data(), &next);
    // After a failed negotiation the late call is made, but its answer is left open; only a
    // completed one must refuse it and leave next alone.
    if (run.complete) {
      CMHT_FUZZ_CHECK(late == ResultBadResource, late);
      CMHT_FUZZ_CHECK(next == 0xDEADBEEF, next);
    }
  }
  // The bands run even when the negotiation did not complete; RunBand then expects
  // ResultBadParameter wherever no earlier check applies.
  for (int i = 0; i < plan.count; ++i) {
    if (rejectedBetween) RejectedCalls(ht, print, plan.bands[i]);
    RunBand(ht, print, plan.bands[i], pool, run.complete, run);
  }
  CMHT_FUZZ_CHECK(HalftoneDelete(ht) == ResultOk, 0);
  return run;
}

}  // namespace cmht::fuzz
