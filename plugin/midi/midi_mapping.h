#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "sdk/vst3/vst/vst_types.h"

namespace OlvarenVesh {

// One MIDI assignment and the rules that compare assignments. Plain values:
// single-threaded, no locks.

// Both pools (action numbers, curve slots) bind to fixed proxy parameters.
inline constexpr int kMidiActionCount = 32;
inline constexpr int kMidiCurveSlotCount = 32;
inline constexpr int kMidiRecallSlotCount = 16;

// Controller numbers as the VST 3 MIDI mapping interface counts them.
inline constexpr int32_t kMidiAftertouch = 128;
inline constexpr int32_t kMidiPitchBend = 129;

struct MidiSource {
    int32_t number = -1;  // 0..127 CC, 128 aftertouch, 129 pitch bend, -1 none
    int32_t channel = 0;  // 0 any, 1..16

    friend bool operator==(const MidiSource&, const MidiSource&) = default;
};

bool isValidMidiSource(const MidiSource& source);

// A 32-bit value: anything outside the table may arrive and is handled as
// the "any other value" case wherever it matters.
enum class MidiTargetKind : int32_t {
    param = 0,     // a parameter as a continuous knob
    toggle = 1,    // an on/off parameter flipped on each press
    recall = 2,    // preset recall slot 1..16
    next = 3,      // next preset
    previous = 4,  // previous preset
    channel = 5,   // amp channel by id
    amp = 6,       // amp by id
};

// Toggle, channel and amp: the kinds that hold an action number.
bool usesActionNumber(MidiTargetKind kind);

// "param", "toggle", ... ; "param" for a value outside the table.
const char* midiTargetKindName(MidiTargetKind kind);

inline constexpr int32_t kMidiCurveLinear = 0;
inline constexpr int32_t kMidiCurveExp = 1;
inline constexpr int32_t kMidiCurveLog = 2;
inline constexpr int32_t kMidiCurveS = 3;

// "exp", "log", "scurve", else "linear".
const char* midiCurveName(int32_t curve);
// Exactly "linear", "exp", "log" or "scurve"; curve untouched otherwise.
bool parseMidiCurveName(const std::string& text, int32_t& curve);

struct MidiResponse {
    double min = 0.0;
    double max = 1.0;  // may lie below min: the sweep then runs downwards
    int32_t curve = kMidiCurveLinear;
    double shape = 0.5;

    // The plain full sweep; shape does not count.
    bool isLinear() const;
};

struct MidiMapping {
    MidiSource source;
    MidiTargetKind kind = MidiTargetKind::param;
    Steinberg::Vst::ParamID param = Steinberg::Vst::kNoParamId;  // param, toggle
    int32_t slot = 0;                                           // recall 1..16
    std::string id;                                             // channel, amp
    int32_t action = 0;                                         // 1..32 of action kinds
    MidiResponse response;
    int32_t proxy = 0;  // curve slot 1..32 of a curved knob
    std::string name;
    // The file entry this mapping was read from, so that members this
    // version does not know survive a rewrite; null for a new assignment.
    nlohmann::json entry;

    // The parameter a host's MIDI mapping must drive; kNoParamId for none.
    Steinberg::Vst::ParamID hostParam() const;
    // A knob whose response is not the plain full sweep: it needs a curve slot.
    bool hasCurve() const;
    // Replacement rule: a knob and a toggle on one parameter exclude each other.
    bool sameTarget(const MidiMapping& target) const;
    // Same kind and same operand.
    bool targetEquals(const MidiMapping& other) const;
};

// "CC 7 · ch 2", "Aftertouch", "Pitch Bend"; for display only.
std::string midiSourceText(const MidiSource& source);

// The curve proxy parameter of the 0-based slot index.
Steinberg::Vst::ParamID midiCurveProxyId(int index);

}  // namespace OlvarenVesh
