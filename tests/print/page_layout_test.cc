// Where a picture lands: its own size from its resolution, fitted to the
// printable area, centred on the page, and the page sizes a user names.
#include "print/page_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cmht::print {
namespace {

TEST(PageLayoutTest, PictureSizeFollowsFitAndResolution) {
  // A4 at 360 dpi: 2976 x 4209 dots; margin 10 mm leaves 190 x 277 mm.
  struct Case {
    const char* what;
    Fit fit;
    uint32_t w, h, dpi;  // picture pixels, stated resolution (0: none)
    double margin;
    uint32_t want_w, want_h;
  } const cases[] = {
      {"own size at 300 dpi", Fit::kAuto, 600, 300, 300, 0, 720, 360},
      {"larger than the page: shrunk", Fit::kAuto, 6000, 3000, 300, 0, 2976,
       1488},
      {"no resolution: the whole area", Fit::kAuto, 100, 200, 0, 10, 1963,
       3926},
      {"page fit enlarges", Fit::kPage, 600, 300, 300, 10, 2693, 1346},
      {"width fit runs off a tall page", Fit::kWidth, 100, 400, 300, 10, 2693,
       10772},
      {"none keeps a large picture", Fit::kNone, 6000, 3000, 300, 0, 7200,
       3600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LayoutRequest r;
    r.fit = c.fit;
    r.margin_mm = c.margin;
    r.x_resolution = r.y_resolution = 360;
    const Layout l = LayOut(r, c.w, c.h, c.dpi, c.dpi);
    EXPECT_EQ(l.picture_width, c.want_w);
    EXPECT_EQ(l.picture_height, c.want_h);
    EXPECT_EQ(l.width, l.picture_width);  // not on a page: the picture alone
    EXPECT_EQ(l.left, 0);
  }
}

TEST(PageLayoutTest, OnAPageThePictureIsCentredOrCropped) {
  LayoutRequest r;
  r.page = ParsePageSize("100x150mm");
  r.margin_mm = 5;
  r.on_page = true;
  r.x_resolution = 720;
  r.y_resolution = 360;
  // A 1-inch square at 300 dpi on a 90 x 140 mm printable area.
  Layout l = LayOut(r, 300, 300, 300, 300);
  EXPECT_EQ(l.width, 2551u);
  EXPECT_EQ(l.height, 1984u);
  EXPECT_EQ(l.picture_width, 720u);
  EXPECT_EQ(l.picture_height, 360u);
  EXPECT_EQ(l.left, (2551 - 720) / 2);
  EXPECT_EQ(l.top, (1984 - 360) / 2);
  // Wider than the page with no fit: cropped on both sides alike.
  r.fit = Fit::kNone;
  l = LayOut(r, 3000, 300, 300, 300);
  EXPECT_EQ(l.left, (2551 - 7200) / 2);
  EXPECT_LT(l.left, 0);

  r.margin_mm = 50;
  EXPECT_THROW(LayOut(r, 300, 300, 300, 300), PrintError);
}

// A picture placed on the page: white around it, its pixels where the
// layout puts them, rows above a cropping page read and dropped.
TEST(PageLayoutTest, PlacedRowsAreWhiteAroundThePicture) {
  class Ramp final : public RowSource {
   public:
    uint32_t Width() const override { return 3; }
    uint32_t Height() const override { return 2; }
    int Channels() const override { return 1; }
    void ReadRow(uint16_t* row) override {
      for (uint32_t x = 0; x < 3; ++x)
        row[x] = static_cast<uint16_t>(10 * y_ + x);
      ++y_;
    }

   private:
    uint16_t y_ = 0;
  };
  struct Case {
    int64_t left, top;
    std::vector<std::vector<uint16_t>> rows;
  } const cases[] = {
      {1,
       1,
       {{65535, 65535, 65535, 65535}, {65535, 0, 1, 2}, {65535, 10, 11, 12}}},
      {-1,
       -1,
       {{11, 12, 65535, 65535},
        {65535, 65535, 65535, 65535},
        {65535, 65535, 65535, 65535}}},
  };
  for (const Case& c : cases) {
    Ramp picture;
    Layout l;
    l.width = 4;
    l.height = 3;
    l.picture_width = 3;
    l.picture_height = 2;
    l.left = c.left;
    l.top = c.top;
    auto placed = PlaceOnPage(picture, l);
    ASSERT_EQ(placed->Width(), 4u);
    ASSERT_EQ(placed->Height(), 3u);
    for (const auto& want : c.rows) {
      std::vector<uint16_t> row(4);
      placed->ReadRow(row.data());
      EXPECT_EQ(row, want) << "left " << c.left;
    }
  }
}

TEST(PageLayoutTest, PageSizesAndFitsByName) {
  EXPECT_DOUBLE_EQ(ParsePageSize("a4").width_mm, 210);
  EXPECT_DOUBLE_EQ(ParsePageSize("Letter").height_mm, 279.4);
  EXPECT_DOUBLE_EQ(ParsePageSize("100x150mm").height_mm, 150);
  for (const char* bad : {"B5", "100x150", "x150mm", "100x5mm", "100x150mmm"}) {
    try {
      ParsePageSize(bad);
      ADD_FAILURE() << bad;
    } catch (const PrintError& e) {
      EXPECT_NE(std::string(e.what()).find("WxHmm"), std::string::npos)
          << e.what();
    }
  }
  EXPECT_EQ(ParseFit("Width"), Fit::kWidth);
  EXPECT_THROW(ParseFit("stretch"), PrintError);
}

}  // namespace
}  // namespace cmht::print
