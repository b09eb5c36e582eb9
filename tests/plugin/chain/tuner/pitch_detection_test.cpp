/*
 * Checks pitch detection on generated signals of known frequency, with errors measured in cents so
 * that one limit suits low and high notes alike. detectPitch tries stages that need increasingly
 * long input for lower notes, and the window it reports reveals which stage answered. The later
 * tests call the parts directly: note naming, decimation, and the search for a period with its
 * refinement. They also fix the values returned when there is no answer, which callers must tell
 * apart from a reading.
 */
#include "plugin/chain/tuner/pitch_detection.h"

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace {

using OlvarenVesh::detectPitch;
using OlvarenVesh::noteFromFrequency;

// Signed distance, 1200 to the octave. At 440 Hz a limit of 0.05 cents is about 0.013 Hz.
double cents(double measured, double expected) { return 1200.0 * std::log2(measured / expected); }

// A plucked-string-like tone: harmonics falling off as 1/k, the second
// stronger than the fundamental as on a real low string.
std::vector<float> stringTone(double hz, double rate, int count) {
    std::vector<float> x(static_cast<std::size_t>(count));
    const double weights[] = {0.6, 1.0, 0.5, 0.35, 0.25, 0.15, 0.1, 0.08};
    for (int i = 0; i < count; ++i) {
        double v = 0.0;
        for (int k = 1; k <= 8; ++k) {
            // Stops below half the rate, so that no harmonic folds back as a false lower tone.
            if (k * hz >= 0.45 * rate) break;
            v += weights[k - 1] * std::sin(2.0 * std::numbers::pi * k * hz * i / rate + 0.3 * k);
        }
        // The weights add up to 3.03, so the scaled tone stays within about 0.76.
        x[static_cast<std::size_t>(i)] = static_cast<float>(0.25 * v);
    }
    return x;
}

std::vector<float> sine(double hz, double rate, int count, double amplitude = 1.0) {
    std::vector<float> x(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        x[static_cast<std::size_t>(i)] = static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * hz * i / rate));
    return x;
}

TEST(PitchDetection, SineAt440ReadsFromTheFirstStage) {
    const auto x = sine(440.0, 48000.0, 21600);
    const auto r = detectPitch(x.data(), static_cast<int>(x.size()), 48000.0);
    ASSERT_TRUE(r.valid);
    EXPECT_LT(std::abs(cents(r.frequency, 440.0)), 0.05);
    EXPECT_GT(r.clarity, 0.99);
    // The level is mean power in dB: a full-scale sine has a mean square of 1/2, which is -3.0103
    // dB.
    EXPECT_NEAR(r.level, -3.0103, 0.05);
    // 2094 samples, about 44 ms, are the first stage's length, although 21600 were on offer.
    EXPECT_DOUBLE_EQ(r.window, 2094.0 / 48000.0);
    const auto note = noteFromFrequency(440.0, 440.0);
    EXPECT_EQ(note.note, 69);
    EXPECT_EQ(note.name, "A");
    EXPECT_EQ(note.octave, 4);
    EXPECT_NEAR(note.cents, 0.0, 1e-9);
}

// Each stage needs E = g (3D + 18) samples and answers from its own
// threshold up, so the window tells which stage answered.
TEST(PitchDetection, StagesAnswerByTheirRangeAndNeedTheirLength) {
    struct Case {
        double rate;
        double hz;
        int count;
        bool valid;
        int windowSamples;
    };
    // The first pairs give stage 1 exactly its length and then one sample less, which must fail.
    // 82.4 Hz is answered by the second stage and 40 Hz by the third. The last case has one sample
    // less than the 4872 that stage 2 needs.
    const Case cases[] = {
        {48000.0, 440.0, 2094, true, 2094},    {48000.0, 440.0, 2093, false, 0},
        {44100.0, 440.0, 1926, true, 1926},    {44100.0, 440.0, 1925, false, 0},
        {48000.0, 82.4, 21600, true, 4872},    {44100.0, 82.4, 19845, true, 4488},
        {48000.0, 40.0, 21600, true, 18624},   {44100.0, 40.0, 19845, true, 17139},
        {48000.0, 100.0, 4871, true, 2094},  // stage 2 cannot run: stage 1's candidate stands
    };
    for (const auto& c : cases) {
        const auto x = sine(c.hz, c.rate, c.count, 0.5);
        const auto r = detectPitch(x.data(), c.count, c.rate);
        EXPECT_EQ(r.valid, c.valid) << c.rate << " " << c.hz << " " << c.count;
        if (!c.valid) {
            // A level of -200 stands for no result and is not a measured loudness.
            EXPECT_EQ(r.level, -200.0);
            continue;
        }
        EXPECT_DOUBLE_EQ(r.window, c.windowSamples / c.rate) << c.rate << " " << c.hz;
        EXPECT_LT(std::abs(cents(r.frequency, c.hz)), 1.0) << c.rate << " " << c.hz;
    }
}

TEST(PitchDetection, GuitarStringsReadWithinOneCent) {
    const double strings[] = {82.41, 110.0, 146.83, 196.0, 246.94, 329.63};
    for (double rate : {44100.0, 48000.0}) {
        for (double hz : strings) {
            // 0.45 s of signal at either rate, enough for the longest stage. One cent at 82.41 Hz
            // is only about 0.048 Hz.
            const int count = static_cast<int>(std::ceil(0.45 * rate));
            const auto x = stringTone(hz, rate, count);
            const auto r = detectPitch(x.data(), count, rate);
            ASSERT_TRUE(r.valid) << rate << " " << hz;
            EXPECT_LT(std::abs(cents(r.frequency, hz)), 1.0) << rate << " " << hz << " read " << r.frequency;
        }
    }
}

