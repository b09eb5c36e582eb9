#pragma once

#include <cmath>
#include <cstdint>

#include "dsp/pedals/equal_power_mix.h"
#include "dsp/pedals/non_finite_guard.h"
#include "dsp/reverb/delay_ring.h"
#include "dsp/reverb/reverb_biquad.h"
#include "dsp/support/denormal_guard.h"

namespace vesh::dsp {

// What both reverb pedals wrap around their tank: the parameter values, the
// input DC blocker, the predelay, the 250 Hz output high-pass, the dry/wet
// mixer, the 32-sample control period and the sleep on silence.
struct ReverbFrame {
    static constexpr int kControlPeriod = 32;
    static constexpr double kSilentEnergy = 1e-15;

    float mix = 0.35f, decay = 0.5f, tone = 0.3f;
    double sampleRate = 48000.0;
    DelayRing predelay;
    std::int32_t predelayLen = 864;
    ReverbBiquad outHighPass;
    double toneGlide = 0.1;
    double dcCoeff = 0.9993, dcX1 = 0.0, dcY1 = 0.0;
    EqualPowerMix mixer;
    bool primed = false;
    std::int32_t controlCounter = 0;
    std::int32_t silenceCounter = 0;
    std::int32_t silenceLimit = 150;
    bool inputSilent = true;
    bool asleep = false;
    double outputPeak = 0.0;

    // Allocates the predelay. The silence limit is ceil(fs * silenceFactor)
    // control periods.
    void prepare(double fs, std::int32_t predelaySamples, double silenceFactor);
    void clear();

    // Start of one reverb sample: false while asleep (the output is 0).
    bool wake(double x) {
        primed = true;
        if (x != 0.0) {
            inputSilent = false;
            asleep = false;
        }
        return !asleep;
    }

    double dcBlock(double x) {
        const double y = dcCoeff * dcY1 + (x - dcX1);
        dcX1 = x;
        dcY1 = y;
        return y;
    }

    double predelayStep(double y) {
        const double d = predelay.read(predelayLen);
        predelay.push(y);
        return d;
    }

    void notePeak(double out) { outputPeak = std::max(outputPeak, out * out); }

    // Sleep test of one control period over the energies seen since the
    // last one (cleared here). hold keeps the counter where it is while the
    // owner is busy (a mode fade). Returns true when the reverb should reset
    // and sleep.
    bool silencePeriod(double& tankEnergy, double extraEnergy, bool hold) {
        const double e = std::max(std::max(tankEnergy, outputPeak), extraEnergy);
        tankEnergy = 0.0;
        outputPeak = 0.0;
        bool sleep = false;
        if (inputSilent && e < kSilentEnergy) {
            if (!hold && ++silenceCounter >= silenceLimit) sleep = true;
        } else {
            silenceCounter = 0;
        }
        inputSilent = true;
        return sleep;
    }
};

// The pedal frame's processImpl: non-finite input or output resets the
// reverb and counts as 0; the reverb sample runs with denormals flushed.
template <class Pedal>
double reverbProcess(Pedal& pedal, ReverbFrame& frame, double x) {
    const double dry = std::isfinite(x) ? x : 0.0;
    const double wet = guardNonFinite(
        x,
        [&](double v) {
            DenormalGuard guard;
            return pedal.reverbSample(v);
        },
        [&] { pedal.reverbReset(); });
    return frame.mixer.mix(dry, wet);
}

}  // namespace vesh::dsp
