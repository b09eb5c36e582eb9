// Applying a read preset: one group edit that tells the processor first,
// then moves the parameters through the host, then the chain and user IRs.

#include <algorithm>
#include <cmath>
#include <string>

#include "plugin/amp/params/amp_memory.h"
#include "plugin/amp/params/param_conversions.h"
#include "plugin/controller/controller_chain.h"
#include "plugin/controller/controller_library.h"
#include "plugin/controller/controller_presets.h"
#include "plugin/controller/controller_amp.h"
#include "plugin/controller/interfaces/preset_host.h"
#include "plugin/controller/preset_apply_payload.h"
#include "plugin/library/file_ref.h"
#include "plugin/processor/processor_messages.h"
#include "plugin/state/state_stream_layout.h"

namespace OlvarenVesh {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// The amp knobs and switches are tested as one id range that ends here.
constexpr ParamID kLastAmpSwitchParam = 317;
constexpr double kUnchangedTolerance = 1e-9;
// Indexed by user IR slot, so the order has to follow the slots.
constexpr const char* kUserIrSlotNames[] = {"Mic 1", "Mic 2", "Room"};

// "a/b.wav" gives "b.wav"; a path without a slash comes back whole.
std::string lastPathComponent(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// Edits go out in the order of the state stream, not of the preset's map. An id the preset lacks,
// or holds as NaN, keeps its current value.
void ControllerPresets::applyPresetParams(const PresetLoad& load) {
    for (std::int32_t raw : stateStreamOrder()) {
        const auto id = static_cast<ParamID>(raw);
        // applyPresetState has dealt with the channel already, since changing it can overwrite the
        // knobs set here.
        if (id == kAmpChannelParam) continue;
        const auto found = load.state.values.find(id);
        if (found == load.state.values.end()) continue;
        const double v = found->second;
        if (std::isnan(v)) continue;
        // The knobs and switches of a matched amp are always sent: the
        // channel change may have loaded remembered values the host never
        // heard of.
        const bool forced = load.ampMatched && id >= kFirstAmpKnobParam && id <= kLastAmpSwitchParam;
        if (!forced) {
            const double current = host_.normalizedValue(id);
            if (std::isnan(current) || std::fabs(current - v) <= kUnchangedTolerance) continue;
        }
        host_.beginHostEdit(id);
        // storeValue goes straight to the base class and skips the controller's routing. The value
        // is in place before performHostEdit, so a host that reads it back at once gets the new
        // one.
        host_.storeValue(id, v);
        host_.performHostEdit(id, v);
        host_.endHostEdit(id);
    }
}

// The order matters: the amp channel moves before its knobs, and the chain and user IRs follow the
// parameters. A file that cannot be found or loaded adds a warning and the rest still runs.
void ControllerPresets::applyPresetState(const PresetLoad& load, std::vector<std::string>& warnings) {
    const bool grouped = host_.beginGroupEdit();
    // Tells ampChannelMoved that the channel moves because of the preset, so the kept amp section
    // survives. It has to be cleared again on the way out.
    applyingPreset = true;

    sendPresetMessage(kPresetLoadMessage, std::string());

    const auto& channels = host_.catalogueChannels();
    const PresetState& state = load.state;
    // Without a matched and installed amp the channel and the knob memory stay as they are; the
    // other parameters are still applied.
    if (load.ampMatched && load.ampChannel >= 0 && static_cast<std::size_t>(load.ampChannel) < channels.size()) {
        sendPresetMessage(kAmpMemoryMessage, ampMemoryPayload(load, channels));

        const auto found = state.values.find(kAmpChannelParam);
        const double v = found == state.values.end() ? 0.0 : found->second;
        const double current = host_.normalizedValue(kAmpChannelParam);
        // NaN on either side leaves the channel alone. Equal values are not enough to skip the
        // change: the decoded index must also be the current channel.
        const bool same = std::isnan(v) || std::isnan(current) ||
                          (normalizedToIndex(v, 32) == host_.currentAmpChannel() && current == v);
        if (!same) {
            host_.beginHostEdit(kAmpChannelParam);
            host_.storeValue(kAmpChannelParam, v);
            // storeValue bypassed the routing that would normally trigger this, so the change is
            // run by hand, before the host hears of the value.
            host_.applyAmpChannelChange();
            host_.performHostEdit(kAmpChannelParam, v);
            host_.endHostEdit(kAmpChannelParam);
        }

        // The shown channel's knobs come as parameters below; the memory
        // takes the others.
        const int shown = host_.currentAmpChannel();
        std::vector<bool>& used = host_.amp().usedChannels;
        for (std::int32_t i : load.ampChannelsRead) {
            if (i < 0 || static_cast<std::size_t>(i) >= state.ampKnobMemory.size()) continue;
            const auto row = static_cast<std::size_t>(i);
            if (i != shown)
                for (int k = 0; k < kAmpKnobs; ++k)
                    setSlotKnob(host_.amp().ampMemory, i, k, state.ampKnobMemory[row][static_cast<std::size_t>(k)]);
            // The used flags may be fewer than the knob rows; a channel without a flag keeps its
            // present one. The vector grows as needed: row 5 on a size of 3 makes it 6, with 3 and
            // 4 false.
            if (row < state.usedAmpChannels.size()) {
                if (used.size() <= row) used.resize(row + 1, false);
                used[row] = state.usedAmpChannels[row];
            }
        }
        // Comes after the loop, which may have just stored false for the shown channel.
        if (shown >= 0) host_.markChannelUsed(shown);
    }

    // Has to follow the channel change, which could otherwise load remembered knob values over the
    // preset's.
    applyPresetParams(load);

    if (load.chainRead) applyPresetChain(state, warnings);

    ControllerLibrary& library = host_.library();
    for (int i = 0; i < ControllerLibrary::kUserIrSlots; ++i) {
        const auto slot = static_cast<std::size_t>(i);
        // A slot whose path is already the wanted one is not loaded again.
        if (state.userIrPaths[slot] == library.userIrPaths[slot]) continue;
        std::string error;
        if (!library.loadUserIr(i, state.userIrPaths[slot], error))
            warnings.push_back(std::string(kUserIrSlotNames[slot]) + ": user IR '" +
                               lastPathComponent(state.userIrPaths[slot]) + "' not loaded (" + error + ")");
    }

    applyingPreset = false;
    // Closes the group only if this call managed to open it.
    if (grouped) host_.endGroupEdit();
    host_.updateAmpParameterTitles(true);
    host_.markDirty();
}

void ControllerPresets::ampChannelMoved() {
    // The kept amp section no longer describes the sound once the user picks
    // a channel; a preset apply that moves the channel keeps it.
    if (applyingPreset || dormantAmp.is_null()) return;
    // Being null is also the sign that nothing is kept, so further channel moves return early.
    dormantAmp = nullptr;
    missingAmp.clear();
    presetNotes.clear();
}

void ControllerPresets::applyPresetChain(const PresetState& state, std::vector<std::string>& warnings) {
    ControllerChain& chain = host_.chain();
    for (int j = 0; j < ControllerChain::kChainSlots; ++j) {
        const auto slot = static_cast<std::size_t>(j);
        // An entry that is not a JSON object stands for an empty slot.
        FileRef next = state.captureFiles[slot].is_object() ? fileRefFromJson(state.captureFiles[slot]) : FileRef{};
        std::string note;
        if (!next.path.empty()) {
            const ResolvedFile found = resolveFileRef(kLibraryCaptures, next);
            if (!found.path.empty()) {
                next.path = found.path;
                // Being found by other means than the stored path is remembered as the slot's
                // relinked note.
                if (found.how != "path") note = found.how;
            } else {
                // Kept, so saving the preset again does not lose the file.
                warnings.push_back("NAM " + std::to_string(j + 1) + ": capture '" +
                                   (next.name.empty() ? next.path : next.name) +
                                   "' not found -- kept in the chain, it plays nothing");
            }
        }
        const FileRef& current = chain.chainSlotFiles[slot];
        const bool currentEmpty = !fileRefHasIdentity(current);
        const bool nextEmpty = !fileRefHasIdentity(next);
        // Two empty slots count as equal without comparing their contents; filled ones are
        // compared by their JSON form, after the path has been resolved.
        const bool unchanged = currentEmpty == nextEmpty &&
                               (currentEmpty || fileRefToJson(current) == fileRefToJson(next));
        if (unchanged) continue;
        chain.chainSlotFiles[slot] = std::move(next);
        // A fresh record drops what was known of the previous file before the metadata is read for
        // the new one.
        chain.chainSlotRecords[slot] = ChainSlotRecord{};
        chain.chainSlotRecords[slot].relinked = note;
        chain.refreshSlotMetadata(j);
        chain.sendChainSlot(j);
    }

    // Built after the slots are updated, because it checks their new paths. Indices out of range,
    // empty slots and repeats are dropped, and the first mention keeps its place: with slot 2
    // empty, {1, -1, 0, 1, 2} becomes {1, 0}.
    std::vector<int> order;
    for (std::int32_t j : state.chainOrder) {
        if (j < 0 || j >= ControllerChain::kChainSlots) continue;
        if (chain.chainSlotFiles[static_cast<std::size_t>(j)].path.empty()) continue;
        if (std::find(order.begin(), order.end(), j) != order.end()) continue;
        order.push_back(j);
    }
    if (order != chain.chainOrder) {
        chain.chainOrder = std::move(order);
        chain.sendChainOrder();
    }
    // Counts up on each applied chain, even when no slot or order changed.
    ++chain.chainRevision;
    chain.refreshChainLatency();
}

void ControllerPresets::sendPresetMessage(const char* id, const std::string& json) {
    IPtr<IMessage> message = host_.newMessage();
    if (!message) return;
    message->setMessageID(id);
    // An empty payload still sends the message, just without a "json" attribute, as the load
    // message does.
    if (!json.empty() && message->getAttributes())
        message->getAttributes()->setBinary("json", json.data(), static_cast<uint32>(json.size()));
    host_.sendToProcessor(message);
}

}  // namespace OlvarenVesh
