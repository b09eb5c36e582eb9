#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/model/model_info.h"

namespace OlvarenVesh {

struct AmpCatalogue;
struct AmpMemory;

// Knob parameters per slot and switch parameters per amp.
inline constexpr int kAmpSlotKnobs = 12;
inline constexpr int kAmpGroupSwitches = 4;

// One selectable amp channel as the parameters see it; the slot index is the
// catalogue channel index.
struct AmpSlot {
    std::string channelId;
    std::string ampKey;
    std::string ampLabel;
    std::string channelLabel;
    std::int32_t order = 0;
    std::int32_t group = -1;
    std::int32_t knobCount = 0;
    std::uint32_t unsharedMask = 0;
    // Equal for two knobs of the model exactly when their canonical names are.
    std::array<std::int32_t, kAmpSlotKnobs> knobNameIds{};
    std::array<std::int32_t, kAmpSlotKnobs> knobKinds{};
    std::array<float, kAmpSlotKnobs> knobDefaults{};
    std::uint32_t switchSelectorMask = 0;
    std::vector<std::string> modelChannelIds;

    // First knob below knobCount with this name id; -1 for none or id < 0.
    int knobIndexOfNameId(std::int32_t nameId) const;
    // The slot's 12 knob values from 8 values indexed by knob kind; knobs
    // without a kind (and unused entries) take their defaults.
    std::array<float, kAmpSlotKnobs> knobsFromKindValues(const float* valuesByKind) const;
};

struct AmpSwitch {
    std::string id;
    std::string label;
    std::vector<std::string> optionIds;
    std::vector<std::string> optionLabels;
    std::int32_t defaultOption = 0;
};

// One amp: the slots sharing an amp key, and the switches of its package.
struct AmpGroup {
    std::string key;
    std::string label;
    std::vector<std::int32_t> slots;   // by order, then slot index
    std::string packageId;
    std::string version;
    std::string kind;
    std::vector<AmpSwitch> switches;   // at most 4

    float defaultSwitchNormalized(int j) const;
    int optionForNormalized(int j, double v) const;
};

struct AmpParamModel {
    std::vector<AmpSlot> slots;
    std::vector<AmpGroup> groups;

    // Slots and groups from channel metadata in catalogue order; no package
    // data (ids, switches, selector masks).
    static AmpParamModel build(const std::vector<vesh::ChannelInfo>& channels);

    int groupOfSlot(int slot) const;
    int groupIndexByKey(std::string_view key) const;
    int slotIndexById(std::string_view channelId) const;
    // By channel id, else (for a non-empty id) by a variant's model channel id.
    int findSlot(std::string_view channelId) const;
    int groupIndexByPackageId(std::string_view packageId) const;
    int firstSlotOfGroup(int group) const;

    // Every group's switch positions in the memory set to their defaults.
    static void defaultSwitchPositions(AmpMemory& memory, const AmpParamModel& model);
};

// Id, amp key, labels and order of one channel; no knobs.
AmpSlot makeAmpSlot(const vesh::ChannelInfo& info);

// The model of a catalogue: build() plus selector masks, model channel ids,
// and each group's package fields and switches from its first package channel.
AmpParamModel buildAmpParamModel(const AmpCatalogue& catalogue);
// The same over the process-wide catalogue.
AmpParamModel buildAmpParamModel();

// The process-wide model, built from the catalogue on first use.
const AmpParamModel& ampParamModel();

}  // namespace OlvarenVesh
