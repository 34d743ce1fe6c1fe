/*
 * Checks a whole store, then its directory entries one at a time. Broken references and uneven
 * colour tables go to the store-level problems, and an unreadable directory ends the check there.
 * Each entry then passes through parameters, negotiation and one halftoned band, and a monochrome
 * entry may also have its tone judged. An entry's text grows stage by stage, so a failure line
 * still shows what passed before it. One entry's failure does not stop the next, and results keep
 * the directory's order.
 */
#include "decode/store_check.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <sstream>

#include "decode/resource_parse.h"
#include "decode/store_map.h"
#include "decode/table_check.h"
#include "decode/tone_check.h"
#include "store/entry_negotiation.h"
#include "store/library_rules.h"
#include "store/mono_engine.h"
#include "store/printer_info.h"

namespace cmht::tools {
namespace {

// Pixels in the test band. The same width goes into the negotiated parameters and the band's
// buffers, so the two must change together.
constexpr uint32_t kLineWidth = 96;

// Values 12 and 40 give "[12 40]"; an empty list gives "[]".
std::string Numbers(const std::vector<uint32_t>& v) {
  std::ostringstream o;
  o << "[";
  for (size_t i = 0; i < v.size(); ++i) o << (i ? " " : "") << v[i];
  o << "]";
  return o.str();
}

// The tone of a monochrome entry: the engine it reaches, from its dot-ratio
// resource (the last one handed in), what that engine can lay at most on
// its matrix (the second), and flats along the gray ramp, halftoned by an
// instance of its own whose line holds a flat.
void JudgeEntryTone(const ResourceStore& store, const DirectoryEntryModel& e,
                    const LutRecord& lut, PrintParams print,
                    const std::vector<uint32_t>& handedIn, EntryCheck* check) {
  // print is the function's own copy, so widening the line to that of the flats leaves the
  // caller's parameters alone.
  print.lineWidth = kToneWidth;
  HalftoneInstance* raw = nullptr;
  uint32_t first = CMHT_NO_RESOURCE;
  const uint32_t code = HalftoneNew(&print, &lut, 0, &first, &raw);
  // The handle is built before the code is tested, so it already holds the instance on the early
  // return. first, filled in by HalftoneNew, is where the negotiation starts.
  const HalftoneHandle ht(raw);
  if (code != ResultOk || !NegotiateHalftone(store, ht.get(), first).ok()) {
    check->failed = true;
    check->line +=
        ", FAILED: tone not judged: the flats' instance did not negotiate";
    return;
  }
  std::string why;
  const std::optional<PrinterInfo> printer =
      ReadPrinterInfo(store.directory(), &why);
  // The matrix and the ratios are picked by position, so only a list of exactly three resources is
  // used. With any other length both stay empty and the entry fails as "resources missing".
  const auto matrixBytes =
      handedIn.size() == 3 ? store.Read(handedIn[1], nullptr) : std::nullopt;
  const auto ratioBytes =
      handedIn.size() == 3 ? store.Read(handedIn[2], nullptr) : std::nullopt;
  if (!printer || !matrixBytes || !ratioBytes) {
    check->failed = true;
    check->line += ", FAILED: tone not judged: " +
                   (printer ? std::string("resources missing") : why);
    return;
  }
  // Besides malformed resources, this catches the error MeasureMonoTone throws when a row of a
  // flat fails. Either one fails this entry alone.
  try {
    const DotRatioModel ratios = ParseDotRatios(*ratioBytes);
    const MatrixModel matrix = ParseMatrix(*matrixBytes);
    const MonoEngine engine = MonoEngineFor(e.halftoneMode, e.xResolution,
                                            e.yResolution, ratios.levelPairs);
    // reach is a fraction of full ink: 0.8 caps the targets at 204 of 255 levels, and 1 leaves
    // them as they are.
    const double reach = EngineReach(engine, matrix.values, e.xResolution,
                                     printer->drops.ink[1]);
    const std::vector<ToneStep> steps =
        MeasureMonoTone(ht.get(), BitsPerDot(print), printer->drops,
                        MonoToneTarget(lut, ratios.levelPairs, reach));
    // An empty fault means the ramp passed. The largest miss is then at most one level, and on a
    // tie the lightest step is the one named.
    const std::string fault = JudgeTone(steps, "black");
    double worst = 0;
    int worstStep = 0;
    for (const ToneStep& s : steps) {
      if (std::abs(s.laid - s.target) > worst) {
        worst = std::abs(s.laid - s.target);
        worstStep = s.step;
      }
    }
    std::string text = std::string(", ") + MonoEngineName(engine);
    if (!fault.empty()) {
      check->failed = true;
      check->line += text + ", FAILED: " + fault;
      return;
    }
    char figure[96];
    std::snprintf(figure, sizeof figure, ", tone within %.2f levels (step %d)",
                  worst, worstStep);
    text += figure;
    if (reach < 1) {
      std::snprintf(figure, sizeof figure, " (the engine lays at most %.0f)",
                    255 * reach);
      text += figure;
    }
    check->line += text;
  } catch (const std::exception& x) {
    check->failed = true;
    check->line += std::string(", FAILED: tone not judged: ") + x.what();
  }
}

}  // namespace

std::vector<uint8_t> CalibrationRecordFor(const ResourceStore& store,
                                          uint32_t resource) {
  // Integer division drops the last three digits: resource 2345 looks for directory 2900. Only its
  // presence counts here; its content is not parsed.
  const uint32_t calDirectory = resource / 1000 * 1000 + 900;
  if (!store.Read(calDirectory, nullptr)) return {};
  const auto colourBytes = store.Read(resource, nullptr);
  const auto mapBytes = store.Read(980, nullptr);
  const auto refBytes = store.Read(990, nullptr);
  // A missing or malformed one is reported by the store map and by the
  // negotiation; the entry then runs without a calibration record.
  if (!colourBytes || !mapBytes || !refBytes) return {};
  try {
    const ColourResourceModel colour = ParseColourResource(*colourBytes);
    // From eight channels up, the reference is read with one channel fewer: 8 gives 7, while 4
    // stays 4.
    const size_t channels = colour.channelCount >= 8 ? colour.channelCount - 1u
                                                     : colour.channelCount;
    const ChannelMapModel cm = ParseChannelMap(*mapBytes);
    const ReferenceModel ref = ParseReference(*refBytes, channels);
    std::vector<uint8_t> record = {
        'C', 'W', ':', cm.records.empty() ? uint8_t{1} : cm.records[0].key};
    // The sum is made as an int before the clamp, so 250 becomes 256 and then 70 instead of
    // wrapping to 0. Likewise 20 becomes 26 and then 30, and 40 becomes 46.
    for (const uint8_t v : ref.values)
      record.push_back(static_cast<uint8_t>(std::clamp(v + 6, 30, 70)));
    // The values before these closing bytes stop at 70, so none of them can equal FE or FF.
    record.push_back(0xFE);
    record.push_back(0xFF);
    return record;
  } catch (const DecodeError&) {
    return {};
  }
}

// Unreachable entries are not counted: they leave the failed flag unset, so a store that has them
// can still be ok.
int StoreCheck::failed() const {
  return static_cast<int>(
      std::count_if(entries.begin(), entries.end(),
                    [](const EntryCheck& e) { return e.failed; }));
}

StoreCheck CheckStore(const ResourceStore& store,
                      const HalftoneObserver& onHalftone, Tone tone) {
  StoreCheck out;
  const StoreMap map = MapStore(store);
  out.problems = map.missing;
  out.problems.insert(out.problems.end(), map.malformed.begin(),
                      map.malformed.end());
  std::vector<uint32_t> tables;
  // kinds is keyed by number, so a table shared by several entries is checked once, and tables
  // come in ascending order.
  for (const auto& [number, kind] : map.kinds)
    if (kind == ResourceKind::kColourResource) tables.push_back(number);
  for (std::string& p : CheckStoreTables(store, tables))
    out.problems.push_back(std::move(p));
  std::string error;
  const auto dirBytes = store.Read(0, &error);
  if (!dirBytes) {
    // The map normally reports a missing directory already. Adding the error only to an empty list
    // avoids a duplicate, yet a failed read can never pass as ok.
    if (out.problems.empty()) out.problems.push_back(error);
    return out;
  }
  DirectoryModel d;
  try {
    d = ParseDirectory(*dirBytes);
  } catch (const DecodeError&) {
    return out;  // already in the problems
  }
  for (size_t i = 0; i < d.entries.size(); ++i) {
    const DirectoryEntryModel& e = d.entries[i];
    EntryParams params = ParamsForEntry(d, i, kLineWidth);
    EntryCheck check;
    std::ostringstream line;
    line << "entry " << i + 1 << " (colour resource " << e.resource << ", "
         << e.xResolution << "x" << e.yResolution << ", "
         << (params.colour ? "colour" : "mono") << ", group " << e.group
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

    // params will point at options, and options at the bytes of record. Both must stay alive and
    // unchanged until the negotiation and PassesRun below are done with them.
    const std::vector<uint8_t> record = CalibrationRecordFor(store, e.resource);
    OptionList options{};
    if (!record.empty()) {
      options.count = 1;
      options.entries[0].tag = OptionCalibration;
      options.entries[0].data = record.data();
      params.adjust.options = &options;
    }

    NegotiatedEntry n = NegotiateEntry(store, params);
    using Stage = NegotiationFailure::Stage;
    const NegotiationFailure* failure = n.failure ? &*n.failure : nullptr;
    // The comparison relies on the order of the stages: up to and including kColour there is no
    // colour result to print. The resource list is added only when the colour stage itself failed.
    if (failure && failure->stage <= Stage::kColour) {
      check.failed = true;
      check.line = line.str() + "FAILED: " + failure->message;
      if (failure->stage == Stage::kColour)
        check.line += " (handed in: " + Numbers(n.colour.resources) + ")";
      out.entries.push_back(check);
      continue;
    }
    line << "colour " << ResultName(n.colour.code) << " "
         << Numbers(n.colour.resources) << " ("
         << PassesRun(params.adjust, params.colour_params, *n.lut(),
                      n.colour.calls)
                .Describe()
         << ")";
    // An entry that names no halftone resources is complete after colour matching and does not
    // fail. This test has to come before the general failure branch, which would mark it failed.
    if (failure && failure->stage == Stage::kNoHalftone) {
      check.line = line.str() + "; no halftone resources named";
      out.entries.push_back(check);
      continue;
    }
    if (failure) {
      check.failed = true;
      check.line = line.str() + ", FAILED: " + failure->message;
      if (failure->stage == Stage::kHalftone)
        check.line +=
            " (handed in: " + Numbers(n.halftone_outcome.resources) + ")";
      out.entries.push_back(check);
      continue;
    }
    line << ", halftone " << ResultName(n.halftone_outcome.code) << " "
         << Numbers(n.halftone_outcome.resources);
    // The observer gets the zero-based index, while the printed line counts entries from 1.
    if (onHalftone) onHalftone(i, n.halftone.get());
    // One band: a ramp from black to white across the line.
    const size_t bytesPerPixel = params.colour ? 4 : 1;
    std::vector<uint8_t> source(kLineWidth * bytesPerPixel);
    // All bytes of a pixel get the same value. Dividing by the width less one lets the last pixel
    // reach 255: column 1 gives 2, column 48 gives 128, column 95 gives 255.
    for (size_t c = 0; c < source.size(); ++c)
      source[c] =
          static_cast<uint8_t>(255 * (c / bytesPerPixel) / (kLineWidth - 1));
    std::vector<uint8_t> dots(4 * kLineWidth, 0);
    const uint32_t code = Halftone(n.halftone.get(), source.data(), dots.data(),
                                   kLineWidth, 0, kLineWidth, 0, 0, 0, 0, 0);
    if (code != ResultOk) {
      check.failed = true;
      check.line = line.str() + ", FAILED: a band gave " + ResultName(code);
    } else {
      check.line = line.str() + ", band " + ResultName(code);
      // The line must be set before this call, because JudgeEntryTone appends to it and may still
      // turn the entry into a failure.
      if (!params.colour && tone == Tone::kJudge)
        JudgeEntryTone(store, e, *n.lut(), params.halftone_params,
                       n.halftone_outcome.resources, &check);
    }
    out.entries.push_back(check);
  }
  return out;
}

}  // namespace cmht::tools
