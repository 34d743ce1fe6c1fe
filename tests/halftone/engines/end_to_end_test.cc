// From resources to dots: each of the nine engines on an instance negotiated
// through HalftoneNew and HalftoneSetResource, rows delivered in bands.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "cmht/cmht.h"
#include "format/halftone_format.h"
#include "halftone/engines/engines.h"
#include "halftone/resources/negotiation_fixture.h"
#include "support/fake_platform.h"

namespace cmht {
namespace {

using test::Entry;
using test::Job;
using test::ScopedInstance;

constexpr uint32_t kWidth = 256;
constexpr int kRows = 16;

struct EngineJob {
  const char* name;
  uint32_t colourFlag;
  int kind;  // monochrome: 1 jitter curve, 2 level pairs
  uint32_t mode, x, y;
  EngineKind engine;
};

constexpr EngineJob kJobs[] = {
    {"ToneEngineDouble", 0, 2, 2, 720, 360, EngineKind::kToneEngineDouble},
    {"BinaryEngineDouble", 0, 2, 0, 720, 360, EngineKind::kBinaryEngineDouble},
    {"BinaryEngine", 0, 2, 0, 360, 360, EngineKind::kBinaryEngine},
    {"ToneEngineQuad", 0, 2, 2, 1440, 360, EngineKind::kToneEngineQuad},
    {"JitterEngine", 0, 1, 2, 720, 360, EngineKind::kJitterEngine},
    {"JitterEngine180", 0, 1, 18, 180, 180, EngineKind::kJitterEngine},
    {"JitterEngineTall", 0, 1, 2, 360, 720, EngineKind::kJitterEngineTall},
    {"ColourEngineSquare", 1, 0, 2, 360, 360, EngineKind::kColourEngineSquare},
    {"ColourEngine180", 1, 0, 18, 180, 180, EngineKind::kColourEngine180},
    {"ColourEngineDouble", 1, 0, 2, 720, 360, EngineKind::kColourEngineDouble},
};

void PrintTo(const EngineJob& job, std::ostream* os) { *os << job.name; }

// A 16 x 16 matrix holding every value 0 to 255 once, scattered.
std::vector<uint8_t> ScatteredMatrix() {
  std::vector<uint16_t> cells(256);
  for (int i = 0; i < 256; ++i) {
    cells[i] = static_cast<uint16_t>((i * 97 + (i >> 4) * 31) & 255);
  }
  return format::ThresholdMatrix(16, 16, cells);
}

class EndToEnd : public ::testing::TestWithParam<EngineJob> {
 protected:
  Job MakeJob() const {
    const EngineJob& e = GetParam();
    Job job(e.colourFlag, e.kind, e.x, e.y);
    job.print.halftoneMode = e.mode;
    job.print.lineWidth = kWidth;
    for (uint32_t c = 0; c < 4; ++c) {
      job.store[test::kMatrixClass1 + c] = ScatteredMatrix();
    }
    return job;
  }
  bool colour() const { return GetParam().colourFlag != 0; }
  int bits() const {
    return GetParam().engine == EngineKind::kBinaryEngine ||
                   GetParam().engine == EngineKind::kBinaryEngineDouble
               ? 1
               : 2;
  }

  // Halftones kRows rows of one input level (colour: gray pixels), each row
  // in three bands, and sums the codes per plane.
  std::array<int, 4> Ink(HalftoneInstance* ht, uint8_t level) {
    const int pixel = colour() ? 4 : 1;
    const std::vector<uint8_t> src(kWidth * pixel, level);
    const uint64_t planeBytes = kWidth / 4;
    std::vector<uint8_t> out(4 * planeBytes);
    std::array<int, 4> ink{};
    const uint32_t cuts[] = {0, 37, 100, kWidth};
    for (int row = 0; row < kRows; ++row) {
      for (int b = 0; b < 3; ++b) {
        const uint32_t start = cuts[b];
        const uint32_t dot = start * bits();
        EXPECT_EQ(Halftone(ht, src.data() + start * pixel, out.data() + dot / 8,
                           planeBytes, (dot % 8) / bits(), cuts[b + 1] - start,
                           start, 0, static_cast<uint32_t>(row), 0, 0),
                  ResultOk);
      }
      for (int p = 0; p < (colour() ? 4 : 1); ++p) {
        for (uint32_t i = 0; i < planeBytes; ++i) {
          const uint8_t byte = out[p * planeBytes + i];
          for (int k = 0; k < 8; k += bits()) {
            ink[p] += (byte >> k) & ((1 << bits()) - 1);
          }
        }
      }
    }
    return ink;
  }

