#pragma once

#include <cmath>
#include <limits>

namespace vesh::dsp::detail {

// Envelope follower and gain smoother shared by the input gate and the
// noise-gate pedal. The gain closes with half the release time so the tail of
// a note is muted before the envelope itself has fully decayed.
struct GateCore {
    double sampleRate = 44100.0;
    double releaseMs = 100.0;
    double threshold = 0.0;  // linear amplitude; the owners convert from dB
    double envelope = 0.0;
    double gain = 1.0;
    double envAttack = 0.0;
    double envRelease = 0.0;
    double gainOpen = 0.0;
    double gainClose = 0.0;

    explicit GateCore(double rate = 44100.0) noexcept : sampleRate(rate) { updateCoefficients(); }

    void updateCoefficients() noexcept {
        envAttack = 1.0 - std::exp(-500.0 / sampleRate);
        envRelease = 1.0 - std::exp(-1.0 / (releaseMs * 0.001 * sampleRate));
        gainOpen = 1.0 - std::exp(-200.0 / sampleRate);
        gainClose = 1.0 - std::exp(-1.0 / (releaseMs * 0.0005 * sampleRate));
    }

    void setSampleRate(double rate) noexcept {
        sampleRate = rate;
        updateCoefficients();
    }

    void setRelease(double ms) noexcept {
        // Written so that a NaN also lands on the 1 ms floor.
        releaseMs = ms >= 1.0 ? ms : 1.0;
        updateCoefficients();
    }

    double process(double x) noexcept {
        const double a = std::fabs(x);
        envelope += (a - envelope) * (a > envelope ? envAttack : envRelease);
        // A non-finite input empties the envelope: NaN fails the test, and
        // infinity is caught too so it cannot hold the gate open.
        if (!(envelope >= 1e-30) || envelope == std::numeric_limits<double>::infinity()) envelope = 0.0;
        const double target = envelope >= threshold ? 1.0 : 0.0;
        gain += (target - gain) * (target > gain ? gainOpen : gainClose);
        if (gain < 1e-30) {
            gain = 0.0;
            return 0.0 * x;
        }
        return gain * x;
    }
};

}  // namespace vesh::dsp::detail
