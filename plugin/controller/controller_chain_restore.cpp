// Rebuilding the chain from a restored state, the per-slot metadata
// refresh, and the rule that tells the host when the latency may change.

#include <algorithm>

#include "engine/capture/nam_file_info.h"
#include "plugin/chain/capture_file_reader.h"
#include "plugin/chain/capture_metadata.h"
#include "plugin/controller/controller_chain.h"
#include "plugin/controller/controller_state_values.h"
#include "plugin/controller/interfaces/chain_host.h"
#include "plugin/state/processor_state_codec.h"

namespace OlvarenVesh {

using namespace Steinberg;
using namespace Steinberg::Vst;

// Expects the parameter values to be restored already, because the migration of a single capture
// reads kAmpSourceParam. It resets the slots, takes files and order from the older or the newer
// form, filters the order, then resolves and inspects the files.
void ControllerChain::restoreChainState(const ProcessorStateTail& tail) {
    chainSlotFiles.fill(FileRef{});
    chainSlotRecords.fill(ChainSlotRecord{});
    chainOrder.clear();
    ++chainRevision;

    std::vector<int> order;
    if (tail.singleCapture) {
        // The amp source has two entries, stored as 0.0 for "Amp" and 1.0 for "Capture", so 0.5
        // separates them.
        migrateSingleCapture(host_.normalizedValue(kAmpSourceParam) >= 0.5);
        chainSlotFiles[0] = *tail.singleCapture;
        order = {0};
    } else {
        chainSlotFiles = tail.chainSlots;
        order.assign(tail.chainOrder.begin(), tail.chainOrder.end());
    }

    // Keeps the first mention of each loaded slot in range. A saved order of 2, 2, 5, -1 with slot
    // 5 empty becomes just 2.
    for (int slot : order) {
        if (slot < 0 || slot >= kChainSlots) continue;
        if (chainSlotFiles[static_cast<std::size_t>(slot)].path.empty()) continue;
        if (std::find(chainOrder.begin(), chainOrder.end(), slot) != chainOrder.end()) continue;
        chainOrder.push_back(slot);
    }

    // Covers slots outside the chain order too, as they may still hold a file. When no file is
    // found the saved path stays, so chainState can report it as missing.
    for (int s = 0; s < kChainSlots; ++s) {
        FileRef& ref = chainSlotFiles[static_cast<std::size_t>(s)];
        if (ref.path.empty()) continue;
        const ResolvedFile found = resolveFileRef(kLibraryCaptures, ref);
        if (!found.path.empty()) {
            ref.path = found.path;
            if (found.how != "path") chainSlotRecords[static_cast<std::size_t>(s)].relinked = found.how;
        }
        // Must follow the path change above, since the inspection reads the slot's current path.
        refreshSlotMetadata(s);
    }
}

void ControllerChain::migrateSingleCapture(bool captureWasAmp) {
    ControllerStateValues values(host_);
    moveSingleCaptureValues(values, captureWasAmp);
}

// Leaves the relinked note alone, because restoreChainState sets it just before this call. Every
// early return leaves valid false.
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
    // Sorting makes the list independent of chain order, so moving a slot causes no latency
    // notice. The amp's entry is put in front afterwards: an amp with captures at 44100 and at an
    // arbitrary rate gives 48000, -1, 44100.
    std::sort(captures.begin(), captures.end());
    std::vector<double> rates{host_.hasAmpChannels() ? 48000.0 : 0.0};
    rates.insert(rates.end(), captures.begin(), captures.end());
    return rates;
}

void ControllerChain::refreshChainLatency() {
    std::vector<double> rates = chainModelRates();
    // The sizes are compared first because std::equal gets no end for the second list. The lambda
    // is equality for ordinary numbers, written without ==.
    const bool same = rates.size() == chainRates.size() &&
                      std::equal(rates.begin(), rates.end(), chainRates.begin(),
                                 [](double a, double b) { return !(a < b) && !(a > b); });
    if (same) return;
    // Stored before the host is told, so a call that comes back here during the restart finds
    // equal rates and stops.
    chainRates = std::move(rates);
    host_.restartHost(kLatencyChanged);
}

}  // namespace OlvarenVesh
