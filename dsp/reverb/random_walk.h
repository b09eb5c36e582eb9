#pragma once

#include <cmath>
#include <cstdint>

namespace vesh::dsp {

// Slow random angle of one line-pair rotation: a xorshift32 draw every
// segment, raised-cosine interpolation between draws.
struct RandomWalk {
    static constexpr std::uint32_t kDefaultState = 0x9e3779b9u;
    static constexpr double kMaxAngle = 0.105;

    std::uint32_t state = kDefaultState;
    double previous = 0.0;
    double target = 0.0;
    double phase = 0.0;

    double draw() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<double>(state >> 8) * (1.0 / 8388608.0) - 1.0;
    }

    void seed(std::uint32_t s) {
        state = s == 0 ? kDefaultState : s;
        previous = draw();
        target = draw();
        phase = 0.0;
    }

    // One control period; returns the angle in radians.
    double advance(double phaseStep) {
        phase += phaseStep;
        while (phase >= 1.0) {
            previous = target;
            phase -= 1.0;
            target = draw();
        }
        const double shape = 0.5 - 0.5 * std::cos(3.14159265358979323846 * phase);
        return kMaxAngle * (previous + (target - previous) * shape);
    }
};

// Rotation of one line pair; the angle moves linearly across a control
// period by stepping (c, s) with the per-sample increment (cd, sd).
struct PairRotation {
    double c = 0.0, s = 0.0, cd = 0.0, sd = 0.0, lastAngle = 0.0;
};

// The four walks and rotations of an eight-line network; walk k turns the
// line pair (k, 7 - k).
struct WalkRotations {
    RandomWalk walks[4];
    PairRotation rot[4];
    bool firstPeriod = true;

    void reset(const std::uint32_t (&seeds)[4]) {
        for (int k = 0; k < 4; ++k) {
            walks[k].seed(seeds[k]);
            rot[k] = PairRotation{1.0, 0.0, 1.0, 0.0, 0.0};
        }
        firstPeriod = true;
    }

    // One control period of 32 network samples at rate fsT.
    void advance(double fsT) {
        const double step = 16.0 / fsT;
        for (int k = 0; k < 4; ++k) {
            const double theta = walks[k].advance(step);
            PairRotation& r = rot[k];
            if (firstPeriod) {
                r.c = std::cos(theta);
                r.s = std::sin(theta);
                r.cd = 1.0;
                r.sd = 0.0;
            } else {
                // Recomputed from the angle each period so no drift builds up.
                r.c = std::cos(r.lastAngle);
                r.s = std::sin(r.lastAngle);
                const double delta = (theta - r.lastAngle) / 32.0;
                r.cd = std::cos(delta);
                r.sd = std::sin(delta);
            }
            r.lastAngle = theta;
        }
        firstPeriod = false;
    }

    void rotate(double* x) {
        for (int k = 0; k < 4; ++k) {
            PairRotation& r = rot[k];
            const double a = x[k];
            const double b = x[7 - k];
            x[k] = r.c * a - r.s * b;
            x[7 - k] = r.s * a + r.c * b;
            const double c = r.c * r.cd - r.s * r.sd;
            r.s = r.s * r.cd + r.c * r.sd;
            r.c = c;
        }
    }
};

}  // namespace vesh::dsp
