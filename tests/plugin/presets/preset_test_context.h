/*
 * Supplies fixed data for testing one section reader at a time, without a controller or installed
 * packages. The channel list feeds the amp model, and both join the registered defaults in the
 * context that readers take. freshLoad then provides the state they write into, sized to the same
 * channel list, so a change to the channels carries through to all of it.
 */
#pragma once

// A reading context built by hand: one package amp "Duo" of two channels
// (clean, lead; "presence" is their one unshared knob), one amp "Tweed" from
// model pairs, and registered defaults chosen to differ from every value a
// section reader computes itself.

#include <cstdint>
#include <vector>

#include "plugin/amp/params/amp_param_model.h"
#include "plugin/presets/preset_json.h"
#include "plugin/presets/preset_state.h"

namespace vesh::test {

inline vesh::KnobInfo knob(const char* name, float defaultValue, bool shared = true) {
    vesh::KnobInfo k;
    k.name = name;
    k.defaultValue = defaultValue;
    k.shared = shared;
    return k;
}

inline std::vector<vesh::ChannelInfo> presetTestChannels() {
    vesh::ChannelInfo clean;
    clean.channelId = "com.example.duo/clean";
    clean.ampId = "com.example.duo";
    clean.ampDisplayName = "Duo";
    clean.channelDisplayName = "Clean";
    clean.order = 0;
    clean.knobs = {knob("gain", 0.2f), knob("bass", 0.5f), knob("presence", 0.6f, false)};
    // Copying clean gives lead the same ampId and ampDisplayName, so the two stay channels of one
    // amp. The knob defaults differ so that a value taken from the wrong channel shows.
    vesh::ChannelInfo lead = clean;
    lead.channelId = "com.example.duo/lead";
    lead.channelDisplayName = "Lead";
    lead.order = 1;
    lead.knobs = {knob("gain", 0.8f), knob("bass", 0.4f), knob("presence", 0.1f, false)};
    vesh::ChannelInfo tweed;
    tweed.channelId = "tweed_normal";
    tweed.displayName = "Tweed Normal";
    tweed.knobs = {knob("Drive", 0.5f), knob("Volume", 0.7f)};
    return {clean, lead, tweed};
}

inline OlvarenVesh::AmpParamModel presetTestModel(const std::vector<vesh::ChannelInfo>& channels) {
    // The channels passed in must include the Duo, because the index of its group is used without
    // a check.
    OlvarenVesh::AmpParamModel model = OlvarenVesh::AmpParamModel::build(channels);
    const int duo = model.groupIndexByKey("com.example.duo");
    auto& group = model.groups[static_cast<std::size_t>(duo)];
    group.packageId = "com.example.duo";
    group.version = "2.0.1";
    // The channel list carries neither a version nor switches, so they are added to the built
    // group by hand.
    OlvarenVesh::AmpSwitch voicing;
    voicing.id = "voicing";
    voicing.label = "Voicing";
    voicing.optionIds = {"bright", "dark", "warm"};
    voicing.optionLabels = {"Bright", "Dark", "Warm"};
    // The middle option, "dark", so that a fallback to the first option cannot pass for the
    // default.
    voicing.defaultOption = 1;
    group.switches = {voicing};
    return model;
}

inline OlvarenVesh::PresetState presetTestDefaults() {
    using OlvarenVesh::captureParamId;
    using OlvarenVesh::fxParamId;
    OlvarenVesh::PresetState d;
    auto& v = d.values;
    v[301] = 1.0;
    for (std::uint32_t id = 302; id <= 317; ++id) v[id] = 0.45;
    for (int k = 0; k < 8; ++k) {
        v[fxParamId(k, 0)] = 0.0;
        v[fxParamId(k, 1)] = 0.0;
        v[fxParamId(k, 2)] = 0.9;
        for (int j = 3; j < 9; ++j) v[fxParamId(k, j)] = 0.45;
    }
    for (int s = 0; s < 8; ++s) {
        const double slot[] = {1.0, 0.4, 0.45, 0.5, 1.0, 0.0, 0.2, 0.3, 0.4};
        // The position in slot is the parameter's offset within its capture slot, so the order of
        // the nine numbers matters.
        for (int j = 0; j < 9; ++j) v[captureParamId(s, j)] = slot[j];
    }
    v[400] = 1.0;
    v[401] = 3.0 / 15.0;
    v[409] = 5.0 / 15.0;  // a built-in source: a missing "mic2" adds no warning
    v[408] = 0.0;
    v[410] = 1.0;
    v[406] = 1.0;
    v[414] = 1.0;
    v[416] = 0.0;
    v[417] = 0.0;
    v[418] = 0.35;
    v[419] = 0.30;
    v[420] = 0.08;
    v[422] = 0.0;
    v[423] = 1.0;
    v[424] = 1.0;
    return d;
}

struct PresetTestContext {
    // Members are initialised in the order of their declaration: the model needs the channels, and
    // the context needs all three. The context refers to the channels, so a copy of this struct
    // would still look at those of the original.
    std::vector<vesh::ChannelInfo> channels = presetTestChannels();
    OlvarenVesh::AmpParamModel model = presetTestModel(channels);
    OlvarenVesh::PresetState defaults = presetTestDefaults();
    OlvarenVesh::AmpSectionContext context{channels, model, defaults};

    // A load over the defaults with one knob memory row per channel.
    OlvarenVesh::PresetLoad freshLoad() const {
        OlvarenVesh::PresetLoad load;
        load.state = defaults;
        // The rows start at 0.5, the value a reader gives to rows it adds itself.
        load.state.ampKnobMemory.assign(channels.size(), {});
        for (auto& row : load.state.ampKnobMemory) row.fill(0.5f);
        load.state.usedAmpChannels.assign(channels.size(), false);
        return load;
    }
};

}  // namespace vesh::test
