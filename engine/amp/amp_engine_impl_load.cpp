// Loading channels: reading or parsing the model records, checking that the
// two belong together, building the networks and installing the slot.

#include <algorithm>
#include <cmath>
#include <exception>

#include <nlohmann/json.hpp>

#include "engine/amp/amp_engine_impl.h"
#include "engine/fused/fused_attach.h"
#include "engine/model/model_file.h"
#include "sdk/nam/json_depth.h"

namespace vesh {

namespace {

// Indexed like present and infos, and compared with the size each record declares.
const char* const kRoles[2] = {"eco", "hq"};

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

bool fail(std::string* error, const std::string& message) {
    if (error) *error = message;
    return false;
}

}  // namespace

// A slot equal to slotCount() is accepted and means append. With three slots, 0 to 2 replace, 3
// appends and 4 is refused, so the list never gets gaps.
bool AmpEngineImpl::checkSlotIndex(int slot, const bool present[2], std::string* error) const {
    if (slot < 0 || slot > slotCount())
        return fail(error, "slot " + std::to_string(slot) + " out of range (slots are dense: 0.." +
                               std::to_string(slotCount()) + ")");
    // buildChannel takes the channel's names and knobs from one of the two records, so at least
    // one must exist.
    if (!present[0] && !present[1]) return fail(error, "no model file given");
    return true;
}

// First each record must declare the role it was given as, which catches swapped files. Then, if
// both are there, they must agree on everything the slot keeps once for both: channel id, knob
// order and knob ranges.
bool AmpEngineImpl::checkModelPair(const ModelInfo infos[2], const bool present[2], std::string* error) {
    for (int i = 0; i < 2; ++i) {
        if (present[i] && infos[i].size != kRoles[i])
            return fail(error, infos[i].path.string() + ": metadata.vesh.size is " + quoted(infos[i].size) +
                                   " but it was given as the " + kRoles[i] + " model");
    }
    // A single model has no partner to disagree with.
    if (!present[0] || !present[1]) return true;

    const ModelInfo& eco = infos[0];
    const ModelInfo& hq = infos[1];
    if (eco.channelId != hq.channelId)
        return fail(error, "eco and hq models belong to different channels (" + quoted(eco.channelId) + " vs " +
                               quoted(hq.channelId) + ")");
    const std::string of = "eco and hq models of " + quoted(eco.channelId);
    // The sizes are compared first, so the loop never indexes past the end of the hq list. Names
    // must match position by position: the same knobs in another order are refused, because both
    // networks receive one shared knob array.
    bool sameNames = eco.knobs.size() == hq.knobs.size();
    for (size_t j = 0; sameNames && j < eco.knobs.size(); ++j) sameNames = eco.knobs[j].name == hq.knobs[j].name;
    if (!sameNames) return fail(error, of + " have different knob lists");
    // The channel has a single offset and scale per knob, so one position must mean the same value
    // in both models.
    for (size_t j = 0; j < eco.knobs.size(); ++j) {
        // Written so that a NaN bound counts as different.
        const bool same = eco.knobs[j].trainLo == hq.knobs[j].trainLo && eco.knobs[j].trainHi == hq.knobs[j].trainHi;
        if (!same) return fail(error, of + " have different train_range for knob " + quoted(eco.knobs[j].name));
    }
    return true;
}

// Builds networks, header and knob values, but neither prepares nor prewarms the networks; the
// caller does that before installing. A model that fails to build returns null, and the partly
// built channel is freed with it.
std::unique_ptr<EngineSlot> AmpEngineImpl::buildChannel(ModelInfo infos[2], const bool present[2], bool prewarmFused,
                                                        std::string* error) {
    auto channel = std::make_unique<EngineSlot>();
    for (int i = 0; i < 2; ++i) {
        if (!present[i]) continue;
        channel->setModel(i, buildParametricWaveNet(infos[i], error));
        if (!channel->network[i]) return nullptr;
        // A model that cannot take a fused kernel simply plays its generic
        // graph; that is no error.
        if (modesInUse())
            attachFusedKernel(*channel->network[i], infos[i].config, infos[i].weights, nullptr, prewarmFused);
        // Decibels to a linear factor: 0 dB gives 1, 20 dB gives 10 and -6 dB gives about 0.5.
        channel->inputGain[i] = std::pow(10.0f, infos[i].inputGainDb / 20.0f);
    }

    // With both models present the eco record supplies the header. The pair check has matched ids,
    // knob names and ranges, but not display names or defaults, so for those eco wins.
    const ModelInfo& source = present[0] ? infos[0] : infos[1];
    ChannelInfo& head = channel->head;
    head.channelId = source.channelId;
    head.displayName = source.displayName;
    head.ampId = source.ampId;
    head.ampDisplayName = source.ampDisplayName;
    head.channelDisplayName = source.channelDisplayName;
    head.order = source.order;
    head.knobs = source.knobs;
    head.hasEco = present[0];
    head.hasHq = present[1];

    // The model reader allows at most 16 knobs; the bound keeps the arrays
    // safe whatever a caller hands in.
    KnobRamp& knobs = channel->knobs;
    knobs.count = std::min(static_cast<int>(source.knobs.size()), kEngineMaxKnobs);
    for (int j = 0; j < knobs.count; ++j) {
        const KnobInfo& knob = source.knobs[static_cast<size_t>(j)];
        // Maps position 0..1 onto the trained range. For a range of -1 to 1 the offset is -1 and
        // the scale 2, so position 0.75 becomes -1 + 0.75 * 2 = 0.5.
        knobs.offset[j] = knob.trainLo;
        knobs.scale[j] = knob.trainHi - knob.trainLo;
        // The default goes through the same mapping, so it too is a position and not a value in
        // training units.
        const float p = knobSet_[j] ? knobValue_[j] : knob.defaultValue;
        const float v = knobs.offset[j] + p * knobs.scale[j];
        // All three start equal, so a new channel begins settled instead of ramping.
        knobs.current[j] = knobs.target[j] = knobs.next[j] = v;
    }

    // Must stay last: the move empties infos, and both source and the kernel attachment above read
    // from them.
    if (exportEnabled_) {
        for (int i = 0; i < 2; ++i)
            if (present[i]) channel->setRecord(i, std::make_unique<ModelInfo>(std::move(infos[i])));
    }
    return channel;
}

// The order matters: prepare fixes the block size, and the knobs are set before prewarm so that
// the network settles at them. Also run for every loaded slot when the host rate or block size
// changes.
void AmpEngineImpl::prepareChannel(EngineSlot& channel) {
    for (auto& model : channel.network) {
        if (!model) continue;
        model->prepare(coreBlock());
        model->setKnobs(channel.knobs.current);
        model->prewarm();
    }
}

void AmpEngineImpl::installChannel(int slot, std::unique_ptr<EngineSlot> channel) {
    // An append replaces no channel, so whatever is playing can carry on.
    if (slot == slotCount()) {
        slots_.push_back(std::move(channel));
        return;
    }
    // Destroys the old channel, including any network the crossfade was using and any view taken
    // from slotAt().
    slots_[static_cast<size_t>(slot)] = std::move(channel);
    // Without the restart, a play or fade in progress would continue on a network that has none of
    // its history. Replacing any other slot does not disturb the sound.
    if (slot == crossfade_.current().slot || slot == crossfade_.incoming().slot) restartSelection();
}

// The install comes last, so a mismatch or a failed build leaves the slots unchanged. It may
// consume infos.
bool AmpEngineImpl::finishLoad(int slot, ModelInfo infos[2], const bool present[2], std::string* error) {
    if (!checkModelPair(infos, present, error)) return false;
    std::unique_ptr<EngineSlot> channel = buildChannel(infos, present, true, error);
    if (!channel) return false;
    prepareChannel(*channel);
    installChannel(slot, std::move(channel));
    return true;
}

// The slot is checked before any file is opened, so a bad index costs no reading. Exceptions from
// reading or building become a message and false.
bool AmpEngineImpl::loadChannel(int slot, const std::filesystem::path& eco, const std::filesystem::path& hq,
                                std::string* error) {
    try {
        const bool present[2] = {!eco.empty(), !hq.empty()};
        if (!checkSlotIndex(slot, present, error)) return false;
        const std::filesystem::path* paths[2] = {&eco, &hq};
        ModelInfo infos[2];
        for (int i = 0; i < 2; ++i)
            if (present[i] && !readModelFile(*paths[i], &infos[i], error)) return false;
        return finishLoad(slot, infos, present, error);
    } catch (const std::exception& e) {
        return fail(error, e.what());
    }
}

bool AmpEngineImpl::loadChannelFromMemory(int slot, const std::string& ecoJson, const std::string& hqJson,
                                          const std::string& ecoName, const std::string& hqName,
                                          std::string* error) {
    try {
        const bool present[2] = {!ecoJson.empty(), !hqJson.empty()};
        if (!checkSlotIndex(slot, present, error)) return false;
        const std::string* texts[2] = {&ecoJson, &hqJson};
        const std::string* names[2] = {&ecoName, &hqName};
        ModelInfo infos[2];
        for (int i = 0; i < 2; ++i) {
            if (!present[i]) continue;
            // Set before parsing, because the parse error below and the role check in
            // checkModelPair both name the model by this path.
            infos[i].path = std::filesystem::path(*names[i]);
            nlohmann::json doc;
            std::string why;
            if (!nam::parseJsonDepthLimited(*texts[i], doc, why))
                return modelFileError(infos[i].path, "JSON parse error: " + why, error);
            if (!parseModelInfo(doc, &infos[i], error)) return false;
        }
        return finishLoad(slot, infos, present, error);
    } catch (const std::exception& e) {
        return fail(error, e.what());
    }
}

}  // namespace vesh
