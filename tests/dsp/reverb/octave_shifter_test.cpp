#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "dsp/reverb/octave_shifter.h"
#include "tests/support/alloc_counter.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Power of x at frequency f (Goertzel), independent of the shifter's FFT.
double powerAt(const std::vector<double>& x, double f, double fs) {
    const double w = 2.0 * kPi * f / fs;
    const double c = 2.0 * std::cos(w);
    double s1 = 0.0, s2 = 0.0;
    for (double v : x) {
        const double s0 = v + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return s1 * s1 + s2 * s2 - c * s1 * s2;
}

TEST(OctaveShifter, FrameSizeFollowsTheRate) {
    struct Case {
        double fs;
        int n, hop;
    };
    const Case cases[] = {{44100, 2048, 512}, {48000, 2048, 512}, {64000, 2048, 512},  {96000, 4096, 1024},
                          {128000, 4096, 1024}, {176400, 8192, 2048}, {192000, 8192, 2048}};
    for (const auto& c : cases) {
        vesh::dsp::OctaveShifter s;
        s.prepare(c.fs);
        EXPECT_EQ(s.frameSize(), c.n) << c.fs;
        EXPECT_EQ(s.hop(), c.hop) << c.fs;
    }
}

TEST(OctaveShifter, SineComesOutAnOctaveUp) {
    for (double fs : {48000.0, 96000.0}) {
        SCOPED_TRACE(fs);
        vesh::dsp::OctaveShifter s;
        s.prepare(fs);
        std::vector<double> out;
        const int total = static_cast<int>(fs);  // one second
        for (int n = 0; n < total; ++n) {
            const double y = s.process(0.5 * std::sin(2.0 * kPi * 440.0 * n / fs));
            if (n >= total / 2) out.push_back(y);
        }
        double bestF = 0.0, bestP = -1.0;
        for (double f = 50.0; f <= 4000.0; f += 5.0) {
            const double p = powerAt(out, f, fs);
            if (p > bestP) {
                bestP = p;
                bestF = f;
            }
        }
        EXPECT_NEAR(bestF, 880.0, 5.0);
        // The octave dominates the source tone by a wide margin.
        EXPECT_GT(powerAt(out, 880.0, fs), 100.0 * powerAt(out, 440.0, fs));
        // Level: amplitude 0.5 / sqrt(2) after the shift.
        double rms = 0.0;
        for (double v : out) rms += v * v;
        rms = std::sqrt(rms / out.size());
        EXPECT_NEAR(rms, 0.5 / std::sqrt(2.0) / std::sqrt(2.0), 0.05);
    }
}

TEST(OctaveShifter, ResetSilencesAndFramesAllocateNothing) {
    vesh::dsp::OctaveShifter s;
    s.prepare(48000);
    const long allocations = vesh::test::countAllocations([&] {
        for (int n = 0; n < 10000; ++n) s.process(std::sin(0.05 * n));
    });
    EXPECT_EQ(allocations, 0);
    s.reset();
    for (int n = 0; n < 10000; ++n) ASSERT_EQ(s.process(0.0), 0.0) << n;
}

}  // namespace