TEST(PitchDetection, SignalsWithoutPitch) {
    const int count = 21600;
    const std::vector<float> silence(count, 0.0f);
    const auto quiet = detectPitch(silence.data(), count, 48000.0);
    EXPECT_FALSE(quiet.valid);
    // Silence reports -300, not the -200 given to a signal that is present but has no pitch.
    EXPECT_DOUBLE_EQ(quiet.level, -300.0);

    // The fixed seed gives the same noise on each run.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> uniform(-0.5f, 0.5f);
    std::vector<float> noise(count);
    for (auto& v : noise) v = uniform(rng);
    const auto noisy = detectPitch(noise.data(), count, 48000.0);
    EXPECT_FALSE(noisy.valid);
    EXPECT_DOUBLE_EQ(noisy.level, -200.0);

    EXPECT_FALSE(detectPitch(nullptr, count, 48000.0).valid);
    EXPECT_FALSE(detectPitch(noise.data(), 0, 48000.0).valid);
    EXPECT_FALSE(detectPitch(noise.data(), count, 0.0).valid);
}

TEST(PitchDetection, NoteNames) {
    struct Case {
        double hz;
        int note;
        const char* name;
        int octave;
        double cents;
        double tolerance;
    };
    // 452.8 and 453.0 Hz lie on either side of the midpoint between two notes: the first is 49.6
    // cents above A, the second is rounded up and lies 49.6 below A#. At 0.5 Hz the note is -48,
    // so name and octave must also come out right for negative numbers. Zero and negative
    // frequencies give an empty name.
    const Case cases[] = {
        {466.16, 70, "A#", 4, 0.0, 0.1}, {27.5, 21, "A", 0, 0.0, 1e-9},   {452.8, 69, "A", 4, 49.6, 0.05},
        {453.0, 70, "A#", 4, -49.6, 0.05}, {0.5, -48, "C", -5, 0.0, 50.0}, {0.0, 0, "", 0, 0.0, 0.0},
        {-3.0, 0, "", 0, 0.0, 0.0},
    };
    for (const auto& c : cases) {
        const auto n = noteFromFrequency(c.hz, 440.0);
        EXPECT_EQ(n.note, c.note) << c.hz;
        EXPECT_EQ(n.name, c.name) << c.hz;
        EXPECT_EQ(n.octave, c.octave) << c.hz;
        EXPECT_NEAR(n.cents, c.cents, c.tolerance) << c.hz;
    }
    EXPECT_EQ(noteFromFrequency(440.0, 0.0).name, "");
}

TEST(PitchDetection, DecimateKeepsDcAndEndsOnTheNewestWholeWindow) {
    std::vector<double> ones(100, 1.0);
    // A factor of 1 needs no filter, so all 30 requested samples come back.
    const auto same = OlvarenVesh::decimate(ones, 30, 1);
    EXPECT_EQ(same.size(), 30u);
    // The newest centre is 83 because the filter also needs 16 samples after it, up to index 99.
    // The next centre below 19 would be 15, which would reach back to index -1.
    const auto d = OlvarenVesh::decimate(ones, 100, 4);
    // Centres 83, 79, ... down to 19 (16 samples before it): 17 outputs.
    ASSERT_EQ(d.size(), 17u);
    for (double v : d) EXPECT_NEAR(v, 1.0, 1e-12);
    // One output takes 16 + 1 + 16 = 33 samples, so 32 give none.
    EXPECT_TRUE(OlvarenVesh::decimate(ones, 32, 4).empty());

    std::vector<double> ramp(100);
    for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<double>(i);
    const auto r = OlvarenVesh::decimate(ramp, 100, 4);
    // A symmetric unit-gain filter passes a ramp unchanged at its centre.
    EXPECT_NEAR(r.back(), 83.0, 1e-9);
    EXPECT_NEAR(r.front(), 19.0, 1e-9);
}

TEST(PitchDetection, FindPeriodRejectsBadBoundsAndShortInput) {
    std::vector<double> x(500);
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = std::sin(2.0 * std::numbers::pi * i / 20.0);
    // Three refusals: a shortest period of 1, an empty range, and a longest period of 400 that
    // with a window of 100 uses up all 500 samples.
    EXPECT_FALSE(OlvarenVesh::findPeriod(x, 1, 50, 100, 0.15).found);
    EXPECT_FALSE(OlvarenVesh::findPeriod(x, 50, 50, 100, 0.15).found);
    EXPECT_FALSE(OlvarenVesh::findPeriod(x, 2, 400, 100, 0.15).found);
    const auto p = OlvarenVesh::findPeriod(x, 2, 50, 100, 0.15);
    ASSERT_TRUE(p.found);
    EXPECT_NEAR(p.period, 20.0, 0.01);
    // Refinement starts from a rough guess of 20.3 and must settle on the true period. The two
    // calls after it lack the room they need and return -1, which is never a valid period.
    EXPECT_NEAR(OlvarenVesh::refinePeriod(x, x.size(), 20.3, 2, 100), 20.0, 0.01);
    EXPECT_EQ(OlvarenVesh::refinePeriod(x, x.size(), 20.0, 2, 7), -1.0);
    EXPECT_EQ(OlvarenVesh::refinePeriod(x, 50, 20.0, 2, 100), -1.0);
}

}  // namespace
