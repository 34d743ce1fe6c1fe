// Void and cluster. Every cell carries the energy of the dots around it:
// the sum over dots of a Gaussian of their distance on the torus (the
// matrix tiles the page, so its edges wrap). The tightest cluster is the
// dot of highest energy, the largest void the empty cell of lowest energy.
//
// 1. A random pattern of about a tenth of the cells is relaxed: move the
//    tightest cluster into the largest void until the move would put the
//    dot back where it came from.
// 2. Ranks below the pattern's count: remove the tightest cluster again and
//    again from a copy, giving each removed dot the next lower rank.
// 3. Ranks from the count on: fill the largest void again and again.
// 4. With a modulation other than the ranks' own, each run of 256 ranks is
//    reordered so that the cells of the chosen half take its low values.
//
// No FFT: a dot added or removed changes the energy only within the
// filter's window (radius ceil(3 sigma), the Gaussian below 1.2 % beyond),
// so each step updates that window; the best cell is kept per row, for the
// cluster and the void search apart (the relaxation switches between them
// at every move), and a row is rescanned only when its best cell lost
// ground.
#include "author/blue_noise.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <numbers>

namespace cmht::tools {
namespace {

struct Tap {
  int dx, dy;
  double weight;
};

// Offsets of the filter window. An axis shorter than the window takes
// every offset once at its torus distance, so no cell counts twice.
std::vector<int> AxisOffsets(int size, int radius, std::vector<int>* distance) {
  std::vector<int> offsets;
  if (2 * radius + 1 >= size) {
    for (int d = 0; d < size; ++d) {
      offsets.push_back(d);
      distance->push_back(std::min(d, size - d));
    }
  } else {
    for (int d = -radius; d <= radius; ++d) {
      offsets.push_back(d);
      distance->push_back(d < 0 ? -d : d);
    }
  }
  return offsets;
}

class EnergyField {
 public:
  // sigmaX and sigmaY: the filter width along a row and down a column, in
  // cells of that axis; nearX and nearY those of the narrow part, added with
  // weight nearWeight (none when it is 0).
  EnergyField(int width, int height, double sigmaX, double sigmaY, double nearX,
              double nearY, double nearWeight)
      : width_(width),
        height_(height),
        energy_(static_cast<size_t>(width) * height, 0.0),
        dots_(energy_.size(), 0) {
    std::vector<int> xd, yd;
    const std::vector<int> xs =
        AxisOffsets(width, static_cast<int>(std::ceil(3 * sigmaX)), &xd);
    const std::vector<int> ys =
        AxisOffsets(height, static_cast<int>(std::ceil(3 * sigmaY)), &yd);
    for (size_t j = 0; j < ys.size(); ++j)
      for (size_t i = 0; i < xs.size(); ++i) {
        if (sigmaX == sigmaY && nearWeight == 0) {
          // Square cells: integer distances, exactly as matrices were
          // always made, so a given seed keeps its matrix.
          const double d2 = xd[i] * xd[i] + yd[j] * yd[j];
          taps_.push_back(
              {xs[i], ys[j], std::exp(-d2 / (2 * sigmaX * sigmaX))});
          continue;
        }
        const double u = xd[i] / sigmaX, v = yd[j] / sigmaY;
        double weight = std::exp(-(u * u + v * v) / 2);
        if (nearWeight > 0) {
          const double un = xd[i] / nearX, vn = yd[j] / nearY;
          weight += nearWeight * std::exp(-(un * un + vn * vn) / 2);
        }
        taps_.push_back({xs[i], ys[j], weight});
      }
  }

  size_t cells() const { return energy_.size(); }
  bool dot(size_t cell) const { return dots_[cell] != 0; }

