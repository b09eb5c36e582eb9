#pragma once

// The one definition of every parameter with a value on the audio side: its
// id, title, unit, range, default, step count, host flags, value law, its
// slot in the processor's value table and its position in the processor
// state stream. The processor, the controller's registration, the presets,
// MIDI, the editor page's id module and docs/parameters.md all follow it.

#include <array>
#include <cstdint>
#include <string_view>

namespace OlvarenVesh {

// Parameters with a value on the audio side (slots and stream positions
// both run 0..kParamCount-1).
inline constexpr int kParamCount = 204;

// Capture slots (500 + 16 s + j) and effect slots (1000 + 16 k + j) are
// groups of eight with nine members j each.
inline constexpr std::int32_t kParamGroupSlots = 8;
inline constexpr std::int32_t kParamGroupStride = 16;
inline constexpr std::int32_t kParamGroupMembers = 9;
inline constexpr std::int32_t kFirstCaptureSlotParam = 500;
inline constexpr std::int32_t kFirstEffectSlotParam = 1000;

// Ids registered with the host that have no value on the audio side.
inline constexpr std::int32_t kProgramListParam = 102;
inline constexpr std::int32_t kLatencyReportParamId = 103;
inline constexpr std::int32_t kFirstMidiProxyParam = 2000;
inline constexpr std::int32_t kLastMidiProxyParam = 2329;

// How a normalised value v in 0..1 becomes what the parameter shows.
enum class ParamLaw : std::uint8_t {
    Linear,     // minimum + v (maximum - minimum)
    Log,        // minimum (maximum / minimum)^v
    Toggle,     // off below 0.5, on from 0.5
    List,       // entry round(v stepCount); the entries' texts below
    Selector,   // one option of a cabinet microphone's grid, spread over 0..1
    AmpKnob,    // 0..10 shown over the selected amp's own knob range and title
    AmpSwitch,  // one of four positions named by the selected amp
};

// Where a list's entry texts come from.
enum class ParamTexts : std::uint8_t { None, Fixed, AmpChannels, CabCodes, RoomTypes, FxTypes };

// Host flags (the VST 3 ParameterInfo flag bits).
inline constexpr std::int32_t kParamCanAutomate = 1 << 0;
inline constexpr std::int32_t kParamReadOnly = 1 << 1;
inline constexpr std::int32_t kParamIsList = 1 << 3;
inline constexpr std::int32_t kParamHidden = 1 << 4;

// A title short enough for a constant table; room for the longest.
struct ParamTitle {
    char text[32] = {};
    std::uint8_t length = 0;
    constexpr std::string_view view() const { return {text, length}; }
};

// A law between plain and normalised values (plugin/core/param_value_laws.h).
using ParamValueMap = double (*)(double);

struct ParamDef {
    std::int32_t id = -1;
    ParamTitle title;
    std::string_view shortTitle;
    std::string_view unit;
    ParamLaw law = ParamLaw::Linear;
    double minimum = 0.0, maximum = 1.0;  // plain; lists: 0..entries-1
    double defaultPlain = 0.0;            // toggles 0/1; lists: the entry index
    std::int32_t stepCount = 0;           // 0: continuous
    std::int32_t precision = 0;           // digits after the point shown
    std::int32_t flags = kParamCanAutomate;
    ParamTexts texts = ParamTexts::None;
    std::array<std::string_view, 3> entries{};  // ParamTexts::Fixed
    std::int8_t mic = 0, selector = 0;          // ParamLaw::Selector: which block, which option
    // The law of a continuous range (Linear, Log, AmpKnob), null for the
    // others: normalised to plain and back, exactly as stored values use it.
    ParamValueMap toPlain = nullptr;
    ParamValueMap toNormalized = nullptr;
    std::int16_t slot = -1;                     // in the processor's value table
    std::int16_t streamPosition = -1;           // in the processor state stream
};

// Every definition in the order the host lists them.
const std::array<ParamDef, kParamCount>& paramDefs();

// Null for an id without a value on the audio side.
const ParamDef* findParamDef(std::int32_t id);

// The slot of an id, or -1; a table look-up, safe on the audio thread.
std::int32_t paramSlot(std::int32_t id);

// The default as a normalised value, by the parameter's law.
double defaultNormalized(const ParamDef& def);

}  // namespace OlvarenVesh
