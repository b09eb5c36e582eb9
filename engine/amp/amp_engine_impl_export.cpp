// Channel export and import: a prewarmed channel as a channel blob, and a
// channel rebuilt from one without reading model files or prewarming again.

#include <exception>

#include "engine/amp/amp_engine_impl.h"
#include "engine/amp/channel_blob.h"
#include "engine/amp/engine_stamp.h"

namespace vesh {

namespace {

// Shared by export and import, which both refuse an empty stamp before doing any other work.
constexpr const char* kNoStamp = "this engine build has no commit stamp (VESH_ENGINE_COMMIT): no channel cache";

bool fail(std::string* error, const std::string& message) {
    if (error) *error = message;
    return false;
}

}  // namespace

std::string AmpEngineImpl::engineStamp() const { return vesh::engineStamp(); }

// Records are kept only at build time, so switching this on affects later loads, and channels
// already loaded stay unexportable until loaded again. Switching it off drops the kept records at
// once.
void AmpEngineImpl::enableChannelExport(bool on) {
    exportEnabled_ = on;
    if (on) return;
    for (auto& channel : slots_)
        for (int i = 0; i < 2; ++i) channel->setRecord(i, nullptr);
}

bool AmpEngineImpl::exportChannel(int slot, const std::string& key, std::string* blob, std::string* error) {
    return exportChannelStamped(slot, key, vesh::engineStamp(), blob, error);
}

bool AmpEngineImpl::importChannel(int slot, const std::string& blob, const std::string& key, std::string* error) {
    return importChannelStamped(slot, blob, key, vesh::engineStamp(), error);
}

// Pairs each network's kept record with its prewarmed state and serialises them. On failure *blob
// keeps its old content, because it is assigned only after writeChannelBlob has returned.
bool AmpEngineImpl::exportChannelStamped(int slot, const std::string& key, const std::string& stamp,
                                         std::string* blob, std::string* error) {
    if (stamp.empty()) return fail(error, kNoStamp);
    if (slot < 0 || slot >= slotCount()) return fail(error, "no channel in slot " + std::to_string(slot));
    if (!blob) return fail(error, "no blob to write into");
    const EngineSlot& channel = *slots_[static_cast<size_t>(slot)];
    bool present[2] = {};
    PrewarmState states[2];
    const ModelInfo* models[2] = {};
    // Both state pointers are valid even for an absent model, whose entry in models stays null;
    // present tells the two cases apart.
    const PrewarmState* statePtrs[2] = {&states[0], &states[1]};
    for (int i = 0; i < 2; ++i) {
        if (!channel.network[i]) continue;
        if (!channel.record[i])
            return fail(error, "slot " + std::to_string(slot) + " was loaded without enableChannelExport()");
        if (!channel.network[i]->exportState(&states[i]))
            return fail(error, "slot " + std::to_string(slot) + ": a model is not prewarmed yet");
        present[i] = true;
        models[i] = channel.record[i].get();
    }
    try {
        *blob = writeChannelBlob(present, models, statePtrs, key, stamp);
    } catch (const std::exception& e) {
        return fail(error, e.what());
    }
    return true;
}

// The slot index is checked after the blob is read, because only the blob tells which models are
// present. All work happens on a separate channel, so any refusal or exception before the install
// leaves the slot as it was.
bool AmpEngineImpl::importChannelStamped(int slot, const std::string& blob, const std::string& key,
                                         const std::string& stamp, std::string* error) {
    if (stamp.empty()) return fail(error, kNoStamp);
    try {
        bool present[2] = {};
        ModelInfo infos[2];
        PrewarmState states[2];
        if (!readChannelBlob(blob, key, stamp, present, infos, states, error)) return false;
        if (!checkSlotIndex(slot, present, error)) return false;
        if (!checkModelPair(infos, present, error)) return false;
        // Passing false is the difference from a file load: no prewarm is requested for a fused
        // kernel. reset() later prewarms any fused kernel that it finds not yet prewarmed.
        std::unique_ptr<EngineSlot> channel = buildChannel(infos, present, false, error);
        if (!channel) return false;
        // Goes by the networks and not by infos, whose records may have been moved into the
        // channel by now.
        for (int i = 0; i < 2; ++i) {
            ParametricWaveNet* model = channel->network[i].get();
            if (!model) continue;
            // Block size and knobs come before importState, since the snapshot has to match both.
            // The knobs are those in force now, not those at export time.
            model->prepare(coreBlock());
            model->setKnobs(channel->knobs.current);
            // A snapshot taken at other knobs or another block does not fit.
            if (!model->importState(states[i])) model->prewarm();
        }
        installChannel(slot, std::move(channel));
        return true;
    } catch (const std::exception& e) {
        return fail(error, e.what());
    }
}

}  // namespace vesh
