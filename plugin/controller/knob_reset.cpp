// The value a knob returns to when the editor resets it: the current
// preset's value where the preset still describes that knob, else the
// registered default for what the knob now controls.

#include <algorithm>
#include <cmath>

#include "plugin/amp/params/param_conversions.h"
#include "plugin/controller/controller_presets.h"
#include "plugin/controller/controller_amp.h"
#include "plugin/controller/interfaces/preset_host.h"
#include "plugin/core/param_table_defs.h"
#include "plugin/fx/fx_type_table.h"
#include "plugin/presets/preset_document.h"
#include "plugin/presets/preset_sections.h"

namespace OlvarenVesh {

namespace {

using Steinberg::Vst::ParamID;

// Knob ids are consecutive from here, and id - kFirstKnob indexes a row of knobDefaults or
// ampKnobMemory: id 305 is entry 3.
constexpr ParamID kFirstKnob = 302;
// Counted the same way for a group's switches: id 316 is switch 2.
constexpr ParamID kFirstSwitch = 314;
constexpr ParamID kFirstFx = kFirstEffectSlotParam;
// An effect id splits by kFxStride: the quotient of id - kFirstFx is the slot and the remainder
// the position within it. Position 0 holds the slot's effect type.
constexpr ParamID kLastFx = kFirstEffectSlotParam + kParamGroupStride * kParamGroupSlots - 1;
constexpr ParamID kFxStride = kParamGroupStride;
constexpr int kFxSlotsPre = 4;

// An id with no table entry has no law, so it is neither a knob nor a switch.
bool lawIs(ParamID id, ParamLaw law) {
    const ParamDef* def = findParamDef(static_cast<std::int32_t>(id));
    return def && def->law == law;
}
bool isKnob(ParamID id) { return lawIs(id, ParamLaw::AmpKnob); }
bool isSwitch(ParamID id) { return lawIs(id, ParamLaw::AmpSwitch); }
bool isFx(ParamID id) { return id >= kFirstFx && id <= kLastFx; }
ParamID fxTypeParam(int slot) { return kFirstFx + kFxStride * static_cast<ParamID>(slot); }

// The effect kind a type parameter value selects; 0 is the empty slot.
int fxKind(double v) { return normalizedToIndex(v, 32); }

}  // namespace

// NaN is caught first because std::clamp would hand it back unchanged. Other values are held to
// the normalized range, so 1.3 becomes 1.0.
nlohmann::json knobResetResult(double value, const std::string& from) {
    const double v = std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0);
    return nlohmann::json{{"from", from}, {"ok", true}, {"value", v}};
}

// Tries the amp channel's knob row, then the amp group's switch, then the effect type's table.
// Whatever finds no usable entry there falls through to the registered default, and an
// unregistered id gives 0.0.
double ControllerPresets::defaultNormalizedValue(ParamID id) {
    const AmpParamModel& model = host_.catalogueModel();
    const int c = host_.currentAmpChannel();
    if (isKnob(id) && c >= 0 && static_cast<std::size_t>(c) < model.slots.size())
        return model.slots[static_cast<std::size_t>(c)].knobDefaults[id - kFirstKnob];
    if (isSwitch(id)) {
        const int g = model.groupOfSlot(c);
        if (g >= 0 && static_cast<std::size_t>(g) < model.groups.size())
            return model.groups[static_cast<std::size_t>(g)].defaultSwitchNormalized(static_cast<int>(id - kFirstSwitch));
    }
    if (isFx(id)) {
        const int slot = static_cast<int>((id - kFirstFx) / kFxStride);
        const int j = static_cast<int>((id - kFirstFx) % kFxStride);
        const int kind = fxKind(host_.normalizedValue(fxTypeParam(slot)));
        // Kind 0 has no defaults of its own, and a kind of kFxTypeCount or more would index past
        // the table.
        if (kind >= 1 && kind < kFxTypeCount) {
            const FxTypeInfo& type = kFxTypes[static_cast<std::size_t>(kind)];
            if (j == 2) return type.defaultMix;
            // Positions 3 to 8 map to entries 0 to 5, so position 5 reads defaults[2]. Other
            // positions, the type itself included, keep their registered default.
            if (j >= 3 && j <= 8) return type.defaults[static_cast<std::size_t>(j - 3)];
        }
    }
    const auto& defaults = host_.registeredDefaults();
    const auto found = defaults.find(id);
    return found == defaults.end() ? 0.0 : found->second;
}

