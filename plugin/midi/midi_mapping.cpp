/*
 * Holds the rules for a single assignment: whether its source is valid, which parameter the host
 * has to drive for it, and whether two assignments compete for one target. Host parameters come
 * from fixed id ranges chosen by kind, with slot and action numbers counted from 1, so a number
 * left at 0 selects no proxy. Kinds outside the table fall to the default branches.
 */
#include "plugin/midi/midi_mapping.h"

namespace OlvarenVesh {

namespace {

using Steinberg::Vst::kNoParamId;
using Steinberg::Vst::ParamID;

// Fixed proxy parameters the host's MIDI mapping drives.
constexpr ParamID kRecallProxyBase = 1999;  // + slot 1..16
constexpr ParamID kNextPresetProxy = 2016;
constexpr ParamID kPreviousPresetProxy = 2017;
constexpr ParamID kActionProxyBase = 2019;  // + action 1..32
constexpr ParamID kCurveProxyFirst = 2060;  // + 0-based slot index

bool inPool(int32_t n, int count) { return n >= 1 && n <= count; }

bool isKnobOrToggle(MidiTargetKind kind) {
    return kind == MidiTargetKind::param || kind == MidiTargetKind::toggle;
}

}  // namespace

bool isValidMidiSource(const MidiSource& source) {
    // The unsigned casts turn negatives into huge values, so one comparison checks both bounds: -1
    // becomes 4294967295 and fails.
    return static_cast<uint32_t>(source.number) < 130u && static_cast<uint32_t>(source.channel) <= 16u;
}

bool usesActionNumber(MidiTargetKind kind) {
    return kind == MidiTargetKind::toggle || kind == MidiTargetKind::channel ||
           kind == MidiTargetKind::amp;
}

const char* midiTargetKindName(MidiTargetKind kind) {
    switch (kind) {
        case MidiTargetKind::toggle: return "toggle";
        case MidiTargetKind::recall: return "recall";
        case MidiTargetKind::next: return "next";
        case MidiTargetKind::previous: return "previous";
        case MidiTargetKind::channel: return "channel";
        case MidiTargetKind::amp: return "amp";
        default: return "param";
    }
}

const char* midiCurveName(int32_t curve) {
    switch (curve) {
        case kMidiCurveExp: return "exp";
        case kMidiCurveLog: return "log";
        case kMidiCurveS: return "scurve";
        default: return "linear";
    }
}

bool parseMidiCurveName(const std::string& text, int32_t& curve) {
    // Matches against midiCurveName, so reading and writing share one set of names.
    for (int32_t c = kMidiCurveLinear; c <= kMidiCurveS; ++c) {
        if (text == midiCurveName(c)) {
            curve = c;
            return true;
        }
    }
    return false;
}

bool MidiResponse::isLinear() const { return curve == kMidiCurveLinear && min == 0.0 && max == 1.0; }

bool MidiMapping::hasCurve() const { return kind == MidiTargetKind::param && !response.isLinear(); }

ParamID MidiMapping::hostParam() const {
    switch (kind) {
        case MidiTargetKind::param:
            // Slot 1 gives 2060 and slot 32 gives 2091. A curved knob without a slot in range
            // falls back to its own parameter.
            return hasCurve() && inPool(proxy, kMidiCurveSlotCount) ? kCurveProxyFirst - 1 + proxy : param;
        case MidiTargetKind::recall:
            return inPool(slot, kMidiRecallSlotCount) ? kRecallProxyBase + slot : kNoParamId;
        case MidiTargetKind::next: return kNextPresetProxy;
        case MidiTargetKind::previous: return kPreviousPresetProxy;
        // Toggle, channel and amp land here: action 1 gives 2020, action 32 gives 2051, and action
        // 0 gives kNoParamId.
        default: return inPool(action, kMidiActionCount) ? kActionProxyBase + action : kNoParamId;
    }
}

bool MidiMapping::targetEquals(const MidiMapping& other) const {
    if (kind != other.kind) return false;
    switch (kind) {
        case MidiTargetKind::param:
        case MidiTargetKind::toggle: return param == other.param;
        case MidiTargetKind::recall: return slot == other.slot;
        case MidiTargetKind::channel:
        case MidiTargetKind::amp: return id == other.id;
        // Next and previous have no operand, so equal kinds are enough.
        default: return true;
    }
}

bool MidiMapping::sameTarget(const MidiMapping& target) const {
    // A knob and a toggle that both name parameter 5 count as one target here, though targetEquals
    // tells them apart.
    if (isKnobOrToggle(kind) && isKnobOrToggle(target.kind)) return param == target.param;
    return targetEquals(target);
}

std::string midiSourceText(const MidiSource& source) {
    std::string text;
    if (source.number == kMidiAftertouch)
        text = "Aftertouch";
    else if (source.number == kMidiPitchBend)
        text = "Pitch Bend";
    else
        text = "CC " + std::to_string(source.number);
    // The two escaped bytes are the UTF-8 middle dot; channel 0 stands for any channel and adds
    // nothing.
    if (source.channel >= 1) text += " \xC2\xB7 ch " + std::to_string(source.channel);
    return text;
}

ParamID midiCurveProxyId(int index) { return kCurveProxyFirst + static_cast<ParamID>(index); }

}  // namespace OlvarenVesh