  void Set(size_t cell, bool on) {
    if (dot(cell) == on) return;
    dots_[cell] = on;
    const double sign = on ? 1.0 : -1.0;
    const int x = static_cast<int>(cell % width_),
              y = static_cast<int>(cell / width_);
    changed_.clear();
    for (const Tap& t : taps_) {
      const int cx = Wrap(x + t.dx, width_), cy = Wrap(y + t.dy, height_);
      const size_t c = static_cast<size_t>(cy) * width_ + cx;
      energy_[c] += sign * t.weight;
      changed_.push_back({c, static_cast<size_t>(cy)});
    }
    // Every energy moved the same way: toward clusters when a dot came,
    // toward voids when one went. A row's best cell stays best unless it
    // lost ground or its place; a changed cell that overtakes it (ties to
    // the lower index, as a scan finds them) takes over.
    for (int k = 0; k < 2; ++k) {
      Search& s = search_[k];
      if (s.best.empty()) continue;
      const bool cluster = k == 1;
      const bool gains = cluster == on;
      for (const auto& [c, row] : changed_) {
        if (s.dirty[row]) continue;
        const bool eligible = dot(c) == cluster;
        if (c == s.best[row] && s.score[row] > -kNone) {
          if (eligible && gains)
            s.score[row] = Score(cluster, c);
          else
            s.dirty[row] = 1;
          continue;
        }
        if (!eligible) continue;
        const double v = Score(cluster, c);
        if (v > s.score[row] || (v == s.score[row] && c < s.best[row]))
          s.best[row] = c, s.score[row] = v;
      }
    }
  }

  // The highest-energy dot (cluster) or the lowest-energy empty cell (void).
  size_t Find(bool cluster) {
    Search& s = search_[cluster];
    if (s.best.empty()) {
      s.best.assign(height_, 0);
      s.score.assign(height_, 0);
      s.dirty.assign(height_, 1);
    }
    int best = -1;
    for (int y = 0; y < height_; ++y) {
      if (s.dirty[y]) ScanRow(cluster, y);
      if (s.score[y] > -kNone && (best < 0 || s.score[y] > s.score[best]))
        best = y;
    }
    return best < 0 ? energy_.size() : s.best[best];
  }

 private:
  static constexpr double kNone = std::numeric_limits<double>::infinity();

  // The best cell of each row for one kind of search, kept between calls;
  // a row is rescanned only after a dot near it changed.
  struct Search {
    std::vector<size_t> best;
    std::vector<double> score;
    std::vector<uint8_t> dirty;
  };

  // Offsets stay within one size of the axis (AxisOffsets), so one
  // correction wraps them.
  static int Wrap(int v, int size) {
    return v < 0 ? v + size : v >= size ? v - size : v;
  }

  double Score(bool cluster, size_t c) const {
    return cluster ? energy_[c] : -energy_[c];
  }

  void ScanRow(bool cluster, int y) {
    double score = -kNone;
    size_t at = 0;
    const size_t start = static_cast<size_t>(y) * width_;
    for (size_t c = start; c < start + width_; ++c) {
      if (dot(c) != cluster) continue;
      const double v = Score(cluster, c);
      if (v > score) score = v, at = c;
    }
    Search& s = search_[cluster];
    s.score[y] = score;
    s.best[y] = at;
    s.dirty[y] = 0;
  }

  int width_, height_;
  std::vector<double> energy_;
  std::vector<uint8_t> dots_;
  std::vector<Tap> taps_;
  Search search_[2];  // [0] voids, [1] clusters
  std::vector<std::pair<size_t, size_t>>
      changed_;  // cell and row the last Set moved
};

// xorshift32: the same sequence on every platform and standard library.
uint32_t NextRandom(uint32_t* state) {
  uint32_t x = *state;
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  return *state = x;
}

// Reorders each run of 256 ranks so that the cells of `raised` take its
// lowest values (those whose low byte raises the threshold), each group in
// its old order.
void LayModulation(std::vector<uint16_t>* rank,
                   const std::vector<uint8_t>& raised) {
  const size_t cells = rank->size();
  std::vector<size_t> cellOf(cells);
  for (size_t c = 0; c < cells; ++c) cellOf[(*rank)[c]] = c;
  for (size_t first = 0; first < cells; first += 256) {
    const size_t last = std::min(cells, first + 256);
    std::stable_partition(cellOf.begin() + static_cast<std::ptrdiff_t>(first),
                          cellOf.begin() + static_cast<std::ptrdiff_t>(last),
                          [&](size_t c) { return raised[c] != 0; });
  }
  for (size_t r = 0; r < cells; ++r)
    (*rank)[cellOf[r]] = static_cast<uint16_t>(r);
}

// The refinement toward the eye. A pattern's eye-weighted energy is
// e' A e over its coverage error e, A the filter's autocorrelation on the
// torus; moving a dot from cell i to cell j changes it by
// 2 (C(j) - C(i) + A(0) - A(j - i)), C = A e, the field kept per bound.
class EyeRefiner {
 public:
  EyeRefiner(const BlueNoiseOptions& o, std::vector<uint16_t>* rank)
      : width_(static_cast<int>(o.width)),
        height_(static_cast<int>(o.height)),
        rank_(*rank),
        field_(rank->size(), 0.0) {
    const double side = std::sqrt(o.aspect);
    const double wx = o.eyeWidth * side, wy = o.eyeWidth / side;
    // Truncated where the filter is below half a percent of its peak.
    radiusX_ = std::min(static_cast<int>(std::ceil(6 * wx)), (width_ - 1) / 2);
    radiusY_ = std::min(static_cast<int>(std::ceil(6 * wy)), (height_ - 1) / 2);
    for (int dy = -radiusY_; dy <= radiusY_; ++dy)
      for (int dx = -radiusX_; dx <= radiusX_; ++dx) {
        const double u = dx / wx, v = dy / wy;
        taps_.push_back({dx, dy, std::pow(1 + u * u + v * v, -1.5)});
      }
  }

