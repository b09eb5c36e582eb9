/*
 * The builders return plain values to pass to a map or compare with its contents. The two that
 * fill a map go through its own assign and setResponse, so action and slot numbers come from the
 * code under test.
 */
#pragma once

// Small builders for MIDI map tests: targets, sources and filled pools.

#include <string>

#include "plugin/midi/midi_map.h"

namespace vesh::test::midi {

using OlvarenVesh::MidiMapping;
using OlvarenVesh::MidiResponse;
using OlvarenVesh::MidiSource;
using OlvarenVesh::MidiTargetKind;

inline MidiSource cc(int number, int channel = 0) { return MidiSource{number, channel}; }

// Starts from a default mapping, so source, response, action and proxy stay unset.
inline MidiMapping target(MidiTargetKind kind, unsigned param = 0xFFFFFFFFu, int slot = 0,
                          std::string id = {}) {
    MidiMapping m;
    m.kind = kind;
    m.param = param;
    m.slot = slot;
    m.id = std::move(id);
    return m;
}
inline MidiMapping knob(unsigned param) { return target(MidiTargetKind::param, param); }
inline MidiMapping toggle(unsigned param) { return target(MidiTargetKind::toggle, param); }
inline MidiMapping recall(int slot) { return target(MidiTargetKind::recall, 0xFFFFFFFFu, slot); }
inline MidiMapping amp(std::string id) { return target(MidiTargetKind::amp, 0xFFFFFFFFu, 0, std::move(id)); }

// The defaults are not linear, so setting them on a knob needs a curve slot.
inline MidiResponse curved(double min = 0.2, double max = 0.8, int curve = 1, double shape = 0.7) {
    return MidiResponse{min, max, curve, shape};
}

// Toggles on parameters first..first+count-1, driven by CC 0.. on channel 1.
inline OlvarenVesh::midi::Map withToggles(int count, unsigned first = 1000) {
    OlvarenVesh::midi::Map map;
    // Moves to the next channel after 128 controllers, keeping sources distinct: i = 130 gives CC
    // 2 on channel 2.
    for (int i = 0; i < count; ++i) map.assign(cc(i % 128, 1 + i / 128), toggle(first + i), nullptr);
    return map;
}

// Curved knobs holding curve slots 1..count, driven by CC 0.. on channel 2.
inline OlvarenVesh::midi::Map withCurvedKnobs(int count, unsigned first = 500) {
    OlvarenVesh::midi::Map map;
    for (int i = 0; i < count; ++i) {
        map.assign(cc(i, 2), knob(first + i), nullptr);
        // Results are ignored: past 32 knobs the curve is refused and the knob stays linear.
        map.setResponse(knob(first + i), curved(), nullptr);
    }
    return map;
}

}  // namespace vesh::test::midi
