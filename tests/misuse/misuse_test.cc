// The calls a careless driver makes, one row each: the sample job, the
// state the driver has brought its instances to, the call it should not
// have made, and the code the library answers. After every row both
// instances must still be released with result 0 and nothing may leak.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "cmht/cmht.h"
#include "support/fake_platform.h"
#include "support/sample_jobs.h"

namespace cmht {
namespace {

// Sample jobs the rows use.
enum Job : size_t {
  kMonoTwoBit = 2,   // mono_tone_double: 2-bit dots
  kMonoOneBit = 5,   // mono_binary: 1-bit dots
  kColour = 6,       // colour_square
  kCalibrated = 11,  // colour_calibrated: six colour resources
};

// Where the driver stands when it misbehaves.
enum class State {
  kCmFresh,          // CmNew, nothing handed in yet
  kCmFailed,         // the directory fitted nothing
  kCmFailedPhase2,   // an adjustment out of range failed the second call
  kCmFailedInChain,  // the calibration directory fitted nothing
  kCmComplete,       // the colour negotiation ended
  kHtFresh,          // HalftoneNew, nothing handed in yet
  kHtPartial,        // the first halftone call succeeded, more are asked
  kHtComplete,       // the halftone negotiation ended
  kHtFailed,         // the first halftone call failed
  kHtFailedGoingOn,  // ... and the driver handed in the rest all the same
  kHtGroup2,         // group 2: every set-resource call is refused
  kHtBadFormat,      // HalftoneNew refused the pixel format
  kHtEmptyRecord,    // colour instance on the record of a failed colour
                     // negotiation, which has no table: phase 2 fails
};

// The call it makes.
enum class Call {
  kCmSet,         // CmSetResourceEx with the colour resource
  kCmSetNull,     // CmSetResourceEx with no resource at all
  kHtSet,         // HalftoneSetResourceEx with the resource list
  kHtSetNull,     // HalftoneSetResourceEx with no resource at all
  kBand,          // Halftone: 8 dots at column 0, firstDot as the row says
  kBandPastLine,  // Halftone: a band one dot longer than the line
  kBandWraps,     // Halftone: startColumn + dotCount wraps 32 bits
  kBandFlag,      // Halftone: mustBeZero 1
  kBandPastFlag,  // Halftone: past the line and mustBeZero 1
  kNone,          // nothing: the row checks the state's own last answer
};

struct Row {
  const char* name;
  Job job;
  State state;
  Call call;
  uint32_t expected;
  bool nextUntouched = false;  // set-resource calls: nextResource unwritten
  uint32_t firstDot = 0;
};

constexpr uint32_t kUnwritten = 0x5EED5EED;

const test::Bytes& Junk() {
  static const test::Bytes bytes = {'n', 'o', ' ', 's', 'l', 'a', 's', 'h'};
  return bytes;
}

const test::Bytes& StoreAt(uint32_t number) {
  return test::SampleStore().at(number);
}

// The driver's two instances; both are released by Release().
class Driver {
 public:
  Driver(Job job, State state) {
    const test::SampleJob& sample = test::SampleJobs()[job];
    test::ColourKnobs knobs = sample.knobs;
    if (state == State::kCmFailedPhase2) knobs.brightness = 99;
    test::MakeColourCaller(knobs, sample.optionData, caller_);
    EXPECT_EQ(CmNew(&caller_.adjust, &caller_.print, 0, &next_, &cm_), 0u);
    switch (state) {
      case State::kCmFresh:
        return;
      case State::kCmFailed:
        answer_ = Give(Junk());
        return;
      case State::kCmFailedPhase2:
        answer_ = Colour(-1);
        return;
      case State::kCmFailedInChain:
        EXPECT_EQ(Colour(4), 0u);  // directory, colour, 980, 990
        answer_ = Give(Junk());    // the calibration directory
        return;
      case State::kHtEmptyRecord:
        answer_ = Give(Junk());
        break;
      default:
        answer_ = Colour(-1);
        EXPECT_EQ(answer_, 0u);
        break;
    }
    if (state == State::kCmComplete) return;
    if (state == State::kHtBadFormat) caller_.print.pixelFormat = 3;
    // The directory lists group 1 only; the halftone side is given 2.
    if (state == State::kHtGroup2) caller_.print.group = 2;
    if (state == State::kHtEmptyRecord) CmGetLut(cm_)->halftoneResource = 100;
    answer_ = HalftoneNew(&caller_.print, CmGetLut(cm_), 0, &next_, &ht_);
    EXPECT_NE(ht_, nullptr);
    switch (state) {
      case State::kHtPartial:
        answer_ = Negotiate(1);
        break;
      case State::kHtComplete:
      case State::kHtEmptyRecord:
        answer_ = Negotiate(-1);
        break;
      case State::kHtFailed:
      case State::kHtGroup2:
        answer_ =
            HalftoneSetResourceEx(ht_, Junk().data(), Junk().size(), &next_);
        break;
      case State::kHtFailedGoingOn: {
        // The list is refused; the driver hands in the matrix and the dot
        // ratios that a good list would have led to, and the later phases
        // accept them.
        EXPECT_NE(
            HalftoneSetResourceEx(ht_, Junk().data(), Junk().size(), &next_),
            0u);
        const test::PageResult page = test::RunSampleJob(sample);
        for (size_t i = 1; i < page.halftoneResources.size(); ++i) {
          const test::Bytes& r = page.halftoneResources[i];
          answer_ = HalftoneSetResourceEx(ht_, r.data(), r.size(), &next_);
        }
        break;
      }
      default:
        break;
    }
  }