// Answers with the value and its origin, "preset" or "default". The default is worked out first,
// as it is the answer whenever the preset is absent, invalid or describes something other than
// what the knob controls now.
nlohmann::json ControllerPresets::knobResetValue(ParamID id) {
    const auto& defaults = host_.registeredDefaults();
    if (defaults.find(id) == defaults.end()) return presetError("not a live parameter");
    const double fallback = defaultNormalizedValue(id);
    const nlohmann::json byDefault = knobResetResult(fallback, "default");
    if (presetName.empty() || !presetReference.is_object()) return byDefault;
    // The validator and the section reader take a whole document, so the stored sections are
    // wrapped under an empty header.
    const nlohmann::json document = buildPresetDocument(PresetHeader{}, presetReference);
    if (!validatePresetDocument(document)) return byDefault;

    // The preset read over the defaults, so what it leaves out reads as
    // the default rather than as the current sound.
    const AmpParamModel& model = host_.catalogueModel();
    const std::size_t channels = host_.amp().ampChannelInfos.size();
    PresetState base;
    base.values.insert(defaults.begin(), defaults.end());
    for (std::size_t i = 0; i < channels; ++i) {
        std::array<float, kAmpKnobs> row;
        // A channel the model has no slot for still gets a row, at mid position, so that row
        // numbers stay equal to channel numbers.
        row.fill(0.5f);
        if (i < model.slots.size()) row = model.slots[i].knobDefaults;
        base.ampKnobMemory.push_back(row);
    }
    base.usedAmpChannels.assign(channels, false);
    const PresetLoad load = readPresetSections(document, base, ampSectionContext());
    const auto& values = load.state.values;
    auto presetValue = [&](ParamID p) {
        const auto found = values.find(p);
        // A value absent even from the filled base is looked up as a default instead of being
        // taken as 0.
        return found == values.end() ? defaultNormalizedValue(p) : found->second;
    };

    const int c = host_.currentAmpChannel();
    if (isKnob(id)) {
        // The rows were filled with defaults beforehand, so a row's content does not show whether
        // the preset set it. Only a channel listed in ampChannelsRead may be reported as coming
        // from the preset.
        const bool read = std::find(load.ampChannelsRead.begin(), load.ampChannelsRead.end(), c) !=
                          load.ampChannelsRead.end();
        if (load.ampMatched && c >= 0 && static_cast<std::size_t>(c) < load.state.ampKnobMemory.size() && read)
            return knobResetResult(load.state.ampKnobMemory[static_cast<std::size_t>(c)][id - kFirstKnob], "preset");
        return byDefault;
    }
    if (isSwitch(id)) {
        const int g = model.groupOfSlot(c);
        // Switches belong to the amp group, not to one channel: a preset made on another channel
        // of the same group still counts, while one of a different amp does not.
        if (load.ampMatched && g >= 0 && g == model.groupOfSlot(load.ampChannel)) {
            const auto found = values.find(id);
            return knobResetResult(found == values.end() ? 0.0 : found->second, "preset");
        }
        return byDefault;
    }
    if (isFx(id)) {
        const int slot = static_cast<int>((id - kFirstFx) / kFxStride);
        // Slots 0 to 3 need the "fx_pre" section and later slots "fx_post". Without it the preset
        // says nothing about this slot.
        if (!presetReference.contains(slot < kFxSlotsPre ? "fx_pre" : "fx_post")) return byDefault;
        // The type is answered before the kinds are compared: it may differ from the preset's just
        // now, and that difference is what the reset undoes.
        if (id == fxTypeParam(slot)) return knobResetResult(presetValue(id), "preset");
        const auto type = values.find(fxTypeParam(slot));
        const int presetKind = fxKind(type == values.end() ? 0.0 : type->second);
        // Knobs of another effect kind than the preset's mean nothing here.
        if (fxKind(host_.normalizedValue(fxTypeParam(slot))) != presetKind) return byDefault;
        return knobResetResult(presetValue(id), "preset");
    }
    return knobResetResult(presetValue(id), "preset");
}

}  // namespace OlvarenVesh