  void Run(uint32_t passes) {
    const size_t cells = rank_.size();
    std::vector<size_t> bound;
    for (size_t k = 1; k < 255; ++k) bound.push_back(k * cells / 255);
    bound.push_back(cells);
    for (uint32_t pass = 0; pass < passes; ++pass) {
      std::fill(field_.begin(), field_.end(), 0.0);
      std::vector<std::vector<size_t>> run(bound.size());
      for (size_t c = 0; c < cells; ++c) {
        size_t k = 0;
        while (rank_[c] >= bound[k]) ++k;
        run[k].push_back(c);
      }
      for (const size_t c : run[0]) Add(c, 1);
      // At bound k the pattern holds runs 0 .. k - 1; its last run trades
      // with run k.
      for (size_t k = 1; k < bound.size(); ++k) {
        Trade(&run[k - 1], &run[k]);
        for (const size_t c : run[k]) Add(c, 1);
      }
    }
  }

 private:
  struct Tap {
    int dx, dy;
    double weight;
  };

  // Whether the engines raise the error-diffusion threshold at a value (its
  // low byte 128 or less): cells trade ranks only with cells alike, so the
  // modulation's pattern stays where it was laid.
  static bool Raised(uint16_t value) { return (value & 0xFF) <= 128; }

  int Wrap(int v, int size) const {
    v %= size;
    return v < 0 ? v + size : v;
  }

  // The filter around `cell`, added to the field or taken off it, row by
  // row of taps (the radii stay within half the matrix, so one wrap does).
  void Add(size_t cell, double sign) {
    const int x = static_cast<int>(cell % width_),
              y = static_cast<int>(cell / width_);
    const int across = 2 * radiusX_ + 1;
    const Tap* tap = taps_.data();
    for (int dy = -radiusY_; dy <= radiusY_; ++dy, tap += across) {
      double* row =
          field_.data() + static_cast<size_t>(Wrap(y + dy, height_)) * width_;
      int cx = Wrap(x - radiusX_, width_);
      for (int i = 0; i < across; ++i) {
        row[cx] += sign * tap[i].weight;
        if (++cx == width_) cx = 0;
      }
    }
  }

  double Between(size_t a, size_t b) const {
    int dx = static_cast<int>(b % width_) - static_cast<int>(a % width_);
    int dy = static_cast<int>(b / width_) - static_cast<int>(a / width_);
    dx = Wrap(dx + radiusX_, width_) - radiusX_;
    dy = Wrap(dy + radiusY_, height_) - radiusY_;
    if (dx > radiusX_ || dy > radiusY_) return 0;
    return taps_[static_cast<size_t>(dy + radiusY_) * (2 * radiusX_ + 1) +
                 static_cast<size_t>(dx + radiusX_)]
        .weight;
  }

