#include "quality/sheet_measure.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace cmht::quality {

namespace {

double Weighed(const std::array<double, 4>& weight,
               const std::array<double, 4>& values) {
  double sum = 0;
  for (size_t p = 0; p < 4; ++p) sum += weight[p] * values[p];
  return sum;
}

// Codes of one section's box, plane by plane, and its steps.
struct Box {
  int width = 0, height = 0, planes = 0;
  std::vector<uint8_t> codes, steps;

  void Start(int w, int h, int p) {
    width = w;
    height = h;
    planes = p;
    codes.assign(static_cast<size_t>(p) * static_cast<size_t>(w) *
                     static_cast<size_t>(h),
                 0);
    steps.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
  }
  uint8_t* Codes(int plane, int row) {
    return codes.data() +
           (static_cast<size_t>(plane) * static_cast<size_t>(height) +
            static_cast<size_t>(row)) *
               static_cast<size_t>(width);
  }
};

class SheetMeasurer {
 public:
  SheetMeasurer(const SheetLayout& sheet, const RampPlan& plan, int planes,
                const std::array<double, 4>& codeInk)
      : sheet_(sheet), plan_(plan), planes_(planes), codeInk_(codeInk) {
    rampSum_.assign(256, 0.0);
    rampCount_.assign(256, 0);
    out_.name = plan.name;
  }

  void AddRow(int row, const uint8_t* steps, const uint8_t* codes) {
    const Section* s = SectionOfRow(sheet_, row);
    if (s == nullptr || row < s->boxRow) return;
    const int r = row - s->boxRow;
    const auto width = static_cast<size_t>(sheet_.width);
    const auto left = static_cast<size_t>(sheet_.boxLeft);
    const auto boxWidth = static_cast<size_t>(sheet_.boxWidth);
    if (s->kind == Section::kRamp) {
      const int step = r / sheet_.rampRows;
      for (size_t x = left; x < left + boxWidth; ++x) {
        double q = 0;
        for (int p = 0; p < planes_; ++p) {
          q += plan_.weight[static_cast<size_t>(p)] *
               codeInk_[codes[static_cast<size_t>(p) * width + x]];
        }
        rampSum_[static_cast<size_t>(step)] += q;
      }
      rampCount_[static_cast<size_t>(step)] += boxWidth;
      if (r == s->boxRows - 1) FinishRamp();
      return;
    }
    if (r == 0) box_.Start(sheet_.boxWidth, s->boxRows, planes_);
    for (int p = 0; p < planes_; ++p) {
      std::copy_n(codes + static_cast<size_t>(p) * width + left, boxWidth,
                  box_.Codes(p, r));
    }
    std::copy_n(steps + left, boxWidth,
                box_.steps.data() + static_cast<size_t>(r) * boxWidth);
    if (r < s->boxRows - 1) return;
    if (s->kind == Section::kFlat) {
      FinishFlat(*s);
    } else {
      FinishPhoto();
    }
  }

  RampMeasure Take() { return std::move(out_); }

 private:
  // The measured ink of the box: the planes' ink, weighed.
  InkPlane MeasuredInk() {
    InkPlane q;
    q.width = box_.width;
    q.height = box_.height;
    q.xDpi = sheet_.xDpi;
    q.yDpi = sheet_.yDpi;
    const size_t n =
        static_cast<size_t>(box_.width) * static_cast<size_t>(box_.height);
    q.ink.assign(n, 0.0f);
    for (int p = 0; p < planes_; ++p) {
      const double w = plan_.weight[static_cast<size_t>(p)];
      if (w == 0) continue;
      const uint8_t* c = box_.Codes(p, 0);
      for (size_t i = 0; i < n; ++i)
        q.ink[i] += static_cast<float>(w * codeInk_[c[i]]);
    }
    return q;
  }

  void FinishFlat(const Section& s) {
    FlatResult f;
    f.level = s.level;
    f.step = plan_.stepOfInk[static_cast<size_t>(s.level)];
    const std::array<double, 4>& target =
        plan_.target[static_cast<size_t>(f.step)];
    const double meant = Weighed(plan_.weight, target);
    const InkPlane q = MeasuredInk();
    f.texture = MeasureTexture(q, meant, &f.spectrum);
    f.target = 255 * meant;
    f.laid = 255 * f.texture.meanInk;
    f.toneError = f.laid - f.target;
    const size_t n =
        static_cast<size_t>(box_.width) * static_cast<size_t>(box_.height);
    int weighed = 0;
    for (int p = 0; p < planes_; ++p) {
      const auto pi = static_cast<size_t>(p);
      const std::span<const uint8_t> codes(box_.Codes(p, 0), n);
      double sum = 0;
      for (const uint8_t c : codes) sum += codeInk_[c];
      f.planeError[pi] = 255 * (sum / static_cast<double>(n) - target[pi]);
      if (plan_.weight[pi] == 0) continue;
      const std::array<double, 4> shares = DropShares(codes);
      for (size_t c = 0; c < 4; ++c) f.drops[c] += shares[c];
      ++weighed;
    }
    for (double& d : f.drops) d /= std::max(1, weighed);
    if (std::find(kCropLevels.begin(), kCropLevels.end(), s.level) !=
        kCropLevels.end()) {
      KeepCrop(s.level);
    }
    out_.flats.push_back(std::move(f));
  }

