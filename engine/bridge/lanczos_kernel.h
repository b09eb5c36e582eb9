#pragma once

namespace vesh {

// Lanczos window a = 12 sampled at 8193 fractional offsets, for the ring
// resampler. Row t holds the 24 taps at offset t / 8192; `delta` holds the
// difference to the next row so a caller can interpolate linearly between
// rows. Built once per process on first use, read-only afterwards.
struct LanczosKernel {
    static constexpr int kTaps = 24;
    static constexpr int kHalfTaps = 12;
    static constexpr int kPhases = 8192;
    static constexpr int kRows = kPhases + 1;

    float taps[kRows][kTaps];
    float delta[kRows][kTaps];
};

// sinc(x) * sinc(x / 12), in double.
double lanczosWeight(double x);

// The process-wide table; thread-safe on first use.
const LanczosKernel& lanczosKernel();

}  // namespace vesh
