/*
 * Moves a run of effect slots between a JSON array and the parameter values of the preset state.
 * Each slot owns a block of ids from fxParamId: 0 is the type, 1 the on switch, 2 the mix and 3
 * onwards the knobs. The type is settled first, because it decides which defaults, keys and value
 * kinds apply to the rest. Reading sets the values of every slot in the run, so nothing from an
 * earlier preset survives there.
 */
#include "plugin/presets/fx_section.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "plugin/presets/fx_param_keys.h"
#include "plugin/presets/fx_param_values.h"
#include "plugin/presets/preset_json.h"
#include "plugin/presets/preset_value_laws.h"
#include "plugin/presets/unit_value.h"

namespace OlvarenVesh {

namespace {

// The type parameter is a list of 32 steps.
constexpr int kFxTypeSteps = 32;

// One shared object, returned by reference, so the choice in readFxSection binds to it without
// copying an entry.
const nlohmann::json& emptySlot() {
    static const nlohmann::json slot = {{"type", kEmptyFxTypeName}};
    return slot;
}

void readSlot(const nlohmann::json& entry, int slot, PresetLoad& load, const AmpSectionContext& context) {
    auto& values = load.state.values;
    auto p = [slot](int j) { return fxParamId(slot, j); };

    const std::string name = jsonStringOr(entry, "type", kEmptyFxTypeName);
    int code = fxTypeCodeByName(name);
    if (code < 0) {
        load.warnings.push_back("Unknown effect '" + name + "' in " + fxSlotName(slot) + ": slot left empty");
        code = kFxTypeEmpty;
    }
    // The type is stored as step / 31 and read back by truncating 32 times the value. Code 3
    // becomes 3 / 31 = 0.0968, and 32 * 0.0968 = 3.097 gives 3 again.
    values[p(0)] = std::clamp(code, 0, kFxTypeSteps - 1) / double(kFxTypeSteps - 1);

    const FxTypeInfo* info = fxTypeInfo(code);
    const FxParamKeys* keys = fxParamKeysByCode(code);
    if (code == kFxTypeEmpty || !info || !keys) {
        // An empty slot forgets its knobs: they go back to the registered defaults.
        for (int j = 1; j <= 8; ++j) values[p(j)] = defaultValue(context, p(j));
        return;
    }
    values[p(1)] = jsonBoolOr(entry, "on", true) ? 1.0 : 0.0;
    values[p(2)] = clampToUnit(presetNumberOr(entry, "mix", info->defaultMix));
    const nlohmann::json& params = jsonMember(entry, "params");
    for (int i = 0; i < kFxKnobs; ++i) {
        const auto index = static_cast<std::size_t>(i);
        // The type's default goes in first, and readFxParams leaves it alone when the stored form
        // is wrong. Knobs the type does not use or has no key for are set to that default too.
        double v = info->defaults[index];
        const FxParamKey& key = keys->params[index];
        if (i < info->numParams && key.key) {
            const nlohmann::json& stored = jsonMember(params, key.key);
            if (!stored.is_null()) readFxParams(key.kind, stored, v);
        }
        values[p(3 + i)] = v;
    }
}

nlohmann::json writeSlot(const PresetState& state, int slot) {
    auto v = [&](int j) { return stateValue(state, fxParamId(slot, j), 0.0); };
    // At 1.0 the product is 32, one past the last step, hence the upper limit.
    const int code = std::min(static_cast<int>(std::trunc(kFxTypeSteps * clampToUnit(v(0)))), kFxTypeSteps - 1);
    const FxTypeInfo* info = fxTypeInfo(code);
    const FxParamKeys* keys = fxParamKeysByCode(code);
    if (code == kFxTypeEmpty || !info || !keys) return emptySlot();

    nlohmann::json params = nlohmann::json::object();
    for (int i = 0; i < std::min(info->numParams, kFxKnobs); ++i) {
        const FxParamKey& key = keys->params[static_cast<std::size_t>(i)];
        if (key.key) params[key.key] = writeFxParams(key.kind, v(3 + i));
    }
    return {{"type", keys->typeName},
            {"on", v(1) >= 0.5},
            {"mix", round6(clampToUnit(v(2)))},
            {"params", std::move(params)}};
}

}  // namespace

void readFxSection(const nlohmann::json& slots, int firstSlot, int slotCount, PresetLoad& load,
                   const AmpSectionContext& context) {
    for (int t = 0; t < slotCount; ++t) {
        const auto index = static_cast<std::size_t>(t);
        // An entry that is not an object counts as missing and empties its slot.
        const bool present = slots.is_array() && index < slots.size() && slots[index].is_object();
        readSlot(present ? slots[index] : emptySlot(), firstSlot + t, load, context);
    }
}

nlohmann::json writeFxSection(const PresetState& state, int firstSlot, int slotCount) {
    nlohmann::json out = nlohmann::json::array();
    // Empty slots are written as well, since an entry's position in the array is its only link to
    // a slot.
    for (int t = 0; t < slotCount; ++t) out.push_back(writeSlot(state, firstSlot + t));
    return out;
}

}  // namespace OlvarenVesh
