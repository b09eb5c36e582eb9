#pragma once

#include "dsp/pedals/first_order_high_pass.h"

// Four first-order all-passes swept together by a sine LFO between 200 Hz
// and 4 kHz, with feedback from the chain's output through a 100 Hz
// high-pass (which keeps DC out of the loop), mixed equally with the dry
// input.
struct PhaserCore {
    explicit PhaserCore(double rate) noexcept;

    double process(double x) noexcept;
    void clear() noexcept;

    static double rateHzFor(float speed) noexcept;

    double sampleRate;
    float speedNorm = 0.5f;
    float depthNorm = 0.5f;
    double rateHz = 1.8973665961010275;
    double feedbackSmoothed = 0.425;
    double feedbackTarget = 0.425;
    double smoothCoef;
    vesh::dsp::FirstOrderHighPass feedbackHighPass;
    bool started = false;
    double lastOut = 0.0;
    double lfoPhase = 0.0;  // radians, 0..2 pi
    double stages[4] = {0.0, 0.0, 0.0, 0.0};
};
