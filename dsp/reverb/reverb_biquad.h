/*
 * Runs second-order filter sections one sample at a time, with coefficients that are fixed, ramped
 * in one section, or ramped across eight lanes in step. Coefficients arrive as a normalised set
 * and delay memory is kept apart from them, so retuning keeps the sound in progress and clearing
 * keeps the tuning. Ramps advance inside the process calls, before the filtering, so they progress
 * only while audio runs. In the eight-lane form, the targets are set lane by lane and a shared
 * counter is then started or stopped for all of them.
 */
#pragma once

#include <cstdint>

namespace vesh::dsp {

// Normalised biquad coefficients (a0 = 1).
struct BiquadCoeffs {
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
};

// Transposed direct form II section; built neutral (b0 = 1).
struct ReverbBiquad {
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double z1 = 0.0, z2 = 0.0;

    void setCoeffs(const BiquadCoeffs& c) {
        b0 = c.b0;
        b1 = c.b1;
        b2 = c.b2;
        a1 = c.a1;
        a2 = c.a2;
    }
    BiquadCoeffs coeffs() const { return {b0, b1, b2, a1, a2}; }
    void clear() { z1 = z2 = 0.0; }

    double process(double x) {
        const double y = b0 * x + z1;
        // Takes the old z2, so z2 must be updated after it.
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

// A section whose coefficients move linearly to new values over a number of
// samples, so recomputed filters never jump.
struct RampedBiquad {
    ReverbBiquad f;
    double db0 = 0.0, db1 = 0.0, db2 = 0.0, da1 = 0.0, da2 = 0.0;
    std::int32_t steps = 0;

    void setNow(const BiquadCoeffs& c) {
        f.setCoeffs(c);
        steps = 0;
    }
    // Starts from the current coefficients, so a call during a ramp bends it without a jump. With
    // b0 at 1.0, a target of 1.5 and n = 32, db0 is 0.015625 and the 32nd process call filters
    // with 1.5.
    void setRamped(const BiquadCoeffs& c, std::int32_t n) {
        if (n <= 0) {
            setNow(c);
            return;
        }
        const double inv = 1.0 / n;
        db0 = (c.b0 - f.b0) * inv;
        db1 = (c.b1 - f.b1) * inv;
        db2 = (c.b2 - f.b2) * inv;
        da1 = (c.a1 - f.a1) * inv;
        da2 = (c.a2 - f.a2) * inv;
        steps = n;
    }
    void clear() { f.clear(); }

    double process(double x) {
        if (steps > 0) {
            f.b0 += db0;
            f.b1 += db1;
            f.b2 += db2;
            f.a1 += da1;
            f.a2 += da2;
            --steps;
        }
        return f.process(x);
    }
};

// Eight independent sections in lane arrays with one shared ramp, for the
// per-line loss filters of the eight-line networks.
struct BiquadBank8 {
    double b0[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    double b1[8] = {}, b2[8] = {}, a1[8] = {}, a2[8] = {};
    double z1[8] = {}, z2[8] = {};
    double db0[8] = {}, db1[8] = {}, db2[8] = {}, da1[8] = {}, da2[8] = {};
    std::int32_t steps = 0;

    BiquadCoeffs lane(int i) const { return {b0[i], b1[i], b2[i], a1[i], a2[i]}; }

    void setLaneNow(int i, const BiquadCoeffs& c) {
        b0[i] = c.b0;
        b1[i] = c.b1;
        b2[i] = c.b2;
        a1[i] = c.a1;
        a2[i] = c.a2;
        // The shared counter may still be running for other lanes; zero steps hold this one at its
        // new values.
        db0[i] = db1[i] = db2[i] = da1[i] = da2[i] = 0.0;
    }
    // Sets lane i's steps toward c; startRamp(n) must follow for all lanes.
    void setLaneRamped(int i, const BiquadCoeffs& c, std::int32_t n) {
        // n must be positive and equal to the count given to startRamp, or the lanes stop short of
        // their targets or pass them.
        const double inv = 1.0 / n;
        db0[i] = (c.b0 - b0[i]) * inv;
        db1[i] = (c.b1 - b1[i]) * inv;
        db2[i] = (c.b2 - b2[i]) * inv;
        da1[i] = (c.a1 - a1[i]) * inv;
        da2[i] = (c.a2 - a2[i]) * inv;
    }
    void startRamp(std::int32_t n) { steps = n; }
    void stopRamp() { steps = 0; }

    void clear() {
        for (int i = 0; i < 8; ++i) z1[i] = z2[i] = 0.0;
    }

    void process(double* x) {
        if (steps > 0) {
            for (int i = 0; i < 8; ++i) {
                b0[i] += db0[i];
                b1[i] += db1[i];
                b2[i] += db2[i];
                a1[i] += da1[i];
                a2[i] += da2[i];
            }
            // Clearing the steps keeps a later startRamp from moving lanes that got no new target.
            if (--steps == 0) {
                for (int i = 0; i < 8; ++i) db0[i] = db1[i] = db2[i] = da1[i] = da2[i] = 0.0;
            }
        }
        for (int i = 0; i < 8; ++i) {
            const double y = b0[i] * x[i] + z1[i];
            z1[i] = b1[i] * x[i] - a1[i] * y + z2[i];
            z2[i] = b2[i] * x[i] - a2[i] * y;
            x[i] = y;
        }
    }
};

}  // namespace vesh::dsp