  uint32_t answer() const { return answer_; }

  uint32_t Make(Call call, uint32_t firstDot, uint32_t* next) {
    const uint32_t width = caller_.print.lineWidth;
    std::vector<uint8_t> source(4 * (width + 1), 128);
    std::vector<uint8_t> dest(4 * width, 0);
    auto band = [&](uint32_t first, uint32_t count, uint32_t flag) {
      return ::Halftone(ht_, source.data(), dest.data(), width, firstDot, count,
                        first, 0, 0, flag, 0);
    };
    switch (call) {
      case Call::kCmSet: {
        const test::Bytes& r = StoreAt(1001);
        return CmSetResourceEx(cm_, r.data(), r.size(), next);
      }
      case Call::kCmSetNull:
        return CmSetResourceEx(cm_, nullptr, 0, next);
      case Call::kHtSet: {
        const test::Bytes& r = StoreAt(100);
        return HalftoneSetResourceEx(ht_, r.data(), r.size(), next);
      }
      case Call::kHtSetNull:
        return HalftoneSetResourceEx(ht_, nullptr, 0, next);
      case Call::kBand:
        return band(0, 8, 0);
      case Call::kBandPastLine:
        return band(1, width, 0);
      case Call::kBandWraps:
        return band(2, 0xFFFFFFFFu, 0);
      case Call::kBandFlag:
        return band(0, 8, 1);
      case Call::kBandPastFlag:
        return band(width, 1, 1);
      case Call::kNone:
        return answer_;
    }
    return 0xDEAD;
  }

  void Release() {
    EXPECT_EQ(HalftoneDelete(ht_), 0u);
    EXPECT_EQ(CmDelete(cm_), 0u);
  }

 private:
  uint32_t Give(const test::Bytes& r) {
    return CmSetResourceEx(cm_, r.data(), r.size(), &next_);
  }
  // Hands in what the colour negotiation asks for, at most calls resources
  // (-1: until the end); returns the last answer.
  uint32_t Colour(int calls) {
    uint32_t r = 0;
    next_ = 0;
    for (int i = 0; calls < 0 || i < calls; ++i) {
      r = Give(StoreAt(next_));
      if (r != 0 || next_ == CMHT_NO_RESOURCE) break;
    }
    return r;
  }
  uint32_t Negotiate(int calls) {
    uint32_t r = 0;
    for (int i = 0; calls < 0 || i < calls; ++i) {
      const test::Bytes& bytes = StoreAt(next_);
      r = HalftoneSetResourceEx(ht_, bytes.data(), bytes.size(), &next_);
      if (r != 0 || next_ == CMHT_NO_RESOURCE) break;
    }
    return r;
  }

