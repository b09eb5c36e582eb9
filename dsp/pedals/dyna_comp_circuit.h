#pragma once

#include "dsp/pedals/first_order_high_pass.h"
#include "dsp/pedals/rc_lowpass.h"

// Circuit model of a feedback compressor pedal: a treble-lifted copy of the
// input is amplified by a gain that an envelope of the amplified signal pulls
// down fast and lets recover slowly; a knob-dependent coupling high-pass and
// the output limiter set the level.
struct DynaCompCircuit {
    explicit DynaCompCircuit(double rate) noexcept;

    // Output knob 0..1: moves the level and the coupling corner (310 Hz at 0
    // down to 52 Hz at 1). Glides once the circuit has started.
    void setOutput(float value) noexcept;
    double process(double x) noexcept;
    // Empties the audio state; targets, smoothed values and started stay.
    void clear() noexcept;

    void setCoupling(double output) noexcept;
    static double couplingCornerHz(double output) noexcept { return 310.0 - 258.0 * output; }

    double sampleRate;
    float sensTarget = 0.5f;
    float outTarget = 0.5f;
    double sensSmoothed = 0.5;
    double outSmoothed = 0.5;
    double smoothCoef;
    bool started = false;
    double envGain = 0.5;
    RcLowpass inputFilter;   // 15 kOhm, 10 nF: the treble split at 1061 Hz
    RcLowpass outputFilter;  // 4.7 kOhm, 1 nF: 33.9 kHz
    vesh::dsp::FirstOrderHighPass coupling;
    double recoverPole;  // envelope pole while the gain recovers (1.5 s)
    double fallPole;     // envelope pole while the gain falls (4 ms)
};
