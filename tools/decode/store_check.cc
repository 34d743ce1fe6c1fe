#include "decode/store_check.h"

#include <algorithm>
#include <memory>
#include <sstream>

#include "decode/resource_parse.h"
#include "decode/store_map.h"

namespace cmht::tools {
namespace {

constexpr uint32_t kLineWidth = 96;

std::string Numbers(const std::vector<uint32_t>& v) {
  std::ostringstream o;
  o << "[";
  for (size_t i = 0; i < v.size(); ++i) o << (i ? " " : "") << v[i];
  o << "]";
  return o.str();
}

struct CmDeleter {
  void operator()(CmInstance* p) const { CmDelete(p); }
};
struct HtDeleter {
  void operator()(HalftoneInstance* p) const { HalftoneDelete(p); }
};

// Why no parameters can choose the entry, or "" when some can.
std::string Unreachable(const DirectoryModel& d, const DirectoryEntryModel& e, size_t index,
                        bool mono) {
  if (NameIndex(d.groups, e.group) <= 0)
    return "its group \"" + e.group + "\" has index 0 (or is in no list), which no parameters give";
  if (e.resource == 0) return "its colour resource number is 0";
  const int mode = std::max(0, NameIndex(d.modes, e.mode));
  if (!mono && mode == 2) return "mode key 2 comes from no colour mode";
  // A later entry with the same keys wins.
  for (size_t j = index + 1; j < d.entries.size(); ++j) {
    const DirectoryEntryModel& f = d.entries[j];
    if (f.group == e.group && f.classKey == e.classKey && f.xResolution == e.xResolution &&
        f.yResolution == e.yResolution && f.mode == e.mode && f.tableKey == e.tableKey &&
        (d.version < 300 || f.halftoneMode == e.halftoneMode) && f.resource != 0)
      return "entry " + std::to_string(j + 1) + " has the same keys and wins";
  }
  return "";
}

}  // namespace

int StoreCheck::failed() const {
  return static_cast<int>(std::count_if(entries.begin(), entries.end(),
                                        [](const EntryCheck& e) { return e.failed; }));
}

StoreCheck CheckStore(const ResourceStore& store, const HalftoneObserver& onHalftone) {
  StoreCheck out;
  const StoreMap map = MapStore(store);
  out.problems = map.missing;
  out.problems.insert(out.problems.end(), map.malformed.begin(), map.malformed.end());
  std::string error;
  const auto dirBytes = store.Read(0, &error);
  if (!dirBytes) {
    if (out.problems.empty()) out.problems.push_back(error);
    return out;
  }
  DirectoryModel d;
  try {
    d = ParseDirectory(*dirBytes);
  } catch (const DecodeError&) {
    return out;  // already in the problems
  }
  const int dirMode = d.version > 300 && d.defaultMode ? std::max(0, NameIndex(d.modes, *d.defaultMode)) : 0;
  const bool chain = store.Read(980, nullptr) && store.Read(990, nullptr);

  for (size_t i = 0; i < d.entries.size(); ++i) {
    const DirectoryEntryModel& e = d.entries[i];
    EntryCheck check;
    const int mode = std::max(0, NameIndex(d.modes, e.mode));
    const bool mono = mode == dirMode;
    std::ostringstream line;
    line << "entry " << i + 1 << " (colour resource " << e.resource << ", " << e.xResolution << "x"
         << e.yResolution << ", " << (mono ? "mono" : "colour") << ", group " << e.group
         << ", mode " << e.mode;
    if (d.version >= 300) line << ", halftone mode " << e.halftoneMode;
    line << "): ";
    const std::string why = Unreachable(d, e, i, mono);
    if (!why.empty()) {
      check.unreachable = true;
      check.line = line.str() + "unreachable: " + why;
      out.entries.push_back(check);
      continue;
    }
    AdjustmentBlock adjust{};
    const int ci = NameIndex(d.classes, e.classKey);
    adjust.classKey = ci < 0 ? 0u : static_cast<uint32_t>(ci) + static_cast<uint32_t>(d.classBase);
    adjust.tableKey = e.tableKey;
    adjust.colourMode = mono ? 0 : (mode == 4 ? 2 : static_cast<uint32_t>(mode));
    PrintParams print{};
    print.group = static_cast<uint32_t>(NameIndex(d.groups, e.group));
    print.pixelFormat = mono ? 0 : 7;
    print.colourFlag = mono ? 0 : 1;
    print.xResolution = e.xResolution;
    print.yResolution = e.yResolution;
    print.halftoneMode = e.halftoneMode;
    print.lineWidth = kLineWidth;

    // The calibration record: reference values plus 6, within 30 to 70.
    std::vector<uint8_t> record;
    OptionList options{};
    const uint32_t calDirectory = e.resource / 1000 * 1000 + 900;
    if (chain && store.Read(calDirectory, nullptr)) {
      const auto colourBytes = store.Read(e.resource, nullptr);
      const auto mapBytes = store.Read(980, nullptr);
      const auto refBytes = store.Read(990, nullptr);
      // A missing one is reported by the store map and by the negotiation
      // below; the entry then runs without a calibration record.
      if (colourBytes && mapBytes && refBytes) {
        try {
          const ColourResourceModel colour = ParseColourResource(*colourBytes);
          const size_t channels = colour.channelCount >= 8 ? colour.channelCount - 1u : colour.channelCount;
          const ChannelMapModel cm = ParseChannelMap(*mapBytes);
          const ReferenceModel ref = ParseReference(*refBytes, channels);
          record = {'C', 'W', ':', cm.records.empty() ? uint8_t{1} : cm.records[0].key};
          for (const uint8_t v : ref.values) record.push_back(static_cast<uint8_t>(std::clamp(v + 6, 30, 70)));
          record.push_back(0xFE);
          record.push_back(0xFF);
          options.count = 1;
          options.entries[0].tag = OptionCalibration;
          options.entries[0].data = record.data();
          adjust.options = &options;
        } catch (const DecodeError&) {
          // reported by the store map; run without calibration
        }
      }
    }

    CmInstance* rawCm = nullptr;
    uint32_t first = CMHT_NO_RESOURCE;
    uint32_t code = CmNew(&adjust, &print, 0, &first, &rawCm);
    std::unique_ptr<CmInstance, CmDeleter> cm(rawCm);
    if (code != ResultOk) {
      check.failed = true;
      check.line = line.str() + "FAILED: CmNew gave " + ResultName(code);
      out.entries.push_back(check);
      continue;
    }
    const NegotiationOutcome colour = NegotiateColour(store, cm.get(), first);
    if (!colour.ok()) {
      check.failed = true;
      check.line = line.str() + "FAILED: " + colour.message + " (handed in: " + Numbers(colour.resources) + ")";
      out.entries.push_back(check);
      continue;
    }
    line << "colour " << ResultName(colour.code) << " " << Numbers(colour.resources);
    // The passes that ran, by the conditions the library applies.
    const LutRecord* lut = CmGetLut(cm.get());
    const bool fourInputs = lut->axisPoints[3] != 1;
    const int32_t list = static_cast<int32_t>(lut->halftoneResource);
    line << " (";
    if (!fourInputs && adjust.colourMode == 2) line << "hue correction, ";
    if (!fourInputs) line << "adjustment, ";
    if (list >= 300 && list <= 399 && print.group == 3 && print.subgroup < 2) line << "density, ";
    line << "gray ramp" << (colour.calls == 6 ? ", calibration)" : ")");
    if (lut->colourResource != e.resource) {
      check.failed = true;
      check.line = line.str() + ", FAILED: the directory chose colour resource " +
                   std::to_string(lut->colourResource);
      out.entries.push_back(check);
      continue;
    }
    if (lut->halftoneResource == CMHT_NO_RESOURCE) {
      check.line = line.str() + "; no halftone resources named";
      out.entries.push_back(check);
      continue;
    }
    PrintParams halftonePrint = print;
    halftonePrint.group = 1;
    HalftoneInstance* rawHt = nullptr;
    code = HalftoneNew(&halftonePrint, lut, 0, &first, &rawHt);
    std::unique_ptr<HalftoneInstance, HtDeleter> ht(rawHt);
    if (code != ResultOk) {
      check.failed = true;
      check.line = line.str() + ", FAILED: HalftoneNew gave " + ResultName(code);
      out.entries.push_back(check);
      continue;
    }
    const NegotiationOutcome halftone = NegotiateHalftone(store, ht.get(), first);
    if (!halftone.ok()) {
      check.failed = true;
      check.line = line.str() + ", FAILED: " + halftone.message + " (handed in: " +
                   Numbers(halftone.resources) + ")";
      out.entries.push_back(check);
      continue;
    }
    line << ", halftone " << ResultName(halftone.code) << " " << Numbers(halftone.resources);
    if (onHalftone) onHalftone(i, ht.get());
    // One band: a ramp from black to white across the line.
    const size_t bytesPerPixel = mono ? 1 : 4;
    std::vector<uint8_t> source(kLineWidth * bytesPerPixel);
    for (size_t c = 0; c < source.size(); ++c)
      source[c] = static_cast<uint8_t>(255 * (c / bytesPerPixel) / (kLineWidth - 1));
    std::vector<uint8_t> dots(4 * kLineWidth, 0);
    code = Halftone(ht.get(), source.data(), dots.data(), kLineWidth, 0, kLineWidth, 0, 0, 0, 0, 0);
    if (code != ResultOk) {
      check.failed = true;
      check.line = line.str() + ", FAILED: a band gave " + ResultName(code);
    } else {
      check.line = line.str() + ", band " + ResultName(code);
    }
    out.entries.push_back(check);
  }
  return out;
}

}  // namespace cmht::tools
