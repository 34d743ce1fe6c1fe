// The calls a careless driver makes, one row each: the state the driver
// has brought its instances to, the call it should not have made, and the
// code the library answers. After every row both instances must still be
// released with result 0 and nothing may leak.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cmht/cmht.h"
#include "support/fake_platform.h"

namespace cmht {
namespace {

// Where the driver stands when it misbehaves.
enum class State {
  kCmFresh,          // CmNew, nothing handed in yet
  kCmFailed,         // the first CmSetResource call failed
  kHtFresh,          // HalftoneNew, nothing handed in yet
  kHtFailed,         // the first HalftoneSetResource call failed
  kHtFailedGoingOn,  // ... and the driver went on handing in resources
  kHtGroup2,         // group 2: every set-resource call is refused
  kHtBadFormat,      // HalftoneNew refused the pixel format
};

// The call it makes.
enum class Call {
  kCmSet,          // CmSetResourceEx with a resource
  kCmSetNull,      // CmSetResourceEx with no resource at all
  kHtSet,          // HalftoneSetResourceEx with a resource
  kHtSetNull,      // HalftoneSetResourceEx with no resource at all
  kBand,           // Halftone: a band of 8 dots at column 0
  kBandPastLine,   // Halftone: a band one dot longer than the line
  kBandWraps,      // Halftone: startColumn + dotCount wraps 32 bits
  kBandFlag,       // Halftone: mustBeZero 1
  kBandPastFlag,   // Halftone: past the line and mustBeZero 1
  kNone,           // nothing: the row checks the state's own answer
};

struct Row {
  const char* name;
  State state;
  Call call;
  uint32_t expected;
  bool nextUntouched;  // set-resource calls: nextResource not written
};

constexpr uint32_t kLineWidth = 64;
constexpr uint32_t kUnwritten = 0x5EED5EED;

const std::vector<uint8_t>& Junk() {
  static const std::vector<uint8_t> bytes = {'n', 'o', ' ', 's', 'l', 'a',
                                             's', 'h', 'e', 's'};
  return bytes;
}

// The driver's two instances; both are released by Release().
struct Driver {
  AdjustmentBlock adjust{};
  PrintParams print{};
  LutRecord lut{};
  CmInstance* cm = nullptr;
  HalftoneInstance* ht = nullptr;
  uint32_t stateResult = 0;  // the answer of the state's last call

  explicit Driver(State state) {
    print.group = state == State::kHtGroup2 ? 2 : 1;
    print.xResolution = 720;
    print.yResolution = 360;
    print.halftoneMode = 2;
    print.lineWidth = kLineWidth;
    print.pixelFormat = state == State::kHtBadFormat ? 1 : 0;
    uint32_t next = 0;
    EXPECT_EQ(CmNew(&adjust, &print, 0, &next, &cm), 0u);
    switch (state) {
      case State::kCmFresh:
        break;
      case State::kCmFailed:
        // A directory without "//" fits nothing.
        stateResult = CmSetResourceEx(cm, Junk().data(), Junk().size(), &next);
        EXPECT_EQ(stateResult, 0x300u);
        break;
      default:
        lut.halftoneResource = 100;
        stateResult = HalftoneNew(&print, &lut, 0, &next, &ht);
        EXPECT_NE(ht, nullptr);
        if (state == State::kHtFailed || state == State::kHtFailedGoingOn ||
            state == State::kHtGroup2) {
          stateResult =
              HalftoneSetResourceEx(ht, Junk().data(), Junk().size(), &next);
          EXPECT_NE(stateResult, 0u);
        }
        if (state == State::kHtFailedGoingOn) {
          for (int i = 0; i < 3; ++i) {
            (void)HalftoneSetResourceEx(ht, Junk().data(), Junk().size(),
                                        &next);
          }
        }
        break;
    }
  }

  uint32_t Make(Call call, uint32_t* next) {
    std::vector<uint8_t> source(kLineWidth + 1, 128);
    std::vector<uint8_t> dest(kLineWidth, 0);
    auto band = [&](uint32_t first, uint32_t count, uint32_t flag) {
      return Halftone(ht, source.data(), dest.data(), 0, 0, count, first, 0,
                      0, flag, 0);
    };
    switch (call) {
      case Call::kCmSet:
        return CmSetResourceEx(cm, Junk().data(), Junk().size(), next);
      case Call::kCmSetNull:
        return CmSetResourceEx(cm, nullptr, 0, next);
      case Call::kHtSet:
        return HalftoneSetResourceEx(ht, Junk().data(), Junk().size(), next);
      case Call::kHtSetNull:
        return HalftoneSetResourceEx(ht, nullptr, 0, next);
      case Call::kBand:
        return band(0, 8, 0);
      case Call::kBandPastLine:
        return band(1, kLineWidth, 0);
      case Call::kBandWraps:
        return band(2, 0xFFFFFFFFu, 0);
      case Call::kBandFlag:
        return band(0, 8, 1);
      case Call::kBandPastFlag:
        return band(kLineWidth, 1, 1);
      case Call::kNone:
        return stateResult;
    }
    return 0xDEAD;
  }

  void Release() {
    EXPECT_EQ(HalftoneDelete(ht), 0u);
    EXPECT_EQ(CmDelete(cm), 0u);
  }
};

const Row kRows[] = {
    // Colour matching.
    {"colour call after a failed call", State::kCmFailed, Call::kCmSet, 0x300,
     true},
    {"colour call without a resource", State::kCmFresh, Call::kCmSetNull,
     0x300, false},
    {"colour call without a resource after a failure", State::kCmFailed,
     Call::kCmSetNull, 0x300, true},
    // Halftone creation and negotiation.
    {"pixel format unfit for the colour flag", State::kHtBadFormat,
     Call::kNone, 0x201, false},
    {"halftone call without a resource", State::kHtFresh, Call::kHtSetNull,
     0x300, false},
    {"halftone call with group 2", State::kHtGroup2, Call::kHtSet, 0x200,
     false},
    {"halftone call without a resource with group 2", State::kHtGroup2,
     Call::kHtSetNull, 0x200, false},
    // Bands: the checks that come before anything else.
    {"band past the line before the negotiation", State::kHtFresh,
     Call::kBandPastLine, 0x206, false},
    {"band whose end wraps 32 bits", State::kHtFresh, Call::kBandWraps, 0x206,
     false},
    {"band with mustBeZero set", State::kHtFresh, Call::kBandFlag, 0x20A,
     false},
    {"band past the line with mustBeZero set", State::kHtFailed,
     Call::kBandPastFlag, 0x206, false},
    {"band with mustBeZero after a failed call", State::kHtFailedGoingOn,
     Call::kBandFlag, 0x20A, false},
};

TEST(MisuseTest, EachCarelessCallGetsItsCodeAndLeavesTheInstancesDeletable) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    test::FakePlatformScope scope;
    {
      Driver driver(row.state);
      uint32_t next = kUnwritten;
      EXPECT_EQ(driver.Make(row.call, &next), row.expected);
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
