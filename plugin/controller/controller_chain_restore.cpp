// Rebuilding the chain from a restored state, the per-slot metadata
// refresh, and the rule that tells the host when the latency may change.

#include <algorithm>

#include "engine/capture/nam_file_info.h"
#include "plugin/chain/capture_file_reader.h"
#include "plugin/chain/capture_metadata.h"
#include "plugin/controller/controller_chain.h"
#include "plugin/controller/interfaces/chain_host.h"

namespace OlvarenVesh {

using namespace Steinberg;
using namespace Steinberg::Vst;
using nlohmann::json;

namespace {

bool isJsonInteger(const json& v) { return v.is_number_integer() || v.is_number_unsigned(); }

// An integer element that fits int; other values do not name a slot.
bool slotNumber(const json& v, int& slot) {
    if (!isJsonInteger(v)) return false;
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        if (u > 1000) return false;
        slot = static_cast<int>(u);
        return true;
    }
    const auto i = v.get<std::int64_t>();
    if (i < -1000 || i > 1000) return false;
    slot = static_cast<int>(i);
    return true;
}

}  // namespace

void ControllerChain::restoreChainState(int version, const json& tail) {
    chainSlotFiles.fill(FileRef{});
    chainSlotRecords.fill(ChainSlotRecord{});
    chainOrder.clear();
    ++chainRevision;

    std::vector<int> order;
    if (version >= 8) {
        const json empty = json::object();
        const json* chain = &empty;
        if (tail.is_object()) {
            const auto it = tail.find("chain");
            if (it != tail.end() && it->is_object()) chain = &*it;
        }
        const auto slots = chain->find("slots");
        if (slots != chain->end() && slots->is_array()) {
            const std::size_t n = std::min<std::size_t>(kChainSlots, slots->size());
            for (std::size_t i = 0; i < n; ++i)
                if ((*slots)[i].is_object()) chainSlotFiles[i] = fileRefFromJson((*slots)[i]);
        }
        const auto orderIt = chain->find("order");
        if (orderIt != chain->end() && orderIt->is_array())
            for (const json& entry : *orderIt) {
                int slot = 0;
                if (slotNumber(entry, slot)) order.push_back(slot);
            }
    } else if (tail.is_object()) {
        const auto capture = tail.find("capture");
        if (capture != tail.end() && capture->is_object()) {
            const FileRef ref = fileRefFromJson(*capture);
            if (fileRefHasIdentity(ref)) {
                migrateSingleCapture(host_.normalizedValue(kAmpSourceParam) >= 0.5);
                chainSlotFiles[0] = ref;
                order = {0};
            }
        }
    }

    for (int slot : order) {
        if (slot < 0 || slot >= kChainSlots) continue;
        if (chainSlotFiles[static_cast<std::size_t>(slot)].path.empty()) continue;
        if (std::find(chainOrder.begin(), chainOrder.end(), slot) != chainOrder.end()) continue;
        chainOrder.push_back(slot);
    }

    for (int s = 0; s < kChainSlots; ++s) {
        FileRef& ref = chainSlotFiles[static_cast<std::size_t>(s)];
        if (ref.path.empty()) continue;
        const ResolvedFile found = resolveFileRef(kLibraryCaptures, ref);
        if (!found.path.empty()) {
            ref.path = found.path;
            if (found.how != "path") chainSlotRecords[static_cast<std::size_t>(s)].relinked = found.how;
        }
        refreshSlotMetadata(s);
    }
}

void ControllerChain::migrateSingleCapture(bool captureWasAmp) {
    struct Move {
        ParamID from;
        ParamID to;
    };
    static constexpr Move moves[] = {{319, 501}, {320, 502}, {325, 503}, {326, 504},
                                     {324, 505}, {321, 506}, {322, 507}, {323, 508}};
    for (const Move& m : moves) host_.storeValue(m.to, host_.normalizedValue(m.from));
    host_.storeValue(kFirstChainSlotParam, captureWasAmp ? 0.0 : 1.0);
    host_.storeValue(kAmpBypassParam, captureWasAmp ? 1.0 : 0.0);
}

void ControllerChain::refreshSlotMetadata(int slot) {
    if (slot < 0 || slot >= kChainSlots) return;
    ChainSlotRecord& record = chainSlotRecords[static_cast<std::size_t>(slot)];
    record.metadata = vesh::NamFileInfo{};
    record.valid = false;
    record.error.clear();
    const std::string& path = chainSlotFiles[static_cast<std::size_t>(slot)].path;
    if (path.empty()) return;
    std::string text;
    if (!readCaptureFile(path, text, record.error)) return;
    record.valid = vesh::inspectNamFile(text, &record.metadata, &record.error);
    if (record.valid) record.variant = captureSizeClassOfText(text);
}

std::vector<double> ControllerChain::chainModelRates() {
    std::vector<double> captures;
    for (int slot : chainOrder) {
        if (slot < 0 || slot >= kChainSlots) continue;
        const FileRef& ref = chainSlotFiles[static_cast<std::size_t>(slot)];
        if (ref.path.empty()) continue;
        captures.push_back(ref.arbitrary_rate ? -1.0 : ref.sample_rate > 0.0 ? ref.sample_rate : 48000.0);
    }
    std::sort(captures.begin(), captures.end());
    std::vector<double> rates{host_.hasAmpChannels() ? 48000.0 : 0.0};
    rates.insert(rates.end(), captures.begin(), captures.end());
    return rates;
}

void ControllerChain::refreshChainLatency() {
    std::vector<double> rates = chainModelRates();
    const bool same = rates.size() == chainRates.size() &&
                      std::equal(rates.begin(), rates.end(), chainRates.begin(),
                                 [](double a, double b) { return !(a < b) && !(a > b); });
    if (same) return;
    chainRates = std::move(rates);
    host_.restartHost(kLatencyChanged);
}

}  // namespace OlvarenVesh
