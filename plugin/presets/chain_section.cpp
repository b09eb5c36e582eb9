/*
 * Translates between the capture chain of a preset state and a JSON list of slots, along with the
 * amp bypass and quality. Reading empties the old chain and resets its parameters, then packs the
 * accepted elements into slots from 0 upwards. Writing follows chainOrder, so the position in the
 * list carries the playing order and slot numbers are not saved. Reading depends on the amp
 * section having been read first, because ampMatched decides whose quality applies.
 */
#include "plugin/presets/chain_section.h"

#include <array>
#include <string>

#include "plugin/amp/params/param_conversions.h"
#include "plugin/presets/preset_json.h"
#include "plugin/presets/preset_value_laws.h"

namespace OlvarenVesh {

namespace {

constexpr std::uint32_t kAmpQuality = 301;
constexpr std::uint32_t kAmpBypass = 327;
// Offsets within a slot: 0 bypass, 1 and 2 levels, 3 output mode, 4 calibrate, 5 EQ switch, 6 to 8
// tone bands. readSlot and writeChainSection must agree on them.
constexpr int kSlotParams = 9;
constexpr std::array<const char*, 3> kOutputModes = {"raw", "normalized", "calibrated"};
constexpr std::array<const char*, 3> kToneBands = {"bass", "middle", "treble"};

double flag(bool on) { return on ? 1.0 : 0.0; }

void readSlot(const nlohmann::json& element, const nlohmann::json& capture, int slot, PresetState& state) {
    auto& values = state.values;
    auto p = [slot](int j) { return captureParamId(slot, j); };
    // The capture object is kept whole, so fields besides "path" are saved back as well.
    state.captureFiles[static_cast<std::size_t>(slot)] = capture;
    state.chainOrder.push_back(slot);

    values[p(0)] = flag(jsonBoolOr(element, "bypass", false));
    // A missing level is 0 dB, not the registered default.
    values[p(1)] = gainDbToNormalized(presetNumberOr(element, "in_db", 0.0));
    values[p(2)] = gainDbToNormalized(presetNumberOr(element, "out_db", 0.0));
    const std::string mode = lowerCased(jsonStringOr(element, "output", ""));
    // The three modes sit at 0, 0.5 and 1.0, in the order of kOutputModes; a missing or unknown
    // name counts as raw.
    values[p(3)] = mode == kOutputModes[1] ? 0.5 : mode == kOutputModes[2] ? 1.0 : 0.0;
    values[p(4)] = flag(jsonBoolOr(element, "calibrate", false));
    const nlohmann::json& eq = jsonMember(element, "eq");
    values[p(5)] = flag(jsonBoolOr(eq, "on", true));
    // Bands use offsets 6, 7 and 8, and a missing one is set to 5.0.
    for (int b = 0; b < 3; ++b)
        values[p(6 + b)] = tenthsToNormalized(presetNumberOr(eq, kToneBands[static_cast<std::size_t>(b)], 5.0));
}

}  // namespace

void readChainSection(const nlohmann::json& chain, PresetLoad& load, const AmpSectionContext& context) {
    PresetState& state = load.state;
    for (auto& file : state.captureFiles) file = nullptr;
    state.chainOrder.clear();
    // Covers every slot, so those the preset does not fill hold defaults and not settings of the
    // previous chain.
    for (int s = 0; s < kChainSlots; ++s)
        for (int j = 0; j < kSlotParams; ++j)
            state.values[captureParamId(s, j)] = defaultValue(context, captureParamId(s, j));

    if (const nlohmann::json& slots = jsonMember(chain, "slots"); slots.is_array()) {
        int accepted = 0;
        for (const nlohmann::json& element : slots) {
            // Checked before the element itself, so once the chain is full even an unusable extra
            // element brings the warning.
            if (accepted == kChainSlots) {
                load.warnings.push_back("The preset's chain has more than " + std::to_string(kChainSlots) +
                                        " slots: the rest is left out");
                break;
            }
            const nlohmann::json& capture = jsonMember(element, "capture");
            // A skipped element uses up no slot: if the second of three has no path, the first and
            // third land in slots 0 and 1.
            if (!capture.is_object() || !jsonMember(capture, "path").is_string()) continue;
            readSlot(element, capture, accepted, state);
            ++accepted;
        }
    }

    state.values[kAmpBypass] = flag(jsonBoolOr(chain, "amp_bypass", false));
    // A matched amp section has already set the quality and takes precedence. Otherwise this one
    // applies, and an unknown or missing name leaves the parameter as it is.
    if (!load.ampMatched) {
        const std::string quality = jsonStringOr(chain, "quality", "");
        if (quality == "hq") state.values[kAmpQuality] = 1.0;
        if (quality == "eco") state.values[kAmpQuality] = 0.0;
    }
    load.chainRead = true;
}

// An order of {2, 0} writes slot 2 first, and reading that list back gives slots 0 and 1 in the
// same playing order.
nlohmann::json writeChainSection(const PresetState& state) {
    auto v = [&](std::uint32_t id) { return stateValue(state, id, 0.0); };
    nlohmann::json slots = nlohmann::json::array();
    for (const std::int32_t s : state.chainOrder) {
        if (s < 0 || s >= kChainSlots) continue;
        const nlohmann::json& capture = state.captureFiles[static_cast<std::size_t>(s)];
        // A slot without a capture is left out; readChainSection would not accept it either.
        if (!capture.is_object()) continue;
        auto p = [s](int j) { return captureParamId(s, j); };
        nlohmann::json eq = {{"on", v(p(5)) >= 0.5}};
        for (int b = 0; b < 3; ++b)
            eq[kToneBands[static_cast<std::size_t>(b)]] = round6(tenthsFromNormalized(v(p(6 + b))));
        slots.push_back({{"capture", capture},
                         {"bypass", v(p(0)) >= 0.5},
                         {"in_db", round6(gainDbFromNormalized(v(p(1))))},
                         {"out_db", round6(gainDbFromNormalized(v(p(2))))},
                         {"output", kOutputModes[static_cast<std::size_t>(normalizedToIndex(v(p(3)), 3))]},
                         {"calibrate", v(p(4)) >= 0.5},
                         {"eq", std::move(eq)}});
    }
    return {{"amp_bypass", v(kAmpBypass) >= 0.5},
            {"quality", normalizedToIndex(v(kAmpQuality), 2) == 1 ? "hq" : "eco"},
            {"slots", std::move(slots)}};
}

}  // namespace OlvarenVesh
