#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace OlvarenVesh {

// One curve proxy's response: the proxy's 0..1 value shaped by the curve
// and scaled into min..max (max below min inverts) for the target parameter.
struct MidiCurveSlot {
    std::int32_t target = -1;  // parameter id; -1 inactive
    double minimum = 0.0;
    double maximum = 1.0;
    std::int32_t curve = 0;  // 0 linear, 1 exponential, 2 logarithmic, 3 S-curve
    double shape = 0.5;

    double map(double x) const;
};

inline constexpr int kMidiCurveSlots = 32;
using MidiCurveTable = std::array<MidiCurveSlot, kMidiCurveSlots>;

double shapeMidiValue(std::int32_t curve, double x, double shape);

// The table of a curve JSON array, rebuilt from scratch; false, leaving
// `table` alone, when the text does not parse to an array.
bool parseMidiCurves(std::string_view text, MidiCurveTable& table);

}  // namespace OlvarenVesh
