#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plugin/amp/params/amp_param_model.h"

namespace OlvarenVesh {

// Room for 32 slots and 32 groups: knob values 0..383 (12 * slot + knob),
// last slot of each group 384..415, switch positions 416..543
// (416 + 4 * group + switch).
inline constexpr int kAmpMemoryCells = 544;
inline constexpr int kAmpMemorySlots = 32;
inline constexpr int kAmpMemoryGroups = 32;
inline constexpr int kLastSlotCellBase = 384;
inline constexpr int kSwitchCellBase = 416;

// What one plug-in component remembers of the channels it is not showing.
// Cells are kept as raw 32-bit patterns: the last-slot cells hold int32
// indices whose bit patterns are subnormal floats, which any float
// operation under flush-to-zero / denormals-are-zero (the audio thread's
// mode) would turn into 0. Knob and switch cells are read and written as
// floats through std::bit_cast; nothing else touches a cell as a float.
// The message thread writes cells while the audio thread swaps channels: the
// functions below access each cell as a relaxed atomic (std::atomic_ref), so
// either thread may call them; a whole-struct copy is not atomic.
struct AmpMemory {
    std::array<std::uint32_t, kAmpMemoryCells> cells{};
};

// Outside slot 0..31 / knob 0..11 reads 0.5 and writes nothing.
float slotKnob(const AmpMemory& memory, int slot, int knob);
void setSlotKnob(AmpMemory& memory, int slot, int knob, float value);
// Outside group 0..31 reads -1 and writes nothing.
std::int32_t lastSlotOfGroup(const AmpMemory& memory, int group);
void setLastSlotOfGroup(AmpMemory& memory, int group, std::int32_t slot);
// Outside group 0..31 / switch 0..3 reads 0 and writes nothing.
float groupSwitch(const AmpMemory& memory, int group, int sw);
void setGroupSwitch(AmpMemory& memory, int group, int sw, float value);

// Every slot's knobs set to `values`, every group's last slot to its first
// slot, and the active slot made the last of its group.
void resetAmpMemory(AmpMemory& memory, const AmpParamModel& model, const float* values, int activeSlot);

// Channel change: stores the 12 incoming values for the old slot and loads
// the new slot's remembered values (a shared knob keeps the old channel's
// value when both channels have it). Returns bit k for every value changed.
std::uint32_t swapSlotKnobs(AmpMemory& memory, const AmpParamModel& model, int oldSlot, int newSlot,
                            float* values);

// Amp change: stores the old amp's 4 switch values and loads the new amp's.
// Nothing moves between two channels of one amp. Returns bit j per change.
std::uint32_t swapGroupSwitches(AmpMemory& memory, const AmpParamModel& model, int oldSlot, int newSlot,
                                float* values);

// The contents of an amp-memory blob.
struct AmpMemorySlotRecord {
    std::string channelId;
    std::vector<std::uint32_t> values;   // float bit patterns
};
struct AmpMemoryGroupRecord {
    std::string key;
    std::string lastChannelId;
};
struct AmpMemoryRecords {
    std::vector<AmpMemorySlotRecord> slots;
    std::vector<AmpMemoryGroupRecord> groups;
};

// Little-endian byte writers of the blob.
void appendU32(std::string& out, std::uint32_t value);
void appendF32(std::string& out, float value);
void appendSizedText(std::string& out, std::string_view text);

// The blob: knob values per slot (the active slot's from `activeValues`) and
// the last slot of every group, by channel id.
std::string writeAmpMemory(const AmpParamModel& model, const AmpMemory& memory, int activeSlot,
                           const float* activeValues);

// False for a damaged blob; the records read before the damage stay.
bool parseAmpMemory(std::string_view blob, AmpMemoryRecords& records);

// Restores the memory from a saved blob of the given state version (blobs
// exist from version 3; before 4 the knob parameters were kept by kind).
// `values` are the 12 restored knob parameters and may be rewritten.
void restoreAmpMemory(const AmpParamModel& model, int version, std::string_view blob, int activeSlot,
                      float* values, AmpMemory& memory);

// Fills the memory from the active values and, when given, saved records
// (found by channel id or a variant's model channel id).
void applyAmpMemory(const AmpParamModel& model, const AmpMemoryRecords* records, const float* values,
                    int activeSlot, AmpMemory& memory);

}  // namespace OlvarenVesh
