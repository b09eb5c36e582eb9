/*
 * Rebuilds amp memory from saved state so that every cell of knobs and last slots is defined even
 * when the records are short, damaged or absent. applyAmpMemory works in layers: live values
 * everywhere, then saved records, then the active slot again. restoreAmpMemory parses the blob
 * and, for states before version 4, first converts values and records from kind order to each
 * slot's knob order before handing them to the same function. Switch cells are not touched here.
 */
#include "plugin/amp/params/amp_memory.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace OlvarenVesh {

namespace {

constexpr int kKindCount = 8;

bool validSlot(const AmpParamModel& model, int slot) {
    return slot >= 0 && slot < static_cast<int>(model.slots.size());
}

// A saved value as a knob position, or nothing when it is not finite.
bool savedValue(std::uint32_t bits, float& out) {
    const float v = std::bit_cast<float>(bits);
    if (!std::isfinite(v)) return false;
    out = std::clamp(v, 0.0f, 1.0f);
    return true;
}

}  // namespace

void applyAmpMemory(const AmpParamModel& model, const AmpMemoryRecords* records, const float* values,
                    int activeSlot, AmpMemory& memory) {
    for (int s = 0; s < kAmpMemorySlots; ++s)
        for (int k = 0; k < kAmpSlotKnobs; ++k) setSlotKnob(memory, s, k, values[k]);
    for (int g = 0; g < kAmpMemoryGroups; ++g) setLastSlotOfGroup(memory, g, model.firstSlotOfGroup(g));

    if (records) {
        for (const AmpMemorySlotRecord& record : records->slots) {
            const int s = model.findSlot(record.channelId);
            if (s < 0) continue;
            // A record with fewer than 12 values leaves the remaining knobs at the live values set
            // above; extra values are ignored.
            const int count = std::min(static_cast<int>(record.values.size()), kAmpSlotKnobs);
            for (int j = 0; j < count; ++j) {
                float v = 0.0f;
                if (savedValue(record.values[static_cast<std::size_t>(j)], v)) setSlotKnob(memory, s, j, v);
            }
        }
        for (const AmpMemoryGroupRecord& record : records->groups) {
            const int s = model.findSlot(record.lastChannelId);
            int g = model.groupIndexByKey(record.key);
            // An unknown group key falls back to the group that now holds the saved channel.
            if (g < 0 && validSlot(model, s)) g = model.groupOfSlot(s);
            // A slot is accepted only as a member of that group, so a channel that has moved to
            // another amp cannot become the last slot of its old one.
            if (g >= 0 && validSlot(model, s) && model.groupOfSlot(s) == g && g < kAmpMemoryGroups)
                setLastSlotOfGroup(memory, g, s);
        }
    }

    // Runs last so that the live values win over whatever a record held for the active slot.
    const int group = model.groupOfSlot(activeSlot);
    if (validSlot(model, activeSlot) && group >= 0) {
        setLastSlotOfGroup(memory, group, activeSlot);
        for (int k = 0; k < kAmpSlotKnobs; ++k) setSlotKnob(memory, activeSlot, k, values[k]);
    }
}

void restoreAmpMemory(const AmpParamModel& model, int version, std::string_view blob, int activeSlot,
                      float* values, AmpMemory& memory) {
    AmpMemoryRecords parsed;
    const bool ok = version >= 3 && parseAmpMemory(blob, parsed);
    if (version >= 4) {
        // From version 4 on, a blob that does not parse completely is dropped as a whole and each
        // slot starts from the live values.
        applyAmpMemory(model, ok ? &parsed : nullptr, values, activeSlot, memory);
        return;
    }

    // Before version 4 parameter 302 + kind held the knob of that kind, and
    // the blob's records were kept by kind as well.
    float byKind[kKindCount];
    // Copied out first because `values` is rewritten below in the active slot's knob order. If
    // knob 2 of that slot has kind 0, values[2] receives the old values[0].
    for (int j = 0; j < kKindCount; ++j) byKind[j] = values[j];
    if (validSlot(model, activeSlot)) {
        const auto knobs = model.slots[static_cast<std::size_t>(activeSlot)].knobsFromKindValues(byKind);
        std::copy(knobs.begin(), knobs.end(), values);
    }

    AmpMemoryRecords rebuilt;
    for (const AmpSlot& slot : model.slots) {
        float kinds[kKindCount];
        // The kind values restored above are the base, so a slot without a record, or with a short
        // or non-finite one, still gets a value for each kind.
        std::copy(byKind, byKind + kKindCount, kinds);
        for (const AmpMemorySlotRecord& record : parsed.slots) {
            if (record.channelId != slot.channelId) continue;
            const int count = std::min(static_cast<int>(record.values.size()), kKindCount);
            for (int j = 0; j < count; ++j) {
                float v = 0.0f;
                if (savedValue(record.values[static_cast<std::size_t>(j)], v)) kinds[j] = v;
            }
        }
        AmpMemorySlotRecord record;
        record.channelId = slot.channelId;
        for (float v : slot.knobsFromKindValues(kinds)) record.values.push_back(std::bit_cast<std::uint32_t>(v));
        rebuilt.slots.push_back(std::move(record));
    }
    rebuilt.groups = std::move(parsed.groups);
    applyAmpMemory(model, &rebuilt, values, activeSlot, memory);
}

}  // namespace OlvarenVesh
