#include "print/cups_input.h"

#include <cups/raster.h>

#include <cstring>
#include <vector>

namespace cmht::print {

namespace {

// The name CUPS gives a raster colour space.
std::string SpaceName(unsigned space) {
  static const char* const kNames[] = {
      "W",      "RGB",     "RGBA",    "K",    "CMY",   "YMC",   "CMYK",
      "YMCK",   "KCMY",    "KCMYcm",  "GMCK", "GMCS",  "WHITE", "GOLD",
      "SILVER", "CIE XYZ", "CIE Lab", "RGBW", "sGray", "sRGB",  "Adobe RGB"};
  if (space < std::size(kNames)) return kNames[space];
  if (space >= 32 && space <= 46) return "ICC" + std::to_string(space - 31);
  if (space >= 48 && space <= 62) return "Device" + std::to_string(space - 47);
  return "unknown";
}

}  // namespace

struct CupsRasterStream::State {
  cups_raster_t* raster = nullptr;
  cups_page_header2_t header{};
  bool broken = false;  // a row or a header could not be read
};

class CupsRasterStream::Page final : public RowSource {
 public:
  Page(State& state, const cups_page_header2_t& h, std::string name)
      : state_(state), raster_(state.raster), name_(std::move(name)) {
    width_ = h.cupsWidth;
    height_ = h.cupsHeight;
    bits_ = h.cupsBitsPerColor;
    xdpi_ = h.HWResolution[0];
    ydpi_ = h.HWResolution[1];
    using Space = SourceColour::Space;
    // The header's enum fields hold whatever the stream held: read them as
    // plain numbers, never as values of their enum types.
    unsigned space = 0, order = 0;
    static_assert(sizeof space == sizeof h.cupsColorSpace &&
                  sizeof order == sizeof h.cupsColorOrder);
    std::memcpy(&space, &h.cupsColorSpace, sizeof space);
    std::memcpy(&order, &h.cupsColorOrder, sizeof order);
    switch (space) {
      case CUPS_CSPACE_W:
        channels_ = 1;
        colour_.space = Space::kGray;
        break;
      case CUPS_CSPACE_SW:
        channels_ = 1;
        colour_.space = Space::kSGray;
        break;
      case CUPS_CSPACE_K:
        channels_ = 1;
        inverted_ = true;
        colour_.space = Space::kGray;
        break;
      case CUPS_CSPACE_RGB:
        channels_ = 3;
        colour_.space = Space::kDeviceRgb;
        break;
      case CUPS_CSPACE_SRGB:
        channels_ = 3;
        colour_.space = Space::kSrgb;
        break;
      case CUPS_CSPACE_ADOBERGB:
        channels_ = 3;
        colour_.space = Space::kAdobeRgb;
        break;
      case CUPS_CSPACE_CIELab:
        channels_ = 3;
        colour_.space = Space::kCieLab;
        break;
      case CUPS_CSPACE_CIEXYZ:
        channels_ = 3;
        colour_.space = Space::kCieXyz;
        break;
      default:
        Fail("colour space " + std::to_string(space) + " (" + SpaceName(space) +
             ") is not printable (gray, black, RGB, sRGB, Adobe RGB, CIE "
             "L*a*b* or XYZ only)");
    }
    if (bits_ != 8 && bits_ != 16) {
      Fail(std::to_string(bits_) + " bits per colour (8 or 16 only)");
    }
    if (channels_ == 3 && order != CUPS_ORDER_CHUNKED) {
      Fail("colour order " + std::to_string(order) +
           (order == CUPS_ORDER_BANDED   ? " (banded)"
            : order == CUPS_ORDER_PLANAR ? " (planar)"
                                         : "") +
           " is not chunked");
    }
    if (width_ == 0 || height_ == 0 || width_ > kMaxSide ||
        height_ > kMaxSide) {
      Fail("page size " + std::to_string(width_) + " x " +
           std::to_string(height_) + " out of range");
    }
    if (xdpi_ == 0 || ydpi_ == 0 || xdpi_ > 100000 || ydpi_ > 100000) {
      Fail("resolution out of range");
    }
    const uint64_t line = uint64_t{width_} * channels_ * (bits_ / 8);
    if (h.cupsBytesPerLine != line ||
        h.cupsBitsPerPixel != static_cast<unsigned>(channels_) * bits_) {
      Fail("bytes per line do not match width and depth");
    }
    line_.resize(line);
  }

  uint32_t Width() const override { return width_; }
  uint32_t Height() const override { return height_; }
  int Channels() const override { return channels_; }
  uint32_t XResolution() const override { return xdpi_; }
  uint32_t YResolution() const override { return ydpi_; }
  SourceColour Colour() const override { return colour_; }

  void ReadRow(uint16_t* row) override {
    ReadLine();
    const uint64_t n = uint64_t{width_} * channels_;
    for (uint64_t i = 0; i < n; ++i) {
      uint16_t v;
      if (bits_ == 16) {
        std::memcpy(&v, &line_[2 * i], 2);  // libcups gives host order
      } else {
        v = static_cast<uint16_t>(line_[i] * 257);
      }
      row[i] = inverted_ ? static_cast<uint16_t>(65535 - v) : v;
    }
  }

  // Reads and drops the rows not yet read.
  void Skip() {
    while (rows_read_ < height_) ReadLine();
  }

 private:
  void ReadLine() {
    const auto size = static_cast<unsigned>(line_.size());
    if (cupsRasterReadPixels(raster_, line_.data(), size) != size) {
      state_.broken = true;
      Fail("stream ends inside row " + std::to_string(rows_read_));
    }
    ++rows_read_;
  }

  [[noreturn]] void Fail(const std::string& what) const {
    throw PrintError(name_ + ": " + what);
  }

  State& state_;
  cups_raster_t* raster_;
  std::string name_;
  uint32_t width_ = 0, height_ = 0, bits_ = 0, xdpi_ = 0, ydpi_ = 0;
  int channels_ = 0;
  SourceColour colour_;
  bool inverted_ = false;
  uint32_t rows_read_ = 0;
  std::vector<uint8_t> line_;
};

CupsRasterStream::CupsRasterStream(int fd, std::string name)
    : name_(std::move(name)), state_(std::make_unique<State>()) {
  state_->raster = cupsRasterOpen(fd, CUPS_RASTER_READ);
  if (!state_->raster) {
    throw PrintError(name_ + ": not a CUPS raster stream");
  }
}

CupsRasterStream::~CupsRasterStream() {
  page_.reset();
  cupsRasterClose(state_->raster);
}

bool CupsRasterStream::Broken() const { return state_->broken; }

RowSource* CupsRasterStream::NextPage() {
  if (state_->broken) return nullptr;
  if (page_) {
    page_->Skip();
    page_.reset();
  }
  if (!cupsRasterReadHeader2(state_->raster, &state_->header)) {
    if (page_number_ == 0) {
      throw PrintError(name_ +
                       ": no valid page header in the CUPS raster stream");
    }
    return nullptr;
  }
  ++page_number_;
  // After a header it cannot print the reader does not know where the
  // next page begins: the stream ends there.
  state_->broken = true;
  page_ = std::make_unique<Page>(
      *state_, state_->header, name_ + " page " + std::to_string(page_number_));
  state_->broken = false;
  return page_.get();
}

}  // namespace cmht::print
