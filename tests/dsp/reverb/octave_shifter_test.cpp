/*
 * Tests the octave-up shifter against a second implementation kept here, which computes a whole
 * frame on the sample that completes it. Both get the same input, and the tested shifter must give
 * identical values one hop later, since it spreads the frame's work over the following hop.
 * Further tests look at the result from outside: frame sizes per rate, the pitch and level of a
 * shifted sine, allocations and reset. powerAt() measures pitch without the FFT, so a fault shared
 * by both shifters would still show.
 */
#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "dsp/reverb/octave_shifter.h"
#include "dsp/conv/real_fft_double.h"
#include "tests/support/alloc_counter.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Power of x at frequency f (Goertzel), independent of the shifter's FFT.
double powerAt(const std::vector<double>& x, double f, double fs) {
    const double w = 2.0 * kPi * f / fs;
    const double c = 2.0 * std::cos(w);
    double s1 = 0.0, s2 = 0.0;
    for (double v : x) {
        // Two-pole recurrence tuned to f. Its last two states are enough to give the power,
        // without storing a spectrum.
        const double s0 = v + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    // The result is not divided by the length, so compare only signals with the same number of
    // samples.
    return s1 * s1 + s2 * s2 - c * s1 * s2;
}

// The shifter as it was when each frame was computed on the one sample that
// completed it: the reference the spread-out shifter must match, one hop
// later.
class WholeFrameShifter {
public:
    void prepare(double fs) {
        n_ = fs <= 64000.0 ? 2048 : (fs <= 128000.0 ? 4096 : 8192);
        hop_ = n_ / 4;
        fft_.prepare(n_);
        const auto n = static_cast<std::size_t>(n_);
        input_.assign(n, 0.0f);
        output_.assign(n, 0.0f);
        accumulator_.assign(2 * n, 0.0);
        frame_.assign(n, 0.0);
        window_.resize(n);
        for (std::size_t i = 0; i < n; ++i) window_[i] = 0.5 - 0.5 * std::cos(2.0 * kPi * static_cast<double>(i) / n_);
        for (auto* v : {&re_, &im_, &lastPhase_, &synthPhase_, &magnitude_, &frequency_}) v->assign(n / 2 + 1, 0.0);
        // The buffer starts with three hops of zeros, so the first frame is complete after one
        // hop: at 2048 samples filling begins at 1536.
        fill_ = n_ - hop_;
    }

    double process(double p) {
        input_[static_cast<std::size_t>(fill_)] = static_cast<float>(p);
        // fill_ runs over the last hop of the input, so this index runs from 0 to hop_ - 1. The
        // output is read before processFrame replaces it and therefore belongs to the previous
        // frame.
        const double out = output_[static_cast<std::size_t>(fill_ + hop_ - n_)];
        if (++fill_ == n_) {
            fill_ = n_ - hop_;
            processFrame();
        }
        return out;
    }

private:
    // Wraps to -pi up to, but not including, pi, so a phase deviation is taken the short way
    // round.
    static double wrapPi(double a) { return a - 2.0 * kPi * std::floor((a + kPi) / (2.0 * kPi)); }
    static double wrapTwoPi(double a) { return a - 2.0 * kPi * std::floor(a / (2.0 * kPi)); }

    void processFrame() {
        const int n = n_, half = n / 2;
        for (int i = 0; i < n; ++i) frame_[i] = input_[i] * window_[i];
        fft_.forward(frame_.data(), re_.data(), im_.data());
        // Phase that bin 1 gains over one hop; bin k gains k times as much. With a hop of a
        // quarter frame this is pi/2.
        const double expected = 2.0 * kPi * hop_ / n;
        // Turns a phase deviation per hop into bins: pi/4 corresponds to half a bin.
        const double toBins = static_cast<double>(n) / hop_ / (2.0 * kPi);
        magnitude_[0] = frequency_[0] = magnitude_[half] = 0.0;
        frequency_[half] = half;
        for (int k = 1; k < half; ++k) {
            magnitude_[k] = std::sqrt(re_[k] * re_[k] + im_[k] * im_[k]);
            const double phi = std::atan2(im_[k], re_[k]);
            // The deviation from the bin's own advance gives the true frequency between bins. It
            // needs the phase of the previous frame, so lastPhase_ may be overwritten only
            // afterwards.
            const double delta = wrapPi(phi - lastPhase_[k] - expected * k);
            lastPhase_[k] = phi;
            frequency_[k] = k + delta * toBins;
        }
        const double ratio = 2.0, ampScale = 1.0 / std::sqrt(ratio);
        re_[0] = im_[0] = re_[half] = im_[half] = 0.0;
        for (int k = 1; k < half; ++k) {
            // Output bin k takes its content from bin k/2, interpolating for odd k: bin 5 reads
            // 2.5, the mean of bins 2 and 3. Bin 1 would read below bin 1 and is silenced.
            const double v = k / ratio;
            const auto j = static_cast<int>(v);
            if (j < 1 || j + 1 > half) {
                re_[k] = im_[k] = 0.0;
                continue;
            }
            const double f = v - j;
            const double freq = ((1.0 - f) * frequency_[j] + f * frequency_[j + 1]) * ratio;
            const double amp = ((1.0 - f) * magnitude_[j] + f * magnitude_[j + 1]) * ampScale;
            // The phase is summed from frame to frame, so successive frames of a steady tone join
            // without a break. Wrapping keeps the sum small.
            const double phase = wrapTwoPi(synthPhase_[k] + freq * expected);
            synthPhase_[k] = phase;
            re_[k] = amp * std::cos(phase);
            im_[k] = amp * std::sin(phase);
        }
        fft_.inverse(re_.data(), im_.data(), frame_.data());
        // The window is applied before and after the transform. At a hop of a quarter frame the
        // overlapping squared Hann windows sum to 1.5, which the factor 2/3 undoes.
        for (int i = 0; i < n; ++i) accumulator_[i] += frame_[i] * window_[i] * (2.0 / 3.0);
        for (int i = 0; i < hop_; ++i) output_[i] = static_cast<float>(accumulator_[i]);
        // Moves the overlap sum on by one hop after its finished part has gone to output_. The
        // freed end must be zero, because the next frame is added to it.
        std::copy(accumulator_.begin() + hop_, accumulator_.end(), accumulator_.begin());
        std::fill(accumulator_.end() - hop_, accumulator_.end(), 0.0);
        // Keeps the newest three quarters for the next frame; process() overwrites the last hop
        // before it is used again.
        std::copy(input_.begin() + hop_, input_.end(), input_.begin());
    }

    int n_ = 2048, hop_ = 512, fill_ = 1536;
    vesh::dsp::RealFftDouble fft_;
    std::vector<float> input_, output_;
    std::vector<double> accumulator_, frame_, window_;
    std::vector<double> re_, im_, lastPhase_, synthPhase_, magnitude_, frequency_;
};

TEST(OctaveShifter, MatchesTheWholeFrameShifterOneHopLater) {
    for (double fs : {48000.0, 96000.0, 192000.0}) {
        SCOPED_TRACE(fs);
        vesh::dsp::OctaveShifter s;
        s.prepare(fs);
        WholeFrameShifter ref;
        ref.prepare(fs);
        const int hop = s.hop();
        ASSERT_EQ(s.latency(), hop);
        std::vector<double> expected;
        const int total = 12 * s.frameSize();
        unsigned seed = 7;
        int mismatches = 0;
        for (int n = 0; n < total; ++n) {
            // A fixed seed and wrapping unsigned arithmetic give the same noise on every run. The
            // top 24 bits are scaled to -1 up to 1 below.
            seed = seed * 1664525u + 1013904223u;
            // A gliding tone over noise, so every bin carries phase.
            const double t = n / fs;
            const double x = 0.4 * std::sin(2.0 * kPi * (200.0 + 300.0 * t) * t) +
                             0.05 * (static_cast<double>(seed >> 8) / 8388608.0 - 1.0);
            expected.push_back(ref.process(x));
            const double y = s.process(x);
            const double want = n >= hop ? expected[static_cast<std::size_t>(n - hop)] : 0.0;
            // Compares exactly and counts every mismatch, but reports just the first four to keep
            // the log short.
            if (y != want && ++mismatches < 5) ADD_FAILURE() << "sample " << n << ": " << y << " vs " << want;
        }
        EXPECT_EQ(mismatches, 0);
        // Two silent shifters would match as well, so the reference must have produced sound.
        double energy = 0.0;
        for (double v : expected) energy += v * v;
        EXPECT_GT(energy, 1.0) << "the reference stayed silent";
    }
}

TEST(OctaveShifter, FrameSizeFollowsTheRate) {
    struct Case {
        double fs;
        int n, hop;
    };
    // The limits belong to the smaller frame: 64000 Hz still uses 2048 and 128000 Hz still uses
    // 4096.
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
            // Keeps the second half only, when the start-up of the frames is over.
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
        // A sine of amplitude 0.5 has an RMS of 0.354; the shifter's factor 1 / sqrt(2) brings it
        // to 0.25.
        EXPECT_NEAR(rms, 0.5 / std::sqrt(2.0) / std::sqrt(2.0), 0.05);
    }
}

TEST(OctaveShifter, ResetSilencesAndFramesAllocateNothing) {
    vesh::dsp::OctaveShifter s;
    s.prepare(48000);
    const long allocations = vesh::test::countAllocations([&] {
        // At a hop of 512 this completes 19 frames, so the frame work itself is counted and not
        // just the buffering.
        for (int n = 0; n < 10000; ++n) s.process(std::sin(0.05 * n));
    });
    EXPECT_EQ(allocations, 0);
    s.reset();
    for (int n = 0; n < 10000; ++n) ASSERT_EQ(s.process(0.0), 0.0) << n;
}

}  // namespace
