#pragma once

#include <cstdint>

namespace vesh::dsp {

// 31-tap half-band decimator and interpolator around a network that runs at
// half the host rate. Both directions share the Kaiser-windowed taps; the
// pair delays the network path by 30 host samples.
struct HalfBandResampler {
    double halfBand[8] = {};   // c0 (tap distance 15) .. c7 (distance 1)
    double inHistory[32] = {};
    double outHistory[16] = {};
    double heldOutput = 0.0;
    std::int32_t inIndex = 0;
    std::int32_t outIndex = 0;
    bool oddPhase = false;

    static constexpr int kDelay = 30;

    void design();
    void clear();

    // Stores x; returns true with the decimated value when this host sample
    // runs the network, false when the held output is due instead.
    bool push(double x, double& decimated) {
        inIndex = (inIndex + 1) & 31;
        inHistory[inIndex] = x;
        const bool wasOdd = oddPhase;
        oddPhase = !oddPhase;
        if (wasOdd) return false;
        auto in = [&](int j) { return inHistory[(inIndex - j) & 31]; };
        double v = 0.5 * in(15);
        for (int k = 0; k < 8; ++k) v += halfBand[k] * (in(2 * k) + in(30 - 2 * k));
        decimated = v;
        return true;
    }

    // Takes the network's output y; returns the half-sample interpolated
    // value and holds the next one for the odd host sample.
    double pull(double y) {
        outIndex = (outIndex + 1) & 15;
        outHistory[outIndex] = y;
        auto out = [&](int j) { return outHistory[(outIndex - j) & 15]; };
        heldOutput = out(7);
        double s = 0.0;
        for (int k = 0; k < 8; ++k) s += halfBand[k] * (out(k) + out(15 - k));
        return 2.0 * s;
    }
};

}  // namespace vesh::dsp