  // Dots of `below` (in the pattern) trade ranks with empty cells of
  // `above` while the best pair of the most crowded dots and the emptiest
  // cells lowers the energy; each trade moves the dot and keeps both runs'
  // sizes.
  void Trade(std::vector<size_t>* below, std::vector<size_t>* above) {
    constexpr size_t kLook = 32;
    const double self = taps_[taps_.size() / 2].weight;
    for (size_t tries = 0; tries < below->size(); ++tries) {
      auto pick = [&](std::vector<size_t>* cells, bool high) {
        const size_t n = std::min(kLook, cells->size());
        std::partial_sort(cells->begin(), cells->begin() + n, cells->end(),
                          [&](size_t a, size_t b) {
                            return high ? field_[a] > field_[b]
                                        : field_[a] < field_[b];
                          });
        return n;
      };
      const size_t nd = pick(below, true), nh = pick(above, false);
      double best = -1e-9;
      size_t bi = 0, bj = 0;
      for (size_t i = 0; i < nd; ++i)
        for (size_t j = 0; j < nh; ++j) {
          const size_t d = (*below)[i], h = (*above)[j];
          if (Raised(rank_[d]) != Raised(rank_[h])) continue;
          const double change = field_[h] - field_[d] + self - Between(d, h);
          if (change < best) best = change, bi = i, bj = j;
        }
      if (best >= -1e-9) return;
      const size_t d = (*below)[bi], h = (*above)[bj];
      Add(d, -1);
      Add(h, 1);
      std::swap(rank_[d], rank_[h]);
      std::swap((*below)[bi], (*above)[bj]);
    }
  }

