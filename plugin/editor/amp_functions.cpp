/*
 * Builds the JSON answers about amps and their channels and carries out selections. Catalogue
 * channels and model slots are read as parallel lists, so one index means the same channel in
 * both, and a group's index is the amp number. The functions ending in Json work only from their
 * arguments; the ui functions supply the catalogue, the model and the remembered channels, or pass
 * a choice on to AmpSelection. A missing page argument is read as -1.
 */
#include "plugin/editor/amp_functions.h"

#include "plugin/amp/catalogue/amp_catalogue_access.h"
#include "plugin/amp/catalogue/panel_layout.h"
#include "plugin/amp/params/amp_knobs.h"
#include "plugin/amp/params/amp_memory.h"
#include "plugin/bindings/binding_args.h"
#include "plugin/controller/interfaces/amp_selection.h"
#include "plugin/core/data_folders.h"

namespace OlvarenVesh {

using nlohmann::json;

namespace {

// Bit 0 becomes the first entry: mask 5 with count 4 gives true, false, true, false. The count
// must not exceed 32, the width of the mask.
json bits(std::uint32_t mask, int count) {
    json out = json::array();
    for (int i = 0; i < count; ++i) out.push_back(((mask >> i) & 1u) != 0);
    return out;
}

json switchesJson(const AmpGroup& group) {
    json out = json::array();
    for (std::size_t j = 0; j < group.switches.size(); ++j) {
        const AmpSwitch& sw = group.switches[j];
        json options = json::array();
        // The ids decide how many options there are; an id without a matching label gets an empty
        // one instead of a read past the list.
        for (std::size_t o = 0; o < sw.optionIds.size(); ++o)
            options.push_back({{"id", sw.optionIds[o]},
                               {"label", o < sw.optionLabels.size() ? sw.optionLabels[o] : std::string()}});
        out.push_back({{"slot", j}, {"id", sw.id}, {"label", sw.label}, {"options", options}, {"default", sw.defaultOption}});
    }
    return out;
}

}  // namespace

int lastChannelOf(const AmpSelection& amps, int amp) {
    // The number can come straight from the page, so it is checked before the channel memory is
    // asked.
    if (amp < 0 || amp > 31) return -1;
    return lastSlotOfGroup(amps.ampChannelMemory(), amp);
}

json ampChannelsJson(const std::vector<AmpChannel>& channels, const AmpParamModel& model) {
    json out = json::array();
    // Stops at the end of the shorter list, so an entry without a partner is left out.
    for (std::size_t i = 0; i < channels.size() && i < model.slots.size(); ++i) {
        const AmpChannel& channel = channels[i];
        const AmpSlot& slot = model.slots[i];
        json available = json::array();
        // The array has kAmpSlotKnobs entries whatever the channel; with a knobCount of 3 the
        // first three are true and the rest false.
        for (int k = 0; k < kAmpSlotKnobs; ++k) available.push_back(k < slot.knobCount);
        json knobs = json::array();
        for (std::size_t k = 0; k < channel.knobs.size(); ++k) {
            const vesh::KnobInfo& knob = channel.knobs[k];
            const KnobRange range = knobTrainRangePercent(knob);
            // "generic" is the knob's position while that is below knobCount, else -1: with a
            // knobCount of 6, the seventh knob gets -1.
            knobs.push_back({{"name", knob.name},
                             {"label", knobLabel(knob)},
                             {"generic", static_cast<int>(k) < slot.knobCount ? static_cast<int>(k) : -1},
                             {"shared", knob.shared},
                             {"default", knob.defaultValue},
                             {"displayMin", range.min},
                             {"displayMax", range.max},
                             {"unit", range.unit},
                             {"taper", knob.taper}});
        }
        // "package" is a plain true or false here, while ampsJson gives an object or null under
        // the same key.
        out.push_back({{"index", i},
                       {"id", channel.channelId},
                       {"name", channel.displayName},
                       {"amp", slot.group},
                       {"ampId", slot.ampKey},
                       {"ampName", slot.ampLabel},
                       {"channelName", slot.channelLabel},
                       {"order", slot.order},
                       {"hasEco", channel.hasEco},
                       {"hasHQ", channel.hasHq},
                       {"available", available},
                       {"perChannel", bits(slot.unsharedMask, kAmpSlotKnobs)},
                       {"switchEnabled", bits(channel.selectorMask, kAmpGroupSwitches)},
                       {"package", channel.packageIndex >= 0},
                       {"knobs", knobs}});
    }
    return out;
}

int channelToSelect(const AmpParamModel& model, int amp, int remembered) {
    // If remembered channel 7 belongs to group 2, amp 2 gets 7 back, but amp 3 gets its own first
    // slot. A negative amp never gets the remembered channel.
    if (amp < 0 || model.groupOfSlot(remembered) != amp) return model.firstSlotOfGroup(amp);
    return remembered;
}

json ampsJson(const AmpParamModel& model, const std::vector<int>& remembered) {
    json out = json::array();
    for (std::size_t g = 0; g < model.groups.size(); ++g) {
        const AmpGroup& group = model.groups[g];
        const int last = g < remembered.size() ? remembered[g] : -1;
        // Stays JSON null for an amp without a package id, so the key is present either way.
        json package = nullptr;
        if (!group.packageId.empty())
            package = {{"id", group.packageId}, {"version", group.version}, {"kind", group.kind}};
        // lastChannel follows the same rule as uiSelectAmp, so the list names the channel that
        // choosing the amp would pick.
        out.push_back({{"index", g},
                       {"id", group.key},
                       {"name", group.label},
                       {"channels", group.slots},
                       {"lastChannel", channelToSelect(model, static_cast<int>(g), last)},
                       {"package", package},
                       {"switches", switchesJson(group)}});
    }
    return out;
}

json uiGetAmpChannels() { return ampChannelsJson(ampChannels(), ampParamModel()); }

json uiGetAmps(const AmpSelection& amps) {
    const AmpParamModel& model = ampParamModel();
    std::vector<int> remembered;
    // Filled in group order because ampsJson looks entries up by group index. Groups above 31 get
    // -1 and therefore show their first channel.
    for (std::size_t g = 0; g < model.groups.size(); ++g)
        remembered.push_back(lastChannelOf(amps, static_cast<int>(g)));
    return ampsJson(model, remembered);
}

json uiGetAmpPanel(const json& args) {
    const int amp = argInt(args, 0, -1);
    const AmpParamModel& model = ampParamModel();
    // A missing argument arrives as -1 and ends here, before the number is used as an index.
    if (amp < 0 || static_cast<std::size_t>(amp) >= model.groups.size()) return json{{"ok", false}};
    const auto resources = resourcesDir();
    // An empty folder is passed on empty; appending to it would give the relative path "panels",
    // looked up in the host's working directory.
    const auto base = resources.empty() ? resources : resources / "panels";
    return loadPanelLayout(base, model.groups[static_cast<std::size_t>(amp)].packageId);
}

json uiGetAmpStatus(const AmpSelection& amps) {
    return json{{"missingPackage", amps.missingAmpPackage()}};
}

json uiSelectAmpChannel(AmpSelection& amps, const json& args) {
    // The index is not checked here: "ok" carries the selection's own verdict, and "channel"
    // repeats the number asked for even when that is false.
    const int index = argInt(args, 0, -1);
    return json{{"channel", index}, {"ok", amps.selectAmpChannel(index)}};
}

json uiSelectAmp(AmpSelection& amps, const json& args) {
    const int amp = argInt(args, 0, -1);
    // The page names only the amp, so the answer tells it which channel was picked.
    const int channel = channelToSelect(ampParamModel(), amp, lastChannelOf(amps, amp));
    return json{{"channel", channel}, {"ok", amps.selectAmpChannel(channel)}};
}

}  // namespace OlvarenVesh