  test::FakePlatformScope scope_;
};

TEST_P(EndToEnd, NegotiatedInstanceHalftonesEveryLevel) {
  Job job = MakeJob();
  ScopedInstance ht(job);
  ASSERT_NE(ht.ht, nullptr);
  uint8_t src[4] = {};
  uint8_t out[4] = {};
  // Before the negotiation has ended there is nothing to halftone with.
  EXPECT_EQ(Halftone(ht.ht, src, out, 1, 0, 1, 0, 0, 0, 0, 0),
            ResultBadParameter);
  const test::Outcome done =
      test::Negotiate(ht.ht, job, Entry::kPlain, ht.first);
  ASSERT_EQ(done.result, 0u);
  ASSERT_EQ(done.next, CMHT_NO_RESOURCE);
  EXPECT_EQ(ChooseEngine(*ht.ht), GetParam().engine);

  // Darker input, more ink: monochrome levels run from 0 (black) to 255
  // (white); the colour table gives colorants 0 to 2 the pixel's own levels
  // and colorant 3 their complement.
  std::array<int, 4> previous{};
  for (int level : {0, 64, 128, 192, 255}) {
    const std::array<int, 4> ink = Ink(ht.ht, static_cast<uint8_t>(level));
    SCOPED_TRACE(level);
    if (colour()) {
      if (level > 0) {
        for (int p = 0; p < 3; ++p) {
          EXPECT_GE(ink[p], previous[p]) << "plane " << p;
        }
        EXPECT_LE(ink[3], previous[3]);
      }
      if (level == 0) {
        EXPECT_EQ(ink[0] + ink[1] + ink[2], 0);
        EXPECT_GT(ink[3], 0);
      }
      if (level == 255) {
        EXPECT_EQ(ink[3], 0);
        EXPECT_GT(ink[0], 0);
      }
    } else {
      if (level > 0) {
        EXPECT_LE(ink[0], previous[0]);
      }
      if (level == 0) {
        EXPECT_GT(ink[0], 0);
      }
      if (level == 255) {
        EXPECT_EQ(ink[0], 0);
      }
    }
    previous = ink;
  }
}

TEST_P(EndToEnd, FailedNegotiationNeverHalftones) {
  Job job = MakeJob();
  // The dot-ratio resource of the last phase is damaged: a triple above 255.
  format::DotRatioTable triples = format::SampleDotRatios();
  triples[7] = {200, 50, 10};
  job.store[test::kDotRatioNumber] = format::BareDotRatios(triples);
  ScopedInstance ht(job);
  ASSERT_NE(ht.ht, nullptr);
  EXPECT_EQ(test::Negotiate(ht.ht, job, Entry::kPlain, ht.first).result,
            ResultBadDotRatios);
  // A further call runs past the last phase and fails on its own; the
  // instance still never halftones.
  uint32_t next = 0;
  EXPECT_NE(HalftoneSetResource(ht.ht, job.store[test::kDotRatioNumber].data(),
                                &next),
            0u);
  uint8_t src[4] = {};
  uint8_t out[4] = {};
  EXPECT_EQ(Halftone(ht.ht, src, out, 1, 0, 1, 0, 0, 0, 0, 0),
            ResultBadParameter);
}

// A matrix 24 cells wide: the column is masked with 23, so columns 8 to 15
// of the matrix are never read (col & 23 skips them) and every other column
// is. The instance halftones; changing only the unread columns changes no
// dot, changing a read column does.
TEST(EndToEndMatrixWidth, WidthThatIsNotAPowerOfTwoHalftones) {
  test::FakePlatformScope scope;
  static constexpr uint32_t kW = 24;
  static constexpr uint32_t kH = 4;
  const auto dots = [](uint32_t column, uint16_t value) {
    Job job(0, 2, 360, 360);  // BinaryEngine, tone table
    job.print.halftoneMode = 0;
    job.print.lineWidth = kWidth;
    std::vector<uint16_t> cells(kW * kH);
    for (uint32_t i = 0; i < cells.size(); ++i) {
      cells[i] = static_cast<uint16_t>((i * 37) % 96);
    }
    // column kW: the matrix as it is.
    for (uint32_t r = 0; column < kW && r < kH; ++r) {
      cells[r * kW + column] = value;
    }
    for (uint32_t c = 0; c < 4; ++c) {
      job.store[test::kMatrixClass1 + c] =
          format::ThresholdMatrix(kW, kH, cells);
    }
    ScopedInstance ht(job);
    EXPECT_EQ(test::Negotiate(ht.ht, job, Entry::kPlain, ht.first).result, 0u);
    EXPECT_EQ(ht->matrixWidth, kW);
    std::vector<uint8_t> src(kWidth);
    for (uint32_t i = 0; i < kWidth; ++i) {
      src[i] = static_cast<uint8_t>(96 + i % 64);
    }
    std::vector<uint8_t> out(kRows * kWidth / 8);
    for (uint32_t row = 0; row < kRows; ++row) {
      EXPECT_EQ(Halftone(ht.ht, src.data(), out.data() + row * kWidth / 8, 0, 0,
                         kWidth, 0, 0, row, 0, 0),
                ResultOk);
    }
    return out;
  };
  const std::vector<uint8_t> base = dots(kW, 0);
  EXPECT_NE(std::count(base.begin(), base.end(), 0), ptrdiff_t(base.size()));
  EXPECT_EQ(dots(9, 0xFFFF), base);   // column 9 is never read
  EXPECT_EQ(dots(15, 0xFFFF), base);  // nor 15
  EXPECT_NE(dots(16, 0xFFFF), base);  // column 16 is
}

INSTANTIATE_TEST_SUITE_P(AllEngines, EndToEnd, ::testing::ValuesIn(kJobs),
                         [](const auto& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
}  // namespace cmht
