#include "decode/store_check.h"

#include <algorithm>
#include <memory>
#include <sstream>

#include "decode/resource_parse.h"
#include "decode/store_map.h"
#include "store/entry_negotiation.h"
#include "store/library_rules.h"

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
  const bool chain = store.Read(980, nullptr) && store.Read(990, nullptr);

  for (size_t i = 0; i < d.entries.size(); ++i) {
    const DirectoryEntryModel& e = d.entries[i];
    EntryParams params = ParamsForEntry(d, i, kLineWidth);
    EntryCheck check;
    std::ostringstream line;
    line << "entry " << i + 1 << " (colour resource " << e.resource << ", " << e.xResolution << "x"
         << e.yResolution << ", " << (params.colour ? "colour" : "mono") << ", group " << e.group
         << ", mode " << e.mode;
    if (d.version >= 300) line << ", halftone mode " << e.halftoneMode;
    line << "): ";
    const std::string why = WhyUnreachable(d, i);
    if (!why.empty()) {
      check.unreachable = true;
      check.line = line.str() + "unreachable: " + why;
      out.entries.push_back(check);
      continue;
    }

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
          params.adjust.options = &options;
        } catch (const DecodeError&) {
          // reported by the store map; run without calibration
        }
      }
    }

    NegotiatedEntry n = NegotiateEntry(store, params);
    using Stage = NegotiationFailure::Stage;
    const NegotiationFailure* failure = n.failure ? &*n.failure : nullptr;
    if (failure && failure->stage <= Stage::kColour) {
      check.failed = true;
      check.line = line.str() + "FAILED: " + failure->message;
      if (failure->stage == Stage::kColour) check.line += " (handed in: " + Numbers(n.colour.resources) + ")";
      out.entries.push_back(check);
      continue;
    }
    line << "colour " << ResultName(n.colour.code) << " " << Numbers(n.colour.resources) << " ("
         << PassesRun(params.adjust, params.colour_params, *n.lut(), n.colour.calls).Describe() << ")";
    if (failure && failure->stage == Stage::kNoHalftone) {
      check.line = line.str() + "; no halftone resources named";
      out.entries.push_back(check);
      continue;
    }
    if (failure) {
      check.failed = true;
      check.line = line.str() + ", FAILED: " + failure->message;
      if (failure->stage == Stage::kHalftone)
        check.line += " (handed in: " + Numbers(n.halftone_outcome.resources) + ")";
      out.entries.push_back(check);
      continue;
    }
    line << ", halftone " << ResultName(n.halftone_outcome.code) << " "
         << Numbers(n.halftone_outcome.resources);
    if (onHalftone) onHalftone(i, n.halftone.get());
    // One band: a ramp from black to white across the line.
    const size_t bytesPerPixel = params.colour ? 4 : 1;
    std::vector<uint8_t> source(kLineWidth * bytesPerPixel);
    for (size_t c = 0; c < source.size(); ++c)
      source[c] = static_cast<uint8_t>(255 * (c / bytesPerPixel) / (kLineWidth - 1));
    std::vector<uint8_t> dots(4 * kLineWidth, 0);
    const uint32_t code =
        Halftone(n.halftone.get(), source.data(), dots.data(), kLineWidth, 0, kLineWidth, 0, 0, 0, 0, 0);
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
