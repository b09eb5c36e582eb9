// The chain's status views and the tuner hookup they share.

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "engine/bridge/bridge_delay.h"
#include "plugin/chain/capture_metadata.h"
#include "plugin/chain/tuner/tuner_feed_registry.h"
#include "plugin/controller/controller_chain.h"
#include "plugin/controller/interfaces/chain_host.h"
#include "plugin/core/data_folders.h"
#include "plugin/core/settings_store.h"
#include "plugin/library/library_meta.h"
#include "plugin/library/tone3000_sidecars.h"
#include "plugin/processor/processor_messages.h"

namespace OlvarenVesh {

using namespace Steinberg;
using namespace Steinberg::Vst;
using nlohmann::json;

namespace {

// The error_code overload reports a failed file query as false instead of throwing, so an
// unreachable path counts as not a regular file.
bool isRegularFile(const std::string& utf8Path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(pathFromUtf8(utf8Path), ec);
}

// The rate a slot's capture runs at: the reference's, else the inspected
// file's, else the engine's default.
double slotModelRate(const FileRef& ref, const ChainSlotRecord& record) {
    if (ref.sample_rate > 0.0) return ref.sample_rate;
    if (record.valid) return record.metadata.sampleRate;
    return 48000.0;
}

}  // namespace

// The full view, with one entry per slot whether loaded or not. Without a linked tuner feed the
// slots lack state, playing and cpu, and the fields that depend on the host's rate fall back to 0.
json ControllerChain::chainState() {
    TunerFeed* const tunerFeed = host_.linkedTunerFeed();
    const bool linked = tunerFeed != nullptr;
    // A rate of 0.0 stands for "not known" and makes each loaded slot's latency below 0.
    const double hostRate = linked ? tunerFeed->sampleRate.load(std::memory_order_acquire) : 0.0;

    json slots = json::array();
    for (int s = 0; s < kChainSlots; ++s) {
        const auto index = static_cast<std::size_t>(s);
        const FileRef& ref = chainSlotFiles[index];
        const ChainSlotRecord& record = chainSlotRecords[index];
        // The position is the place in processing order, not the slot number. With chainOrder 4,
        // 1, slot 4 has position 0, slot 1 has position 1, and the other slots have -1.
        const auto at = std::find(chainOrder.begin(), chainOrder.end(), s);
        const bool inChain = at != chainOrder.end();
        json slot = {{"slot", s},
                     {"inChain", inChain},
                     {"position", inChain ? static_cast<int>(at - chainOrder.begin()) : -1},
                     {"loaded", !ref.path.empty()},
                     {"bypass", host_.normalizedValue(kFirstChainSlotParam + kChainSlotParamStride * s) >= 0.5}};
        if (!ref.path.empty()) {
            // Asked of the disk on each call, so a file removed after it was inspected shows up as
            // missing even though its record may still be valid.
            const bool missing = !isRegularFile(ref.path);
            slot["file"] = ref.name;
            slot["ref"] = fileRefToJson(ref);
            slot["missing"] = missing;
            slot["relinked"] = record.relinked;
            // A missing file is reported through its own flag, so the read error is blanked to
            // avoid telling the same thing twice.
            slot["error"] = missing ? std::string() : record.error;
            slot["valid"] = record.valid;
            // Guarded by valid because refreshSlotMetadata does not clear the variant: after a
            // failed inspection it may still belong to an earlier file.
            if (record.valid) slot["info"] = captureMetadataJson(record.metadata, record.variant);
            slot["latency"] =
                hostRate > 0.0 ? vesh::captureLatency(slotModelRate(ref, record), hostRate, ref.arbitrary_rate) : 0;
            // Library details are looked up by ref.rel, so a reference without one gets neither
            // "meta" nor "tone3000".
            if (!ref.rel.empty()) {
                slot["meta"] = libraryItemMeta(kLibraryCaptures, ref.rel);
                json source = tone3000SourceInfo(kLibraryCaptures, ref.rel);
                if (!source.is_null()) slot["tone3000"] = std::move(source);
            }
        }
        // These three come from the feed and not from the slot's record, so they appear for empty
        // slots as well.
        if (linked) {
            const TunerFeed::SlotView view = tunerFeed->slotStatus(s);
            slot["state"] = slotStateName(view.state);
            slot["playing"] = view.audible;
            slot["cpu"] = view.cpu;
        }
        slots.push_back(std::move(slot));
    }

    // Stays null until the feed marks its meter as valid, so a reader can tell "no measurement"
    // from a load of zero.
    json cpu = nullptr;
    if (linked && tunerFeed->meterValid.load(std::memory_order_acquire))
        cpu = {{"chain", tunerFeed->chainCpu.load(std::memory_order_acquire)},
               {"plugin", tunerFeed->pluginCpu.load(std::memory_order_acquire)}};
    return json{{"ok", true},
                {"rev", chainRevision},
                {"max", kChainSlots},
                {"order", chainOrder},
                {"slots", std::move(slots)},
                {"ampBypass", host_.normalizedValue(kAmpBypassParam) >= 0.5},
                {"linked", linked},
                {"hostRate", hostRate},
                {"cpu", std::move(cpu)}};
}

// The light view: it touches no files and leaves out references and metadata. It carries the same
// revision as chainState, so a caller can see from a changed "rev" that the full view it holds is
// out of date.
json ControllerChain::chainLevels() {
    TunerFeed* const tunerFeed = host_.linkedTunerFeed();
    // Unlinked, the reply has just these two fields, so a reader must check "linked" before using
    // the levels.
    if (!tunerFeed) return json{{"linked", false}, {"rev", chainRevision}};
    TunerFeed& feed = *tunerFeed;
    json slotCpu = json::array();
    json playing = json::array();
    json load = json::array();
    // The three arrays are indexed by slot number, not by position in the chain, and have an entry
    // for empty slots too.
    for (int s = 0; s < kChainSlots; ++s) {
        const TunerFeed::SlotView view = feed.slotStatus(s);
        slotCpu.push_back(view.cpu);
        playing.push_back(view.audible);
        load.push_back(slotStateName(view.state));
    }
    return json{{"linked", true},
                {"rev", chainRevision},
                {"in", peakToDb(TunerFeed::takePeak(feed.inputPeak))},
                {"out", peakToDb(TunerFeed::takePeak(feed.outputPeak))},
                {"cpu",
                 {{"chain", feed.chainCpu.load(std::memory_order_acquire)},
                  {"plugin", feed.pluginCpu.load(std::memory_order_acquire)},
                  {"slots", std::move(slotCpu)}}},
                {"playing", std::move(playing)},
                {"load", std::move(load)}};
}

}  // namespace OlvarenVesh
