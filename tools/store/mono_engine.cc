#include "store/mono_engine.h"

#include <algorithm>

namespace cmht::tools {

MonoEngine MonoEngineFor(uint32_t mode, uint32_t x, uint32_t y,
                         bool levelPairs) {
  if (mode == 18)
    return x == 180 && y == 180 && !levelPairs ? MonoEngine::kJitter
                                               : MonoEngine::kNone;
  const uint64_t h = x, v = y;
  if (mode == 2) {
    if (!levelPairs) {
      if (h == v || h == 2 * v) return MonoEngine::kJitter;
      if (2 * h == v) return MonoEngine::kJitterTall;
      return MonoEngine::kNone;
    }
    if (h == 2 * v) return MonoEngine::kToneDouble;
    if (h == 4 * v) return MonoEngine::kToneQuad;
    return MonoEngine::kNone;
  }
  if (!levelPairs) return MonoEngine::kNone;
  return h == 2 * v ? MonoEngine::kBinaryDouble : MonoEngine::kBinary;
}

const char* MonoEngineName(MonoEngine e) {
  switch (e) {
    case MonoEngine::kJitter:
      return "JitterEngine";
    case MonoEngine::kJitterTall:
      return "JitterEngineTall";
    case MonoEngine::kToneDouble:
      return "ToneEngineDouble";
    case MonoEngine::kToneQuad:
      return "ToneEngineQuad";
    case MonoEngine::kBinary:
      return "BinaryEngine";
    case MonoEngine::kBinaryDouble:
      return "BinaryEngineDouble";
    case MonoEngine::kNone:
      break;
  }
  return "no engine";
}

int ResolutionClass(uint32_t x, uint32_t y) {
  const int64_t h = x, v = y;
  if ((h == 1440 && v == 720) || h >= 4 * v) return 3;
  if (h == 2 * v || h > v) return 2;
  if (2 * h == v) return 4;
  return 1;
}

double LargestLargeShare(const std::vector<uint16_t>& matrix,
                         uint32_t xResolution) {
  if (matrix.empty()) return 0;
  const size_t scaled = xResolution == 2880 ? matrix.size() / 2 : matrix.size();
  const auto below = std::count_if(matrix.begin(), matrix.end(),
                                   [&](uint16_t t) { return t < scaled; });
  return static_cast<double>(below) / static_cast<double>(matrix.size());
}

double EngineReach(MonoEngine engine, const std::vector<uint16_t>& matrix,
                   uint32_t xResolution, double middleInk) {
  switch (engine) {
    case MonoEngine::kToneQuad:
      return std::min(0.5, LargestLargeShare(matrix, xResolution));
    case MonoEngine::kToneDouble: {
      const double large = LargestLargeShare(matrix, xResolution);
      return large + middleInk * (1 - large);
    }
    default:
      return 1.0;
  }
}

}  // namespace cmht::tools
