#include "print/resample.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <vector>

namespace cmht::print {
namespace {

// A picture from a function, which also records how far it has been read.
class FunctionSource final : public RowSource {
 public:
  FunctionSource(uint32_t w, uint32_t h, int channels,
                 std::function<uint16_t(uint32_t, uint32_t, int)> f)
      : w_(w), h_(h), channels_(channels), f_(std::move(f)) {}
  uint32_t Width() const override { return w_; }
  uint32_t Height() const override { return h_; }
  int Channels() const override { return channels_; }
  void ReadRow(uint16_t* row) override {
    ASSERT_LT(rows_read, h_);
    for (uint32_t x = 0; x < w_; ++x) {
      for (int c = 0; c < channels_; ++c)
        row[x * channels_ + c] = f_(x, rows_read, c);
    }
    ++rows_read;
  }
  uint32_t rows_read = 0;

 private:
  uint32_t w_, h_;
  int channels_;
  std::function<uint16_t(uint32_t, uint32_t, int)> f_;
};

std::vector<uint8_t> Resample(RowSource& src, uint32_t w, uint32_t h,
                              bool colour, bool wide = true) {
  Resampler r(src, w, h, colour, wide);
  std::vector<uint8_t> out(uint64_t{w} * h * r.BytesPerPixel());
  for (uint32_t y = 0; y < h; ++y)
    r.NextRow(&out[uint64_t{y} * w * r.BytesPerPixel()]);
  return out;
}

TEST(ResampleTest, UnchangedSizeCopiesTheInput) {
  auto f = [](uint32_t x, uint32_t y, int c) {
    return static_cast<uint16_t>(((x * 7 + y * 13 + c * 101) % 256) * 257);
  };
  FunctionSource src(9, 6, 3, f);
  const std::vector<uint8_t> out = Resample(src, 9, 6, true);
  for (uint32_t y = 0; y < 6; ++y) {
    for (uint32_t x = 0; x < 9; ++x) {
      for (int c = 0; c < 3; ++c) {
        ASSERT_EQ(out[(y * 9 + x) * 4 + c], f(x, y, c) / 257) << x << "," << y;
      }
      ASSERT_EQ(out[(y * 9 + x) * 4 + 3], 0);  // the unused byte
    }
  }
}

// A flat picture stays flat at any scale, larger or smaller, and the
// vertical window never reads ahead more than the filter's reach.
TEST(ResampleTest, FlatStaysFlatAndReadsStreaming) {
  const struct {
    uint32_t in_w, in_h, out_w, out_h;
  } cases[] = {
      {10, 10, 37, 23}, {40, 50, 7, 9}, {3, 200, 300, 2}, {1, 1, 5, 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.in_w << "x" << c.in_h << " -> "
                                    << c.out_w << "x" << c.out_h);
    FunctionSource src(c.in_w, c.in_h, 1,
                       [](uint32_t, uint32_t, int) { return 123 * 257; });
    Resampler r(src, c.out_w, c.out_h, false);
    std::vector<uint8_t> row(c.out_w);
    const double step = double(c.in_h) / c.out_h;
    for (uint32_t y = 0; y < c.out_h; ++y) {
      r.NextRow(row.data());
      for (uint8_t v : row) ASSERT_EQ(v, 123);
      // Rows read: up to the filter's reach below this output row's centre.
      const double centre = (y + 0.5) * step;
      EXPECT_LE(src.rows_read,
                std::min<double>(c.in_h, centre + 2 * std::max(1.0, step) + 1));
    }
    EXPECT_EQ(src.rows_read, c.in_h);
  }
}

TEST(ResampleTest, ReductionAveragesFineDetail) {
  // One-pixel black and white columns reduced four times give near mid
  // gray, not an alias of either (the cubic's negative lobes leave about
  // 15 % of the pattern's swing).
  FunctionSource src(64, 8, 1, [](uint32_t x, uint32_t, int) {
    return static_cast<uint16_t>(x % 2 ? 65535 : 0);
  });
  for (uint8_t v : Resample(src, 16, 2, false)) {
    EXPECT_NEAR(v, 128, 24);
  }
}

TEST(ResampleTest, LargeReductionsInHeightKeepAFewRowsAndTheTone) {
  // A page stated at 1 x 100000 dpi and printed at 720 dpi, and ratios
  // around the point where the rows are first averaged.
  const struct {
    uint32_t in_h, out_h;
  } cases[] = {{100000, 720}, {3001, 1000}, {4000, 1000}, {999, 7}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.in_h << " -> " << c.out_h);
    // A vertical ramp from black to white.
    FunctionSource src(3, c.in_h, 1, [&](uint32_t, uint32_t y, int) {
      return static_cast<uint16_t>(uint64_t{y} * 65535 / (c.in_h - 1));
    });
    Resampler r(src, 3, c.out_h, false);
    EXPECT_LE(r.WindowRows(), Resampler::kMaxWindowRows);
    std::vector<uint8_t> row(3);
    int last = -1;
    for (uint32_t y = 0; y < c.out_h; ++y) {
      r.NextRow(row.data());
      // Each output row is near the ramp's value at its centre, and the
      // ramp keeps rising.
      const double expected = 255.0 * (y + 0.5) / c.out_h;
      ASSERT_NEAR(row[0], expected, 2.5) << y;
      ASSERT_GE(row[0], last);
      last = row[0];
    }
    EXPECT_EQ(src.rows_read, c.in_h);
  }
}

TEST(ResampleTest, GrayAndColourConvertExactly) {
  auto g = [](uint32_t x, uint32_t y, int) {
    return static_cast<uint16_t>(((x * 31 + y * 17) % 256) * 257);
  };
  FunctionSource gray(11, 7, 1, g), gray3(11, 7, 3, g);
  // Gray printed in colour: three equal components.
  FunctionSource gray_again(11, 7, 1, g);
  const std::vector<uint8_t> colour = Resample(gray, 20, 9, true);
  const std::vector<uint8_t> mono = Resample(gray_again, 20, 9, false);
  for (size_t i = 0; i < mono.size(); ++i) {
    for (int c = 0; c < 3; ++c) ASSERT_EQ(colour[4 * i + c], mono[i]);
  }
  // Equal red, green and blue printed in monochrome: that gray.
  EXPECT_EQ(Resample(gray3, 20, 9, false), mono);
}

TEST(ResampleTest, EnlargedRampStaysMonotone) {
  FunctionSource src(16, 2, 1, [](uint32_t x, uint32_t, int) {
    return static_cast<uint16_t>(x * 4369);
  });
  const std::vector<uint8_t> out = Resample(src, 101, 1, false);
  for (size_t i = 1; i < out.size(); ++i) EXPECT_GE(out[i], out[i - 1]) << i;
  EXPECT_EQ(out.front(), 0);
  EXPECT_EQ(out.back(), 255);
}

// The wide vector loops against the baseline ones, byte for byte: noise
// over the whole range (so that the rounding and the clamps are reached),
// enlarged and reduced, every layout, widths that leave a remainder.
TEST(ResampleTest, WideLoopsGiveTheSameBytes) {
  if (!Resampler::WideVectors()) GTEST_SKIP() << "no wide vectors here";
  struct Case {
    int channels;
    bool colour;
    uint32_t in_w, in_h, out_w, out_h;
  } cases[] = {
      {3, true, 37, 23, 179, 57},  // colour, enlarged (the page's case)
      {3, true, 90, 70, 31, 29},   // colour, reduced up to three times
      {3, true, 20, 200, 21, 9},   // colour, rows averaged first
      {1, true, 33, 17, 101, 40},  // gray widened to colour
      {3, false, 41, 19, 75, 66},  // colour reduced to gray
      {1, false, 64, 64, 23, 150},
  };
  for (const Case& c : cases) {
    auto noise = [](uint32_t x, uint32_t y, int ch) {
      uint32_t v = x * 2654435761u ^ (y + 1) * 40503u ^ (ch + 7) * 97u;
      v ^= v >> 13;
      v *= 0x5bd1e995u;
      return static_cast<uint16_t>(v ^ (v >> 15));
    };
    FunctionSource a(c.in_w, c.in_h, c.channels, noise);
    FunctionSource b(c.in_w, c.in_h, c.channels, noise);
    EXPECT_EQ(Resample(a, c.out_w, c.out_h, c.colour, true),
              Resample(b, c.out_w, c.out_h, c.colour, false))
        << c.in_w << " x " << c.in_h << " to " << c.out_w << " x " << c.out_h
        << ", " << c.channels << " channels";
  }
}

// The rows of every path of the row loops, pinned: the four-tap enlarging
// case, wider reductions, the averaged first pass and each layout, on noise
// over the whole range, wide loops and baseline alike. A change to how the
// loops sum must leave these bytes as they are.
TEST(ResampleTest, RowsKeepTheirBytes) {
  struct Case {
    int channels;
    bool colour;
    uint32_t in_w, in_h, out_w, out_h;
    uint64_t digest;
  } cases[] = {
      {3, true, 31, 13, 149, 31,
       10445322253704926397u},  // colour enlarged, as a page
      {1, true, 33, 17, 101, 40,
       1393163370178845413u},  // gray widened to colour
      {1, false, 29, 11, 70, 27, 3730131510663047090u},  // gray enlarged
      {3, false, 41, 19, 75, 66,
       10442824826351610543u},  // colour reduced to gray
      {3, true, 90, 70, 31, 29,
       17585067053898242250u},  // reduced: more than four taps
      {3, true, 20, 200, 21, 9, 9984056080953163840u},  // rows averaged first
      {3, true, 12, 9, 12, 9, 4963739798943373614u},    // unchanged: one tap
  };
  auto noise = [](uint32_t x, uint32_t y, int ch) {
    uint32_t v = x * 2654435761u ^ (y + 1) * 40503u ^ (ch + 7) * 97u;
    v ^= v >> 13;
    v *= 0x5bd1e995u;
    return static_cast<uint16_t>(v ^ (v >> 15));
  };
  for (const Case& c : cases) {
    for (bool wide : {true, false}) {
      FunctionSource src(c.in_w, c.in_h, c.channels, noise);
      uint64_t h = 14695981039346656037u;  // FNV-1a
      for (uint8_t b : Resample(src, c.out_w, c.out_h, c.colour, wide))
        h = (h ^ b) * 1099511628211u;
      EXPECT_EQ(h, c.digest)
          << c.in_w << " x " << c.in_h << " to " << c.out_w << " x " << c.out_h
          << ", " << c.channels << " channels, wide " << wide;
    }
  }
}

TEST(ResampleTest, RefusesSizesOutOfRange) {
  FunctionSource src(4, 4, 1, [](uint32_t, uint32_t, int) { return 0; });
  EXPECT_THROW(Resampler(src, 0, 4, false), PrintError);
  EXPECT_THROW(Resampler(src, 4, kMaxSide + 1, false), PrintError);
}

}  // namespace
}  // namespace cmht::print
