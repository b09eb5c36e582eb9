#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "plugin/midi/midi_mapping.h"

namespace OlvarenVesh::midi {

// The whole MIDI mapping. Every operation keeps these true: sources are
// unique; targets are unique (sameTarget); action-kind mappings hold
// distinct action numbers; curved knobs hold distinct curve slots (0 only
// when the pool ran out); other mappings hold neither.
//
// Operations work on the caller's copy; `error`, when not null, receives
// one sentence when an operation fails, and the map is then unchanged.
struct Map {
    int32_t version = 1;                  // the file's format version, kept as read
    std::vector<MidiMapping> mappings;    // new ones are appended
    std::array<std::string, kMidiRecallSlotCount> recall;  // [0] = slot 1; empty = unset
    std::vector<nlohmann::json> unreadable;  // file entries that failed to read, verbatim

    // Binds the source to the target's kind, param, slot, id and name,
    // replacing whatever drove that target and whatever the source drove.
    // A knob inherits the response and curve slot of the knob it replaces;
    // an action keeps the number of the action it replaces.
    bool assign(const MidiSource& source, const MidiMapping& target, std::string* error);

    // Removes the mappings of the target; true when any went.
    bool remove(const MidiMapping& target);

    // The response of the knob on the target's param. Fails for toggles and
    // when no curve slot is free; in that last case the knob is left linear
    // 0-100 % in this copy.
    bool setResponse(const MidiMapping& target, const MidiResponse& response, std::string* error);

    // Exact channel first, else the first mapping of the number on channel 0.
    const MidiMapping* findBySource(int32_t number, int32_t channel) const;
    MidiMapping* findBySource(int32_t number, int32_t channel);
    const MidiMapping* findByCurveSlot(int32_t slot) const;
    MidiMapping* findByCurveSlot(int32_t slot);
    const MidiMapping* findByAction(int32_t action) const;
    MidiMapping* findByAction(int32_t action);

    // The smallest free number of the pool, 0 when all 32 are held.
    int firstFreeAction() const;
    int firstFreeCurveSlot() const;
};

}  // namespace OlvarenVesh::midi
