#pragma once

#include <cstddef>
#include <vector>

#include "dsp/pedals/equal_power_mix.h"
#include "dsp/pedals/first_order_high_pass.h"

// Flanger: a 0.4..10 ms delay swept by a triangle LFO, with feedback (color)
// up to just above unity under a soft compressor, a filter-matrix switch that
// holds the delay at the top of the sweep, 5 Hz DC blockers on the input and
// on the wet tap, an equal-power mix and the output limiter.
struct ElectricMistressCore {
    explicit ElectricMistressCore(double rate);
    // Takes line as the storage of its delay line (reused when it is large
    // enough), so a rebuild at the same rate allocates nothing.
    ElectricMistressCore(double rate, std::vector<double>&& line);

    // Linear-interpolated read ms milliseconds back, before this sample's
    // write.
    double readTap(double ms) const noexcept;
    void setColor(float c) noexcept;
    void setMix(float c) noexcept;
    double process(double x) noexcept;
    // Empties the line and the DC blockers; phase, smoothed values, the
    // matrix fade and the mixer stay.
    void clear() noexcept;

    double sampleRate;
    std::vector<double> line;
    std::size_t writeIndex = 0;
    double rateHz = 0.5;
    double rangeTarget = 0.5;
    double colorTarget = 0.5;
    double mix = 0.5;
    bool filterMatrix = false;
    double rangeSmoothed = 0.5;
    double colorSmoothed = 0.5;
    double matrixFade = 0.0;  // 0 sweeping .. 1 held
    double smoothCoef;
    double matrixStep;
    vesh::dsp::FirstOrderHighPass inputBlocker;
    vesh::dsp::FirstOrderHighPass wetBlocker;
    vesh::dsp::EqualPowerMix mixer;
    bool started = false;
    double lfoPhase = 0.0;  // 0..1
    double lfoIncrement;
};
