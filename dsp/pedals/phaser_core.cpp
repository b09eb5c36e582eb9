/*
 * Runs a feedback loop around four all-pass stages, one sample per call. The previous chain output
 * is high-passed, scaled by the gliding feedback gain and added to the input before the stages.
 * The LFO then only has to move the one coefficient that all four stages share.
 */
#include "dsp/pedals/phaser_core.h"

#include <cmath>
#include <numbers>

#include "dsp/pedals/glide.h"
#include "dsp/pedals/non_finite_guard.h"

PhaserCore::PhaserCore(double rate) noexcept : sampleRate(rate), smoothCoef(1.0 - std::exp(-100.0 / rate)) {
    feedbackHighPass.setWarped(vesh::dsp::FirstOrderHighPass::warpedFrequency(100.0, rate));
}

double PhaserCore::rateHzFor(float speed) noexcept { return 0.6 * std::pow(10.0, static_cast<double>(speed)); }

// Leaves the LFO phase and the smoothed feedback alone, so a non-finite sample does not make the
// sweep jump.
void PhaserCore::clear() noexcept {
    for (double& s : stages) s = 0.0;
    feedbackHighPass.clear();
    lastOut = 0.0;
}

double PhaserCore::process(double x) noexcept {
    // From here on PhaserPedal::setParam lets a depth change glide instead of applying it at once.
    started = true;
    return vesh::dsp::guardNonFinite(
        x,
        [this](double in) {
            constexpr double kTwoPi = 2.0 * std::numbers::pi;
            const double s = std::sin(lfoPhase);
            lfoPhase += kTwoPi * rateHz / sampleRate;
            if (lfoPhase > kTwoPi) lfoPhase -= kTwoPi;
            // Exponential sweep: s = -1 gives 200 Hz, 0 about 894 Hz and 1 gives 4 kHz.
            const double fc = 200.0 * std::pow(20.0, (s + 1.0) * 0.5);
            const double g = std::tan(std::numbers::pi * fc / sampleRate);
            const double a = (1.0 - g) / (1.0 + g);
            vesh::dsp::glideTowards(feedbackSmoothed, feedbackTarget, smoothCoef);
            const double m = feedbackHighPass.processFlushed(lastOut);
            double u = in + feedbackSmoothed * m;
            for (double& state : stages) {
                const double t = state - a * u;
                state = u + a * t;
                u = t;
            }
            lastOut = u;
            return (u + in) * 0.7071067811865476;
        },
        [this] { clear(); });
}
