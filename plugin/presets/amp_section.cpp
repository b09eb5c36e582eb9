/*
 * Translates between the amp parameters of a preset state and a JSON section that names amp,
 * channel, switch options and knobs. Reading first resolves the section to an installed group;
 * without one it stores the section in the load and leaves the state alone. With one it sets
 * channel, quality and switches, rebuilds the knob memory of the group's channels, and then copies
 * the chosen channel's knobs into the live parameters. Writing goes the other way, taking the
 * chosen channel from the live parameters and the group's other channels from the knob memory.
 */
#include "plugin/presets/amp_section.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "plugin/amp/params/param_conversions.h"
#include "plugin/core/param_table_defs.h"
#include "plugin/presets/amp_knob_map.h"
#include "plugin/presets/preset_json.h"
#include "plugin/presets/unit_value.h"

namespace OlvarenVesh {

namespace {

constexpr std::uint32_t kAmpChannel = 300;
constexpr std::uint32_t kAmpQuality = 301;
constexpr std::uint32_t kFirstKnob = 302;
constexpr std::uint32_t kFirstSwitch = 314;
// Amp channel list entries, as the parameter table has them.
const int kChannelSteps = findParamDef(kAmpChannel)->stepCount + 1;

// Channels the model and the controller's channel list both know.
int usableChannels(const AmpSectionContext& context) {
    return static_cast<int>(std::min(context.paramModel.slots.size(), context.channelInfos.size()));
}

// The group the section names, when every one of its slots is usable.
const AmpGroup* matchedGroup(const std::string& packageId, const std::string& ampKey,
                             const AmpSectionContext& context) {
    const AmpParamModel& model = context.paramModel;
    int g = -1;
    // A package id decides alone: if it matches no group, the amp key is not tried, even when the
    // section has one.
    if (!packageId.empty())
        g = model.groupIndexByPackageId(packageId);
    else if (!ampKey.empty())
        g = model.groupIndexByKey(ampKey);
    if (g < 0 || g >= static_cast<int>(model.groups.size())) return nullptr;
    const AmpGroup& group = model.groups[static_cast<std::size_t>(g)];
    if (group.slots.empty()) return nullptr;
    const int c = usableChannels(context);
    // One slot out of range rejects the whole group. readAmpSection relies on this when it indexes
    // slots and channelInfos by the group's slot numbers without checking them again.
    for (const std::int32_t s : group.slots)
        if (s < 0 || s >= c) return nullptr;
    return &group;
}

// The section is copied whole, so settings that mean nothing without the amp survive. The label
// carries the major version only if the section has a version: name "X" with major text "2"
// becomes "X 2.x".
void keepMissingAmp(const nlohmann::json& section, const std::string& name, PresetLoad& load) {
    load.keptAmpSection = section;
    const std::string version = jsonStringOr(section, "package_version", "");
    load.missingAmpLabel = version.empty() ? name : name + " " + majorVersionText(version) + ".x";
    load.warnings.push_back(load.missingAmpLabel +
                            " not installed: the amp settings are kept and saved back unchanged");
}

void readSwitches(const nlohmann::json& section, const AmpGroup& group, PresetLoad& load) {
    const nlohmann::json& stored = jsonMember(section, "switches");
    for (int j = 0; j < kAmpGroupSwitches; ++j) {
        const std::uint32_t id = kFirstSwitch + static_cast<std::uint32_t>(j);
        // Switch parameters beyond those of this amp are zeroed, so no position set for a
        // previously loaded amp stays behind.
        if (j >= static_cast<int>(group.switches.size())) {
            load.state.values[id] = 0.0;
            continue;
        }
        const AmpSwitch& sw = group.switches[static_cast<std::size_t>(j)];
        int option = sw.defaultOption;
        // A missing or non-string entry gives the default option without a warning; only a string
        // that matches no option id is reported.
        if (const nlohmann::json& member = jsonMember(stored, sw.id); member.is_string()) {
            const auto& text = member.get_ref<const std::string&>();
            const auto found = std::find(sw.optionIds.begin(), sw.optionIds.end(), text);
            if (found != sw.optionIds.end()) {
                option = static_cast<int>(found - sw.optionIds.begin());
            } else {
                // The bound check covers a default outside the label list; a negative one turns
                // into a huge unsigned index and yields an empty label too.
                const auto d = static_cast<std::size_t>(sw.defaultOption);
                const std::string defaultLabel = d < sw.optionLabels.size() ? sw.optionLabels[d] : std::string();
                load.warnings.push_back(sw.label + ": unknown option '" + text + "': " + defaultLabel + " loaded");
            }
        }
        load.state.values[id] = switchPositionToNormalized(option);
    }
}

}  // namespace

void readAmpSection(const nlohmann::json& section, PresetLoad& load, const AmpSectionContext& context) {
    const std::string packageId = jsonStringOr(section, "package_id", "");
    const std::string ampKey = jsonStringOr(section, "amp_id", "");
    // The name is used when the amp is not found; without "amp_name" it falls back to the package
    // id, then to the amp key.
    const std::string name = jsonStringOr(section, "amp_name", packageId.empty() ? ampKey : packageId);
    const AmpGroup* found = matchedGroup(packageId, ampKey, context);
    if (!found) {
        // Returns before any state value is touched and without setting ampMatched, which lets
        // readChainSection apply the quality stored with the chain.
        keepMissingAmp(section, name, load);
        return;
    }
    const AmpGroup& group = *found;
    const auto& slots = context.paramModel.slots;
    const auto& infos = context.channelInfos;
    PresetState& state = load.state;

    // Only a different major version is reported. The load goes on either way, since switches and
    // knobs are matched by id and name and not by position.
    const std::string version = jsonStringOr(section, "package_version", "");
    if (!packageId.empty() && !version.empty() && majorVersionText(group.version) != majorVersionText(version))
        load.warnings.push_back("Saved with " + group.label + " " + version + ", installed " + group.version +
                                ": knobs matched by id");

    const std::string channel = jsonStringOr(section, "channel", "");
    int chosen = -1;
    // The loop does not stop at a match, so if two slots had the same channel part the later one
    // would be chosen.
    for (const std::int32_t s : group.slots)
        if (channelPartOfId(slots[static_cast<std::size_t>(s)].channelId) == channel) chosen = s;
    if (chosen < 0) {
        chosen = group.slots.front();
        load.warnings.push_back("Channel '" + channel + "' is not in " + group.label + ": " +
                                slots[static_cast<std::size_t>(chosen)].channelLabel + " loaded");
    }
    const auto w = static_cast<std::size_t>(chosen);
    // Channel index to 0..1 over the parameter's steps: with 5 steps, channel 2 becomes 2 / 4 =
    // 0.5. writeAmpSection reverses this, so the two formulas must change together.
    state.values[kAmpChannel] = std::clamp(chosen, 0, kChannelSteps - 1) / double(kChannelSteps - 1);

    const std::string quality = jsonStringOr(section, "quality", "");
    state.values[kAmpQuality] =
        quality == "hq" ? 1.0 : quality == "eco" ? 0.0 : defaultValue(context, kAmpQuality);

    readSwitches(section, group, load);

    // Every channel of the amp starts from its defaults overlaid by its own
    // saved knobs; only a channel saved under "per_channel" counts as used.
    const nlohmann::json& perChannel = jsonMember(section, "per_channel");
    // Cleared first so that the list holds only the channels of this section's amp.
    load.ampChannelsRead.clear();
    for (const std::int32_t s : group.slots) {
        const auto m = static_cast<std::size_t>(s);
        const nlohmann::json& saved = jsonMember(perChannel, channelPartOfId(slots[m].channelId));
        AmpKnobValues knobs = slots[m].knobDefaults;
        readKnobMap(saved, infos[m], slots[m], knobs);
        // The knob memory and the used flags have sizes of their own, so each is checked before it
        // is indexed.
        if (m < state.ampKnobMemory.size()) state.ampKnobMemory[m] = knobs;
        if (m < state.usedAmpChannels.size()) state.usedAmpChannels[m] = saved.is_object();
        load.ampChannelsRead.push_back(s);
    }

    // Three layers for the chosen channel, later ones winning: defaults, its "per_channel" entry,
    // then the section's "knobs". A knob with default 0.5, 0.3 under "per_channel" and 0.7 under
    // "knobs" ends at 0.7.
    AmpKnobValues knobs = slots[w].knobDefaults;
    readKnobMap(jsonMember(perChannel, channelPartOfId(slots[w].channelId)), infos[w], slots[w], knobs);
    readKnobMap(jsonMember(section, "knobs"), infos[w], slots[w], knobs);
    // Replaces the row the loop above stored, which lacked the "knobs" layer, so that memory and
    // live parameters agree.
    if (w < state.ampKnobMemory.size()) state.ampKnobMemory[w] = knobs;
    // The chosen channel counts as used even when "per_channel" has no entry for it.
    if (w < state.usedAmpChannels.size()) state.usedAmpChannels[w] = true;
    // Every knob parameter is written, including those past the channel's own knobs, which take
    // the slot's default values.
    for (int j = 0; j < kAmpSlotKnobs; ++j)
        state.values[kFirstKnob + static_cast<std::uint32_t>(j)] = knobs[static_cast<std::size_t>(j)];

    // readChainSection tests this flag, so the amp section has to be read before the chain
    // section.
    load.ampMatched = true;
    load.ampChannel = chosen;
}

nlohmann::json writeAmpSection(const PresetState& state, const AmpSectionContext& context) {
    const int c = usableChannels(context);
    if (c == 0) return nullptr;
    auto v = [&](std::uint32_t id, double fallback = 0.0) { return stateValue(state, id, fallback); };
    // With 5 steps a value of 0.5 gives 2.5, cut to channel 2, while 1.0 gives 5, one past the
    // end, which the next line brings back to 4.
    const int step = static_cast<int>(std::trunc(kChannelSteps * clampToUnit(v(kAmpChannel))));
    // Also capped to the last usable slot; the early return for c == 0 keeps this from becoming
    // -1.
    const int chosen = std::min(c - 1, std::min(step, kChannelSteps - 1));
    const auto& model = context.paramModel;
    const auto& infos = context.channelInfos;
    const auto w = static_cast<std::size_t>(chosen);
    const int g = model.slots[w].group;
    if (g < 0 || g >= static_cast<int>(model.groups.size())) return nullptr;
    const AmpGroup& group = model.groups[static_cast<std::size_t>(g)];

    nlohmann::json out = nlohmann::json::object();
    // Exactly one of the two identifiers is written, and matchedGroup looks the group up by
    // whichever it finds.
    if (!group.packageId.empty()) {
        out["package_id"] = group.packageId;
        out["package_version"] = group.version;
    } else {
        out["amp_id"] = group.key;
    }
    out["amp_name"] = group.label;
    out["channel"] = channelPartOfId(model.slots[w].channelId);
    out["quality"] = normalizedToIndex(v(kAmpQuality), 2) == 1 ? "hq" : "eco";

    nlohmann::json switches = nlohmann::json::object();
    const int switchCount = std::min<int>(kAmpGroupSwitches, static_cast<int>(group.switches.size()));
    for (int j = 0; j < switchCount; ++j) {
        const AmpSwitch& sw = group.switches[static_cast<std::size_t>(j)];
        // An option without an id is left out, and readSwitches then loads the switch's default.
        const int option = group.optionForNormalized(j, v(kFirstSwitch + static_cast<std::uint32_t>(j)));
        if (option >= 0 && option < static_cast<int>(sw.optionIds.size()))
            switches[sw.id] = sw.optionIds[static_cast<std::size_t>(option)];
    }
    out["switches"] = std::move(switches);

    // A knob the state lacks sits in the middle, as a fresh knob memory row does.
    AmpKnobValues knobs;
    for (int j = 0; j < kAmpSlotKnobs; ++j)
        knobs[static_cast<std::size_t>(j)] = static_cast<float>(v(kFirstKnob + static_cast<std::uint32_t>(j), 0.5));
    // The chosen channel is written with all its knobs here, shared ones included; "per_channel"
    // below holds only unshared ones.
    out["knobs"] = writeKnobMap(infos[w], model.slots[w], knobs, false);

    nlohmann::json perChannel = nlohmann::json::object();
    for (const std::int32_t s : group.slots) {
        // Unlike reading, which refuses a group with an unusable slot, writing skips that slot and
        // saves the rest.
        if (s < 0 || s >= c) continue;
        const auto m = static_cast<std::size_t>(s);
        const AmpKnobValues* values = nullptr;
        // The chosen channel takes the live knob values, since its memory row may be older. Other
        // channels are written only if they were used, so untouched ones load as defaults.
        if (s == chosen)
            values = &knobs;
        else if (m < state.usedAmpChannels.size() && state.usedAmpChannels[m] && m < state.ampKnobMemory.size())
            values = &state.ampKnobMemory[m];
        if (!values) continue;
        nlohmann::json map = writeKnobMap(infos[m], model.slots[m], *values, true);
        // A channel whose knobs are all shared produces an empty map and gets no entry.
        if (!map.empty()) perChannel[channelPartOfId(model.slots[m].channelId)] = std::move(map);
    }
    if (!perChannel.empty()) out["per_channel"] = std::move(perChannel);
    return out;
}

}  // namespace OlvarenVesh
