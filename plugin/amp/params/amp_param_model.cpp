/*
 * Builds the channel and amp tables that the parameter code indexes, and answers lookups on them.
 * build() makes one slot per channel in input order, collects slots with the same amp key into
 * groups, then sorts the groups by label and the members by order. Slot indices therefore follow
 * the input, while group indices are final only after the sort. Lookups are linear scans that
 * return -1 when nothing matches, and name ids have meaning only within one model.
 */
#include "plugin/amp/params/amp_param_model.h"

#include <algorithm>
#include <cmath>

#include "plugin/amp/catalogue/amp_catalogue.h"
#include "plugin/amp/params/amp_knobs.h"
#include "plugin/amp/params/amp_param_model_labels.h"
#include "plugin/amp/params/param_conversions.h"

namespace OlvarenVesh {

// The clamp keeps the scan inside the 12-entry array whatever knobCount holds. With a repeated
// name the first position wins.
int AmpSlot::knobIndexOfNameId(std::int32_t nameId) const {
    if (nameId < 0) return -1;
    const int count = std::clamp(knobCount, 0, kAmpSlotKnobs);
    for (int k = 0; k < count; ++k)
        if (knobNameIds[static_cast<std::size_t>(k)] == nameId) return k;
    return -1;
}

// valuesByKind must point to 8 values. A knob without a kind, or a position past knobCount, takes
// its default instead.
std::array<float, kAmpSlotKnobs> AmpSlot::knobsFromKindValues(const float* valuesByKind) const {
    std::array<float, kAmpSlotKnobs> out{};
    for (int k = 0; k < kAmpSlotKnobs; ++k) {
        const auto i = static_cast<std::size_t>(k);
        const int kind = knobKinds[i];
        out[i] = (k < knobCount && kind >= 0 && kind < 8) ? valuesByKind[kind] : knobDefaults[i];
    }
    return out;
}

float AmpGroup::defaultSwitchNormalized(int j) const {
    if (j < 0 || j >= static_cast<int>(switches.size())) return 0.0f;
    return switchPositionToNormalized(switches[static_cast<std::size_t>(j)].defaultOption);
}

// Splits 0..1 into four equal steps, whatever the number of options: 0.5 gives 2 and 1.0 gives 4,
// cut to 3. The result is then limited to the last option, so with two options 0.5 selects option
// 1. A switch with no options yields 0.
int AmpGroup::optionForNormalized(int j, double v) const {
    if (j < 0 || j >= static_cast<int>(switches.size())) return 0;
    // std::clamp passes a NaN through, and converting a NaN to int is undefined behaviour.
    if (std::isnan(v)) v = 0.0;
    int i = static_cast<int>(std::trunc(4.0 * std::clamp(v, 0.0, 1.0)));
    i = std::max(std::min(i, 3), 0);
    const int options = static_cast<int>(switches[static_cast<std::size_t>(j)].optionIds.size());
    return std::min(i, std::max(options - 1, 0));
}

AmpSlot makeAmpSlot(const vesh::ChannelInfo& info) {
    AmpSlot slot;
    slot.channelId = info.channelId;
    slot.order = info.order;
    slot.ampKey = ampKeyOf(info);
    // A separate amp id means the labels come from the channel's own fields; otherwise amp and
    // channel names have to be derived from the id and display name.
    if (!info.ampId.empty() && info.ampId != info.channelId) {
        slot.ampLabel = info.ampDisplayName.empty() ? labelFromId(info.ampId) : info.ampDisplayName;
        if (!info.channelDisplayName.empty())
            slot.channelLabel = info.channelDisplayName;
        else if (!info.displayName.empty())
            slot.channelLabel = info.displayName;
        else
            slot.channelLabel = labelFromId(info.channelId);
        return slot;
    }
    const std::string& id = info.channelId;
    // For the id "x1_lead" the key is "x1", so the text from position 2 + 1 = 3, "lead", becomes
    // the channel label.
    if (slot.ampKey != id) {
        // ampKeyOf cut the id at its last '_'.
        slot.channelLabel = labelFromId(std::string_view(id).substr(slot.ampKey.size() + 1));
        // Needs the label derived from the id, so the explicit channel name may replace it only
        // further down.
        slot.ampLabel = stripChannelSuffix(info.displayName, slot.channelLabel);
        if (slot.ampLabel.empty()) slot.ampLabel = labelFromId(slot.ampKey);
    } else {
        slot.ampLabel = info.displayName.empty() ? labelFromId(id) : info.displayName;
        slot.channelLabel = slot.ampLabel;
    }
    if (!info.channelDisplayName.empty() && info.channelDisplayName != info.displayName)
        slot.channelLabel = info.channelDisplayName;
    return slot;
}

AmpParamModel AmpParamModel::build(const std::vector<vesh::ChannelInfo>& channels) {
    AmpParamModel model;
    // Distinct canonical names met so far; a name id is a position here.
    std::vector<std::string> names;
    for (const vesh::ChannelInfo& info : channels) {
        AmpSlot slot = makeAmpSlot(info);
        // Knobs past the twelfth are dropped.
        slot.knobCount = static_cast<std::int32_t>(std::min<std::size_t>(info.knobs.size(), kAmpSlotKnobs));
        // Positions past knobCount keep these fillers: no name, no kind, default 0.5.
        slot.knobNameIds.fill(-1);
        slot.knobKinds.fill(-1);
        slot.knobDefaults.fill(0.5f);
        for (int k = 0; k < slot.knobCount; ++k) {
            const auto i = static_cast<std::size_t>(k);
            const vesh::KnobInfo& knob = info.knobs[i];
            const std::string canonical = canonicalKnobName(knob.name);
            const auto found = std::find(names.begin(), names.end(), canonical);
            // For a new name `found` is end(), so the difference equals the position the name is
            // about to take. It must be computed before push_back, which can invalidate `found`.
            slot.knobNameIds[i] = static_cast<std::int32_t>(found - names.begin());
            if (found == names.end()) names.push_back(canonical);
            slot.knobKinds[i] = knobKindOf(knob.name);
            slot.knobDefaults[i] = std::isnan(knob.defaultValue) ? 0.0f : std::clamp(knob.defaultValue, 0.0f, 1.0f);
            // Bit k stands for knob k; swapSlotKnobs tests it to decide whether the old channel's
            // value may carry over.
            if (!knob.shared) slot.unsharedMask |= 1u << k;
        }
        model.slots.push_back(std::move(slot));
    }

    for (std::size_t i = 0; i < model.slots.size(); ++i) {
        const AmpSlot& slot = model.slots[i];
        auto group = std::find_if(model.groups.begin(), model.groups.end(),
                                  [&](const AmpGroup& g) { return g.key == slot.ampKey; });
        // The first slot met with a key gives the group its label; labels of later slots with that
        // key are not compared.
        if (group == model.groups.end()) {
            AmpGroup fresh;
            fresh.key = slot.ampKey;
            fresh.label = slot.ampLabel;
            model.groups.push_back(std::move(fresh));
            // push_back may have moved the vector, so the iterator is taken again.
            group = model.groups.end() - 1;
        }
        group->slots.push_back(static_cast<std::int32_t>(i));
    }

    // Labels compare without ASCII case, and equal ones fall back to the key, which is unique per
    // group, so the order does not depend on the input.
    std::stable_sort(model.groups.begin(), model.groups.end(), [](const AmpGroup& a, const AmpGroup& b) {
        const std::string la = toLowerCopy(a.label);
        const std::string lb = toLowerCopy(b.label);
        if (la != lb) return la < lb;
        return a.key < b.key;
    });
    for (std::size_t g = 0; g < model.groups.size(); ++g) {
        std::vector<std::int32_t>& list = model.groups[g].slots;
        // Equal orders fall back to the slot index, which makes the result fixed although
        // std::sort is not stable.
        std::sort(list.begin(), list.end(), [&](std::int32_t a, std::int32_t b) {
            const std::int32_t oa = model.slots[static_cast<std::size_t>(a)].order;
            const std::int32_t ob = model.slots[static_cast<std::size_t>(b)].order;
            return oa != ob ? oa < ob : a < b;
        });
        // Groups have reached their final positions here; an index stored before the sort could
        // name another amp.
        for (std::int32_t s : list) model.slots[static_cast<std::size_t>(s)].group = static_cast<std::int32_t>(g);
    }
    return model;
}

int AmpParamModel::groupOfSlot(int slot) const {
    if (slot < 0 || slot >= static_cast<int>(slots.size())) return -1;
    return slots[static_cast<std::size_t>(slot)].group;
}

int AmpParamModel::groupIndexByKey(std::string_view key) const {
    for (std::size_t g = 0; g < groups.size(); ++g)
        if (groups[g].key == key) return static_cast<int>(g);
    return -1;
}

int AmpParamModel::slotIndexById(std::string_view channelId) const {
    for (std::size_t s = 0; s < slots.size(); ++s)
        if (slots[s].channelId == channelId) return static_cast<int>(s);
    return -1;
}

// The exact pass covers all slots first, so a slot's own id wins over the same id listed as a
// model channel of an earlier slot.
int AmpParamModel::findSlot(std::string_view channelId) const {
    const int direct = slotIndexById(channelId);
    if (direct >= 0 || channelId.empty()) return direct;
    for (std::size_t s = 0; s < slots.size(); ++s)
        for (const std::string& id : slots[s].modelChannelIds)
            if (id == channelId) return static_cast<int>(s);
    return -1;
}

int AmpParamModel::groupIndexByPackageId(std::string_view packageId) const {
    // An empty id would otherwise match the first group that has no package id.
    if (packageId.empty()) return -1;
    for (std::size_t g = 0; g < groups.size(); ++g)
        if (groups[g].packageId == packageId) return static_cast<int>(g);
    return -1;
}

// Since build() sorts the members, this is the slot with the lowest order, not the first one in
// the input.
int AmpParamModel::firstSlotOfGroup(int group) const {
    if (group < 0 || group >= static_cast<int>(groups.size())) return -1;
    const auto& list = groups[static_cast<std::size_t>(group)].slots;
    return list.empty() ? -1 : list.front();
}

}  // namespace OlvarenVesh