  test::ColourCaller caller_;
  CmInstance* cm_ = nullptr;
  HalftoneInstance* ht_ = nullptr;
  uint32_t next_ = 0;
  uint32_t answer_ = 0;
};

const Row kRows[] = {
    // Colour matching: nothing is taken after the end or after a failure.
    {"colour call after the end", kColour, State::kCmComplete, Call::kCmSet,
     0x300, true},
    {"colour call after a failed first call", kColour, State::kCmFailed,
     Call::kCmSet, 0x300, true},
    {"adjustment out of range", kColour, State::kCmFailedPhase2, Call::kNone,
     0x201},
    {"colour call after a failed second call", kColour, State::kCmFailedPhase2,
     Call::kCmSet, 0x300, true},
    {"calibration directory that fits nothing", kCalibrated,
     State::kCmFailedInChain, Call::kNone, 0x300},
    {"colour call after a failure in the calibration chain", kCalibrated,
     State::kCmFailedInChain, Call::kCmSet, 0x300, true},
    {"colour call without a resource", kColour, State::kCmFresh,
     Call::kCmSetNull, 0x300},
    {"colour call without a resource after the end", kColour,
     State::kCmComplete, Call::kCmSetNull, 0x300, true},
    // Halftone creation and negotiation.
    {"pixel format unfit for the colour flag", kColour, State::kHtBadFormat,
     Call::kNone, 0x201},
    {"halftone call after the end", kMonoTwoBit, State::kHtComplete,
     Call::kHtSet, 0x300, true},
    {"colour halftone call after the end", kColour, State::kHtComplete,
     Call::kHtSet, 0x300, true},
    {"halftone call without a resource", kColour, State::kHtFresh,
     Call::kHtSetNull, 0x300},
    {"halftone call with group 2", kMonoTwoBit, State::kHtGroup2, Call::kHtSet,
     0x200},
    {"halftone call without a resource with group 2", kMonoTwoBit,
     State::kHtGroup2, Call::kHtSetNull, 0x200},
    {"record of a failed colour negotiation", kColour, State::kHtEmptyRecord,
     Call::kNone, 0x201},
    // Bands before the end or after a failure.
    {"band before any halftone resource", kMonoTwoBit, State::kHtFresh,
     Call::kBand, 0x201},
    {"band before the negotiation ended", kColour, State::kHtPartial,
     Call::kBand, 0x201},
    {"band after a failed halftone call", kMonoTwoBit, State::kHtFailed,
     Call::kBand, 0x201},
    {"band after the driver went on past a failure", kMonoTwoBit,
     State::kHtFailedGoingOn, Call::kBand, 0x201},
    {"band after the driver went on past a failure, colour", kColour,
     State::kHtFailedGoingOn, Call::kBand, 0x201},
    {"band with group 2", kMonoTwoBit, State::kHtGroup2, Call::kBand, 0x201},
    {"band on a refused pixel format", kColour, State::kHtBadFormat,
     Call::kBand, 0x201},
    {"band on the record of a failed colour negotiation", kColour,
     State::kHtEmptyRecord, Call::kBand, 0x201},
    // The checks that come first, in their order.
    {"band past the line", kMonoTwoBit, State::kHtComplete, Call::kBandPastLine,
     0x206},
    {"band past the line before the negotiation", kMonoTwoBit, State::kHtFresh,
     Call::kBandPastLine, 0x206},
    {"band whose end wraps 32 bits", kColour, State::kHtComplete,
     Call::kBandWraps, 0x206},
    {"band with mustBeZero set", kColour, State::kHtComplete, Call::kBandFlag,
     0x20A},
    {"band with mustBeZero set after a failure", kMonoTwoBit, State::kHtFailed,
     Call::kBandFlag, 0x20A},
    {"band past the line with mustBeZero set", kMonoOneBit, State::kHtFailed,
     Call::kBandPastFlag, 0x206},
    // firstDot within the output byte.
    {"2-bit band at its last firstDot", kMonoTwoBit, State::kHtComplete,
     Call::kBand, 0, false, 3},
    {"2-bit band at firstDot 4", kMonoTwoBit, State::kHtComplete, Call::kBand,
     0x201, false, 4},
    {"colour band at firstDot 4", kColour, State::kHtComplete, Call::kBand,
     0x201, false, 4},
    {"1-bit band at its last firstDot", kMonoOneBit, State::kHtComplete,
     Call::kBand, 0, false, 7},
    {"1-bit band at firstDot 8", kMonoOneBit, State::kHtComplete, Call::kBand,
     0x201, false, 8},
    {"band at firstDot 0xFFFFFFFF", kMonoOneBit, State::kHtComplete,
     Call::kBand, 0x201, false, 0xFFFFFFFFu},
};

TEST(MisuseTest, EachCarelessCallGetsItsCodeAndLeavesTheInstancesDeletable) {
  test::SampleStore();  // built before the leak count starts
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    test::FakePlatformScope scope;
    {
      Driver driver(row.job, row.state);
      uint32_t next = kUnwritten;
      EXPECT_EQ(driver.Make(row.call, row.firstDot, &next), row.expected);
      if (row.nextUntouched) {
        EXPECT_EQ(next, kUnwritten);
      }
      driver.Release();
    }
    EXPECT_EQ(scope.leakedBlocks(), 0);
  }
}

}  // namespace
}  // namespace cmht
