#pragma once

#include <cmath>
#include <numbers>

#include "dsp/pedals/glide.h"

namespace vesh::dsp {

// Dry/wet gains on the equal-power law, gliding towards their targets one
// step per mixed sample. cos and sin are evaluated only in setMix.
struct EqualPowerMix {
    double coefficient = 0.002;
    double dryTarget = 1.0;
    double wetTarget = 0.0;
    double dryGain = 1.0;
    double wetGain = 0.0;

    // Sets the targets only; an owner that wants them at once (before its
    // first processed sample) calls jumpToTargets.
    double setMix(double mix, double wetScale) noexcept {
        const double m = std::isnan(mix) ? 0.0 : (mix < 0.0 ? 0.0 : (mix > 1.0 ? 1.0 : mix));
        double w = 0.0;
        if (m <= 0.0) {
            dryTarget = 1.0;
        } else if (m >= 1.0) {
            dryTarget = 0.0;
            w = 1.0;
        } else {
            const double angle = m * std::numbers::pi * 0.5;
            dryTarget = std::cos(angle);
            w = std::sin(angle);
        }
        wetTarget = w * wetScale;
        return wetTarget;
    }

    void jumpToTargets() noexcept {
        dryGain = dryTarget;
        wetGain = wetTarget;
    }

    double mix(double dry, double wet) noexcept {
        glideTowards(dryGain, dryTarget, coefficient);
        glideTowards(wetGain, wetTarget, coefficient);
        return dryGain * dry + wetGain * wet;
    }
};

}  // namespace vesh::dsp
