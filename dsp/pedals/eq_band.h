#pragma once

#include <cstdint>

#include "dsp/pedals/eq_biquad.h"

namespace vesh::dsp::detail {

// Band types and slopes of the parametric EQ, in the order of the choice
// texts of its "type" and "slope" parameters.
enum EqBandType : std::int32_t {
    kEqBell = 0,
    kEqLowShelf = 1,
    kEqHighShelf = 2,
    kEqLowCut = 3,
    kEqHighCut = 4,
    kEqNotch = 5,
    kEqBandPass = 6,
    kEqTiltShelf = 7,
    kEqAllpass = 8,
};
inline constexpr int kEqTypeCount = 9;
inline constexpr int kEqSlopeCount = 5;
inline constexpr int kEqMaxSections = 8;

// One EQ band: up to eight identical cascaded sections, or a one-pole filter
// for the 6 dB/oct cuts.
struct EqBand {
    bool enabled = false;
    std::int32_t type = kEqBell;
    double sampleRate = 44100.0;
    bool onePole = false;
    std::int32_t sectionCount = 0;
    EqBiquad sections[kEqMaxSections];
    double onePoleG = 0.0;
    double onePoleState = 0.0;

    // Coefficients only: states are kept, so a redesign takes effect on the
    // next sample without a reset.
    void design(int bandType, double freqHz, double gainDb, double q, int slope, double rate) noexcept;

    double process(double x) noexcept {
        if (onePole) {
            const double v = (x - onePoleState) * onePoleG;
            const double lp = onePoleState + v;
            onePoleState = lp + v;
            return type == kEqLowCut ? x - lp : lp;
        }
        for (std::int32_t i = 0; i < sectionCount; ++i) x = sections[i].process(x);
        return x;
    }

    void clear() noexcept {
        for (auto& s : sections) s.clear();
        onePoleState = 0.0;
    }
};

}  // namespace vesh::dsp::detail