  int width_, height_, radiusX_ = 0, radiusY_ = 0;
  std::vector<uint16_t>& rank_;
  std::vector<double> field_;
  std::vector<Tap> taps_;
};

}  // namespace

double EyeWidthCells(double xDpi, double yDpi) {
  // The eye's cut-off at 300 mm under office light (11 cd/m2): fc = 0.525
  // ln 11 + 3.91 cycles per degree, in cycles per mm on paper.
  constexpr double kViewingMm = 300;
  const double fc =
      (0.525 * std::log(11.0) + 3.91) / (kViewingMm * std::numbers::pi / 180);
  const double sideMm = 25.4 / std::sqrt(xDpi * yDpi);
  return 1 / (std::numbers::pi * fc) / sideMm;
}

const char* ModulationName(BlueNoiseOptions::Modulation m) {
  switch (m) {
    case BlueNoiseOptions::Modulation::kHalf:
      return "half";
    case BlueNoiseOptions::Modulation::kChecker:
      return "checker";
    case BlueNoiseOptions::Modulation::kNone:
      return "none";
    default:
      return "rank";
  }
}

bool ModulationFromName(const std::string& name,
                        BlueNoiseOptions::Modulation* m) {
  for (const auto v : {BlueNoiseOptions::Modulation::kRank,
                       BlueNoiseOptions::Modulation::kHalf,
                       BlueNoiseOptions::Modulation::kChecker,
                       BlueNoiseOptions::Modulation::kNone}) {
    if (name == ModulationName(v)) {
      *m = v;
      return true;
    }
  }
  return false;
}

std::string CheckBlueNoiseOptions(const BlueNoiseOptions& o) {
  if (o.width < 1 || o.width > 256 || (o.width & (o.width - 1)) != 0)
    return "width must be a power of two from 1 to 256";
  if (o.height < 1 || o.height > 256) return "height must be 1 to 256";
  if (!(o.sigma >= 0.5 && o.sigma <= 8)) return "sigma must be 0.5 to 8";
  if (!(o.aspect >= 0.125 && o.aspect <= 8)) return "aspect must be 1/8 to 8";
  if (o.refine > 64) return "refine must be 0 to 64 passes";
  if (!(o.eyeWidth >= 0.25 && o.eyeWidth <= 32))
    return "the eye's width must be 0.25 to 32 cells";
  if (!(o.nearSigma == 0 || (o.nearSigma >= 0.5 && o.nearSigma <= o.sigma)))
    return "near_sigma must be 0 (none) or 0.5 to sigma";
  if (!(o.nearWeight >= 0 && o.nearWeight <= 4))
    return "near_weight must be 0 to 4";
  return "";
}

namespace {

std::vector<uint16_t> VoidAndClusterRanks(const BlueNoiseOptions& o) {
  const int width = static_cast<int>(o.width),
            height = static_cast<int>(o.height);
  // On paper a cell is sqrt(aspect) times the mean side tall and
  // 1/sqrt(aspect) wide; the filter has the same width on paper both ways.
  const double side = std::sqrt(o.aspect);
  const double sigmaX = o.aspect == 1 ? o.sigma : o.sigma * side;
  const double sigmaY = o.aspect == 1 ? o.sigma : o.sigma / side;
  EnergyField field(width, height, sigmaX, sigmaY, o.nearSigma * side,
                    o.nearSigma / side, o.nearSigma > 0 ? o.nearWeight : 0);
  const size_t cells = field.cells();
  std::vector<uint16_t> rank(cells, 0);
  if (cells == 1) return rank;

  // Initial pattern: about a tenth of the cells, at least one.
  const size_t initial = std::max<size_t>(1, cells / 10);
  uint32_t state = o.seed * 2654435761u + 0x9E3779B9u;
  if (state == 0) state = 1;
  for (size_t placed = 0; placed < initial;) {
    const size_t c = NextRandom(&state) % cells;
    if (!field.dot(c)) field.Set(c, true), ++placed;
  }
  // 1. Relax. Each move lowers the total energy, so this ends; the cap only
  // guards against rounding ping-pong.
  for (size_t i = 0; i < 4 * cells; ++i) {
    const size_t cluster = field.Find(true);
    field.Set(cluster, false);
    const size_t gap = field.Find(false);
    field.Set(gap, true);
    if (gap == cluster) break;
  }
  std::vector<uint8_t> pattern(cells);
  for (size_t c = 0; c < cells; ++c) pattern[c] = field.dot(c);

  // 2. Ranks initial - 1 down to 0 from the relaxed pattern.
  for (size_t r = initial; r-- > 0;) {
    const size_t cluster = field.Find(true);
    rank[cluster] = static_cast<uint16_t>(r);
    field.Set(cluster, false);
  }
  // 3. Back to the relaxed pattern, then fill voids with ranks initial on.
  for (size_t c = 0; c < cells; ++c) field.Set(c, pattern[c] != 0);
  for (size_t r = initial; r < cells; ++r) {
    const size_t gap = field.Find(false);
    rank[gap] = static_cast<uint16_t>(r);
    field.Set(gap, true);
  }
  return rank;
}

}  // namespace

std::vector<uint16_t> GenerateBlueNoise(const BlueNoiseOptions& o) {
  std::vector<uint16_t> rank = VoidAndClusterRanks(o);
  const size_t cells = rank.size();
  if (o.modulation != BlueNoiseOptions::Modulation::kRank &&
      o.modulation != BlueNoiseOptions::Modulation::kNone) {
    // The evenly spread half comes from a second matrix of another seed:
    // the matrix's own lower half would hold whole runs of 256 ranks.
    std::vector<uint16_t> other;
    if (o.modulation == BlueNoiseOptions::Modulation::kHalf) {
      BlueNoiseOptions second = o;
      second.modulation = BlueNoiseOptions::Modulation::kRank;
      second.even = false;
      second.seed = o.seed ^ 0x5BD1E995u;
      other = GenerateBlueNoise(second);
    }
    std::vector<uint8_t> raised(cells);
    for (size_t c = 0; c < cells; ++c) {
      raised[c] = other.empty() ? (c % o.width + c / o.width) % 2 == 0
                                : other[c] < cells / 2;
    }
    LayModulation(&rank, raised);
  }
  if (o.refine > 0 && cells >= 255 * 2) EyeRefiner(o, &rank).Run(o.refine);
  if (o.even)
    for (uint16_t& v : rank) v = static_cast<uint16_t>(v & ~1u);
  return rank;
}

void FlattenModulation(std::vector<uint16_t>* values, uint32_t limit) {
  if (limit < 9 || values->empty()) return;
  std::vector<uint16_t> allowed;
  for (uint32_t v = 0; v < limit && v <= 0xFFFF; ++v)
    if ((v & 0xFF) >= 8 && (v & 0xFF) <= 129)
      allowed.push_back(static_cast<uint16_t>(v));
  // Cells in order of value (ties by position), spread over the allowed.
  const size_t cells = values->size();
  std::vector<size_t> order(cells);
  for (size_t c = 0; c < cells; ++c) order[c] = c;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return (*values)[a] < (*values)[b];
  });
  for (size_t r = 0; r < cells; ++r)
    (*values)[order[r]] = allowed[r * allowed.size() / cells];
}

}  // namespace cmht::tools
