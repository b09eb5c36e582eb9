#pragma once

#include <array>

#include "plugin/fx/fx_types.h"

namespace OlvarenVesh {

// One effect kind as the editor, the presets and the processor's mixer see
// it. Knobs beyond numParams are unused; their names are empty.
struct FxTypeInfo {
    int code;
    const char* name;
    int numParams;
    std::array<const char*, kFxKnobs> paramNames;
    std::array<float, kFxKnobs> defaults;  // normalised
    bool stereo;
    float defaultMix;
    // The slot blends dry and wet with the equal-power law.
    bool fullWet;
    // A knob that picks from a list: its option names joined by '|'; null
    // for every other knob.
    std::array<const char*, kFxKnobs> choices;
};

inline constexpr std::array<FxTypeInfo, kFxTypeCount> kFxTypes{{
    {kFxTypeEmpty, "Empty", 0, {"", "", "", "", "", ""}, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}, false, 1.0f, false, {}},
    {kFxTypeCompressor, "Compressor", 2, {"Sustain", "Level", "", "", "", ""},
     {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}, true, 1.0f, false, {}},
    {kFxTypeEq, "EQ", 6, {"Low", "Lo-Mid", "Mid", "Hi-Mid", "High", "Level"},
     {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}, true, 1.0f, false, {}},
    {kFxTypeFlanger, "Flanger", 4, {"Rate", "Range", "Color", "Filter", "", ""},
     {0.5f, 0.5f, 0.5f, 0.0f, 0.5f, 0.5f}, true, 1.0f, false, {}},
    {kFxTypePhaser, "Phaser", 2, {"Speed", "Depth", "", "", "", ""}, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}, true,
     1.0f, false, {}},
    {kFxTypeDelay, "Delay", 6, {"Time", "Feedback", "Mod Rate", "Mod Depth", "Sync", "Note"},
     {0.4f, 0.35f, 0.15f, 0.0f, 0.0f, 0.8f}, true, 0.3f, true, {}},
    {kFxTypeSpringReverb, "Spring Reverb", 2, {"Decay", "Tone", "", "", "", ""},
     {0.5f, 0.3f, 0.5f, 0.5f, 0.5f, 0.5f}, true, 0.35f, true, {}},
    {kFxTypeHallReverb, "Hall Reverb", 3, {"Decay", "Tone", "Mode", "", "", ""},
     {0.5f, 0.3f, 0.5f, 0.5f, 0.5f, 0.5f}, true, 0.35f, true,
     {nullptr, nullptr, "Plate|Room|Hall|Chamber|Shimmer", nullptr, nullptr, nullptr}},
}};

// The slot's type parameter selects the row at the same position.
static_assert([] {
    for (int i = 0; i < kFxTypeCount; ++i)
        if (kFxTypes[static_cast<std::size_t>(i)].code != i) return false;
    return true;
}());

}  // namespace OlvarenVesh
