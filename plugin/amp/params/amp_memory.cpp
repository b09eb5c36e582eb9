/*
 * Keeps the knob and switch values of channels that are not showing, and exchanges them with the
 * live values when the channel or amp changes. Accessors check their indices and go through
 * loadCell and storeCell, the one place where cells are touched. The swap functions first save the
 * outgoing values, then overwrite `values` in place and report the changed positions as a bit
 * mask. resetAmpMemory fills knobs and last slots but no switch cells; defaultSwitchPositions
 * fills those.
 */
#include "plugin/amp/params/amp_memory.h"

#include <atomic>
#include <bit>
#include <cmath>

namespace OlvarenVesh {

namespace {

bool inSlotRange(int slot) { return slot >= 0 && slot < kAmpMemorySlots; }
bool inGroupRange(int group) { return group >= 0 && group < kAmpMemoryGroups; }

// Bounds by the model's own slot count, which may differ from the 32 slots memory has room for;
// code that indexes both needs inSlotRange as well.
bool validSlot(const AmpParamModel& model, int slot) {
    return slot >= 0 && slot < static_cast<int>(model.slots.size());
}

// The message thread writes cells while the audio thread swaps channels, so
// every access is a relaxed atomic on the raw pattern: each cell stands alone,
// and no float operation ever touches the subnormal last-slot patterns.
static_assert(std::atomic_ref<std::uint32_t>::is_always_lock_free);
static_assert(std::atomic_ref<std::uint32_t>::required_alignment <= alignof(std::uint32_t));

std::uint32_t loadCell(const AmpMemory& memory, int index) {
    // std::atomic_ref needs a non-const object here, hence the cast; the cell is only loaded
    // through it.
    auto& cell = const_cast<std::uint32_t&>(memory.cells[static_cast<std::size_t>(index)]);
    return std::atomic_ref<std::uint32_t>(cell).load(std::memory_order_relaxed);
}

void storeCell(AmpMemory& memory, int index, std::uint32_t bits) {
    auto& cell = memory.cells[static_cast<std::size_t>(index)];
    std::atomic_ref<std::uint32_t>(cell).store(bits, std::memory_order_relaxed);
}

// A NaN on either side counts as no change.
bool differs(float a, float b) { return !std::isnan(a) && !std::isnan(b) && a != b; }

}  // namespace

// Cells are laid out slot by slot: slot 2, knob 5 is cell 12 * 2 + 5 = 29.
float slotKnob(const AmpMemory& memory, int slot, int knob) {
    if (!inSlotRange(slot) || knob < 0 || knob >= kAmpSlotKnobs) return 0.5f;
    return std::bit_cast<float>(loadCell(memory, kAmpSlotKnobs * slot + knob));
}

void setSlotKnob(AmpMemory& memory, int slot, int knob, float value) {
    if (!inSlotRange(slot) || knob < 0 || knob >= kAmpSlotKnobs) return;
    storeCell(memory, kAmpSlotKnobs * slot + knob, std::bit_cast<std::uint32_t>(value));
}

std::int32_t lastSlotOfGroup(const AmpMemory& memory, int group) {
    if (!inGroupRange(group)) return -1;
    return std::bit_cast<std::int32_t>(loadCell(memory, kLastSlotCellBase + group));
}

void setLastSlotOfGroup(AmpMemory& memory, int group, std::int32_t slot) {
    if (!inGroupRange(group)) return;
    storeCell(memory, kLastSlotCellBase + group, std::bit_cast<std::uint32_t>(slot));
}

// Group 3, switch 2 is cell 416 + 4 * 3 + 2 = 430.
float groupSwitch(const AmpMemory& memory, int group, int sw) {
    if (!inGroupRange(group) || sw < 0 || sw >= kAmpGroupSwitches) return 0.0f;
    return std::bit_cast<float>(loadCell(memory, kSwitchCellBase + 4 * group + sw));
}

void setGroupSwitch(AmpMemory& memory, int group, int sw, float value) {
    if (!inGroupRange(group) || sw < 0 || sw >= kAmpGroupSwitches) return;
    storeCell(memory, kSwitchCellBase + 4 * group + sw, std::bit_cast<std::uint32_t>(value));
}

void resetAmpMemory(AmpMemory& memory, const AmpParamModel& model, const float* values, int activeSlot) {
    for (int s = 0; s < kAmpMemorySlots; ++s)
        for (int k = 0; k < kAmpSlotKnobs; ++k) setSlotKnob(memory, s, k, values[k]);
    // firstSlotOfGroup gives -1 for groups the model does not have, so their cells hold -1 rather
    // than a stale slot.
    for (int g = 0; g < kAmpMemoryGroups; ++g) setLastSlotOfGroup(memory, g, model.firstSlotOfGroup(g));
    const int group = model.groupOfSlot(activeSlot);
    if (validSlot(model, activeSlot) && inGroupRange(group)) setLastSlotOfGroup(memory, group, activeSlot);
}

void AmpParamModel::defaultSwitchPositions(AmpMemory& memory, const AmpParamModel& model) {
    for (int g = 0; g < kAmpMemoryGroups; ++g)
        for (int j = 0; j < kAmpGroupSwitches; ++j) {
            const bool known = g < static_cast<int>(model.groups.size());
            setGroupSwitch(memory, g, j, known ? model.groups[static_cast<std::size_t>(g)].defaultSwitchNormalized(j)
                                               : 0.0f);
        }
}

std::uint32_t swapSlotKnobs(AmpMemory& memory, const AmpParamModel& model, int oldSlot, int newSlot,
                            float* values) {
    // The loop below writes `values` while shared knobs may still need an old value from another
    // position, so it reads this copy. If new knob 1 takes old knob 3 and new knob 2 takes old
    // knob 1, values[1] is already overwritten when knob 2 is reached.
    float incoming[kAmpSlotKnobs];
    for (int k = 0; k < kAmpSlotKnobs; ++k) incoming[k] = values[k];
    if (inSlotRange(oldSlot))
        for (int k = 0; k < kAmpSlotKnobs; ++k) setSlotKnob(memory, oldSlot, k, incoming[k]);
    // The old slot's values are saved even when the new slot is refused; `values` then stays
    // untouched.
    if (!validSlot(model, newSlot) || !inSlotRange(newSlot)) return 0;

    const AmpSlot& next = model.slots[static_cast<std::size_t>(newSlot)];
    const AmpSlot* previous = validSlot(model, oldSlot) ? &model.slots[static_cast<std::size_t>(oldSlot)] : nullptr;
    std::uint32_t changed = 0;
    // Positions past the new slot's knob count keep their current values and set no bit.
    const int count = next.knobCount < kAmpSlotKnobs ? next.knobCount : kAmpSlotKnobs;
    for (int k = 0; k < count; ++k) {
        float candidate = slotKnob(memory, newSlot, k);
        const bool shared = (next.unsharedMask & (1u << k)) == 0;
        const std::int32_t nameId = next.knobNameIds[static_cast<std::size_t>(k)];
        if (shared && previous && nameId >= 0) {
            // Shared knobs match by name id, not position, so a knob carries over even if the two
            // channels order their knobs differently. The new slot's own cell is not updated here;
            // it is rewritten when that slot is next left.
            const int same = previous->knobIndexOfNameId(nameId);
            if (same >= 0) candidate = incoming[same];
        }
        // A remembered NaN never replaces the live value, because differs reports no change for
        // it.
        if (differs(candidate, values[k])) {
            values[k] = candidate;
            changed |= 1u << k;
        }
    }
    const int group = next.group;
    if (inGroupRange(group)) setLastSlotOfGroup(memory, group, newSlot);
    return changed;
}

std::uint32_t swapGroupSwitches(AmpMemory& memory, const AmpParamModel& model, int oldSlot, int newSlot,
                                float* values) {
    const int oldGroup = validSlot(model, oldSlot) ? model.groupOfSlot(oldSlot) : -1;
    if (!validSlot(model, newSlot)) return 0;
    const int newGroup = model.groupOfSlot(newSlot);
    // Nothing is saved on this path, so the live switch values stay the current ones for the amp
    // still showing.
    if (newGroup == -1 || newGroup == oldGroup) return 0;
    // Must come before the load loop, which overwrites `values`. With no valid old slot there is
    // no group to save to, and the new amp's positions are loaded all the same.
    if (inGroupRange(oldGroup))
        for (int j = 0; j < kAmpGroupSwitches; ++j) setGroupSwitch(memory, oldGroup, j, values[j]);
    std::uint32_t changed = 0;
    for (int j = 0; j < kAmpGroupSwitches; ++j) {
        const float candidate = groupSwitch(memory, newGroup, j);
        if (differs(candidate, values[j])) {
            values[j] = candidate;
            changed |= 1u << j;
        }
    }
    return changed;
}

}  // namespace OlvarenVesh