  void KeepCrop(int level) {
    Crop c;
    c.level = level;
    const bool xFiner = sheet_.xDpi >= sheet_.yDpi;
    const double ratio =
        xFiner ? sheet_.xDpi / sheet_.yDpi : sheet_.yDpi / sheet_.xDpi;
    const int fine = static_cast<int>(std::lround(kCropDots * ratio));
    c.width = std::min(box_.width, xFiner ? fine : kCropDots);
    c.height = std::min(box_.height, xFiner ? kCropDots : fine);
    const auto cw = static_cast<size_t>(c.width);
    for (int p = 0; p < planes_; ++p) {
      for (int y = 0; y < c.height; ++y) {
        const uint8_t* row = box_.Codes(p, y);
        c.codes.insert(c.codes.end(), row, row + cw);
      }
    }
    out_.crops.push_back(std::move(c));
  }

  void FinishRamp() {
    RampResult& r = out_.ramp;
    r.laid.resize(256);
    r.target.resize(256);
    double high = 0;
    for (size_t s = 0; s < 256; ++s) {
      r.laid[s] = rampCount_[s]
                      ? 255 * rampSum_[s] / static_cast<double>(rampCount_[s])
                      : 0;
      r.target[s] = 255 * Weighed(plan_.weight, plan_.target[s]);
      if (s > 0 && high - r.laid[s] > r.largestFall) {
        r.largestFall = high - r.laid[s];
        r.fallStep = static_cast<int>(s);
      }
      high = std::max(high, r.laid[s]);
      const double error = std::abs(r.laid[s] - r.target[s]);
      if (error > r.maxToneError) {
        r.maxToneError = error;
        r.maxToneStep = static_cast<int>(s);
      }
    }
    rampDone_ = true;
  }

  // The photo against what the ramp laid at each step: the texture and
  // any local tone error, but not the entry's tone response.
  void FinishPhoto() {
    if (!rampDone_)
      throw std::logic_error("the sheet's photo comes before its ramp");
    InkPlane error = MeasuredInk();
    for (size_t i = 0; i < error.ink.size(); ++i) {
      error.ink[i] -= static_cast<float>(out_.ramp.laid[box_.steps[i]] / 255);
    }
    out_.photoHvs = HvsRms(error, false);
  }

  const SheetLayout& sheet_;
  const RampPlan& plan_;
  int planes_;
  std::array<double, 4> codeInk_;
  Box box_;
  std::vector<double> rampSum_;
  std::vector<size_t> rampCount_;
  bool rampDone_ = false;
  RampMeasure out_;
};

}  // namespace

std::array<uint8_t, 256> StepsForTargets(const RampPlan& plan) {
  std::array<uint8_t, 256> steps{};
  for (size_t level = 0; level < 256; ++level) {
    double best = 1e9;
    for (size_t s = 0; s < 256; ++s) {
      const double d = std::abs(255 * Weighed(plan.weight, plan.target[s]) -
                                static_cast<double>(level));
      if (d < best) {
        best = d;
        steps[level] = static_cast<uint8_t>(s);
      }
    }
  }
  return steps;
}

double RampMeasure::FlatToneError(int* level) const {
  double worst = 0;
  int at = 0;
  for (const FlatResult& f : flats) {
    if (std::abs(f.toneError) > std::abs(worst)) {
      worst = f.toneError;
      at = f.level;
    }
  }
  if (level != nullptr) *level = at;
  return worst;
}

double RampMeasure::MeanHvs() const { return MeanOf(&Texture::hvsRmsNoMean); }

double RampMeasure::MeanOf(double Texture::*field) const {
  if (flats.empty()) return 0;
  double sum = 0;
  for (const FlatResult& f : flats) sum += f.texture.*field;
  return sum / static_cast<double>(flats.size());
}

RampMeasure MeasureSheet(const SheetLayout& sheet, const RampPlan& plan,
                         DotSource& source,
                         const std::array<double, 4>& codeInk) {
  const int planes = source.Planes();
  const auto width = static_cast<size_t>(sheet.width);
  std::vector<uint8_t> steps(width), codes(static_cast<size_t>(planes) * width);
  SheetMeasurer m(sheet, plan, planes, codeInk);
  for (int row = 0; row < sheet.height; ++row) {
    SheetRow(sheet, row, plan.stepOfInk, steps.data());
    source.Row(row, steps.data(), codes.data());
    m.AddRow(row, steps.data(), codes.data());
  }
  return m.Take();
}

}  // namespace cmht::quality
