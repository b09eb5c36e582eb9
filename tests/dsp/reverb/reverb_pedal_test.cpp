/*
 * Drives the whole pedal sample by sample and checks its sizes, parameter mapping, decay time,
 * sleeping, resets and bypass. Most tests get a pedal from prepared(), which sets the parameters
 * before prepare(), and excite it with burst(). They then feed zeros and watch the tail, the frame
 * counters or the tank's coefficients. Exact comparisons with 0 are used where the tail must be
 * gone and not merely quiet.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "dsp/reverb/delay_lengths.h"
#include "dsp/reverb/random_walk.h"
#include "dsp/reverb/reverb_pedal.h"
#include "tests/dsp/reverb/decay_measure.h"
#include "tests/support/alloc_counter.h"

namespace {

// A short plucked burst: decaying noise from a fixed generator.
double burst(int n) {
    // Callers may run past the end of the burst: from sample 2000 on it is exact silence.
    if (n >= 2000) return 0.0;
    // The noise is hashed from the sample index and keeps no state, so the same n gives the same
    // value in any order and for any number of pedals.
    std::uint32_t s = 0x1234567u + static_cast<std::uint32_t>(n) * 2654435761u;
    s ^= s >> 15;
    s *= 0x2c1b3c6du;
    s ^= s >> 12;
    // The low 16 bits map to -1 up to just below 1, then are halved and given a decay that falls
    // by a factor of e every 400 samples.
    return (static_cast<double>(s & 0xffff) / 32768.0 - 1.0) * 0.5 * std::exp(-n / 400.0);
}

ReverbPedal prepared(double fs, float decay = 0.5f, float tone = 0.3f, float mix = 0.35f) {
    ReverbPedal p;
    // Index 0 is mix, 1 is decay and 2 is tone. Setting them before prepare() lets the pedal start
    // at its targets, which ParameterMapping relies on.
    p.setParam(0, mix);
    p.setParam(1, decay);
    p.setParam(2, tone);
    p.prepare(fs);
    return p;
}

TEST(ReverbPedal, RateFiguresOfTheNetwork) {
    struct Case {
        double fs;
        int factor;
        double tankRate;
        int k, m, predelay, silenceLimit;
    };
    // The tank runs at the host rate divided by factor: 96000 / 2 = 48000, while 32000 is not
    // divided.
    const Case cases[] = {
        {48000, 2, 24000, 3, 4, 834, 327},
        {44100, 2, 22050, 3, 4, 764, 301},
        {32000, 1, 32000, 4, 8, 576, 218},
        {96000, 2, 48000, 6, 8, 1698, 654},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fs);
        const ReverbPedal p = prepared(c.fs);
        const auto& t = p.tank();
        EXPECT_EQ(t.factor, c.factor);
        EXPECT_EQ(t.tankRate, c.tankRate);
        EXPECT_EQ(t.stageDelay, c.k);
        EXPECT_EQ(t.stageRing, c.m);
        EXPECT_EQ(p.frame().predelayLen, c.predelay);
        EXPECT_EQ(p.frame().silenceLimit, c.silenceLimit);
        // The product is 20 * 4 * 8 = 640 entries at 48 kHz and twice that at 32 kHz, where the
        // stage ring is 8.
        EXPECT_EQ(t.dispersion.size(), static_cast<std::size_t>(20 * c.m * 8));

        const std::set<std::int32_t> unique(std::begin(t.lineLen), std::end(t.lineLen));
        // A set drops duplicates, so a size of 8 proves that no two lines share a length.
        EXPECT_EQ(unique.size(), 8u);
        for (int i = 0; i < 8; ++i) {
            EXPECT_TRUE(vesh::dsp::isPrime(t.lineLen[i])) << t.lineLen[i];
            const double ms = 1000.0 * t.lineLen[i] / c.tankRate;
            // A 6 percent margin around 28 to 58 ms leaves room for moving to a prime. At a tank
            // rate of 24000 Hz that allows lengths from 632 to 1475 samples.
            EXPECT_GE(ms, 28.0 * 0.94);
            EXPECT_LE(ms, 58.0 * 1.06);
            // The dispersion adds its own delay to the loop: 20 * 3 = 60 samples at 48 kHz and 80
            // at 32 kHz.
            EXPECT_EQ(t.lineTotal[i], t.lineLen[i] + 20 * c.k);
        }
        const std::int32_t longest = *std::max_element(std::begin(t.lineLen), std::end(t.lineLen));
        EXPECT_EQ(t.lines[0].size(), vesh::dsp::ringSizeFor(longest, 9));
    }
}

TEST(ReverbPedal, OutputWeightsAndSigns) {
    const ReverbPedal p = prepared(48000);
    // The two magnitudes are (sqrt(3) + 1) / 2 and (sqrt(3) - 1) / 2, and the squares of all eight
    // weights sum to 8. The table has seven decimals, hence the tolerance of 1e-7.
    const double weights[8] = {1.3660254, -1.3660254, -0.3660254, 0.3660254, 0.3660254, -0.3660254, -1.3660254, 1.3660254};
    for (int i = 0; i < 8; ++i) {
        EXPECT_NEAR(p.tank().outWeight[i], weights[i], 1e-7);
        EXPECT_EQ(p.tank().inSign[i], i % 2 ? -1.0 : 1.0);
    }
}

TEST(ReverbPedal, WalksResetToTheFixedTable) {
    struct Row {
        std::uint32_t seed, state;
        double previous, target;
    };
    const Row rows[4] = {
        {0x5a17, 0x8d46610b, -0.2259129285812378, 0.10371029376983643},
        {0x7906, 0xd1084e08, 0.8376288414001465, 0.633065938949585},
        {0x97f5, 0x68d262ea, -0.39666950702667236, -0.18107962608337402},
        {0xb6e4, 0x2490c7cb, 0.6043562889099121, -0.7143317461013794},
    };
    ReverbPedal p = prepared(48000);
    for (int n = 0; n < 100000; ++n) p.processSample(burst(n));  // walks move on
    p.reverbReset();
    for (int k = 0; k < 4; ++k) {
        // A freshly seeded walk is checked against the same row as the pedal's, so a failure tells
        // wrong seeding from an incomplete reset.
        vesh::dsp::RandomWalk w;
        w.seed(rows[k].seed);
        const auto& r = p.tank().walks.rot[k];
        EXPECT_EQ(r.c, 1.0);
        EXPECT_EQ(r.s, 0.0);
        EXPECT_EQ(r.lastAngle, 0.0);
        // as_const gives both pointers the same const type, which the braced list needs to deduce
        // its element type.
        for (const vesh::dsp::RandomWalk* walk : {&std::as_const(w), &p.tank().walks.walks[k]}) {
            EXPECT_EQ(walk->state, rows[k].state) << k;
            EXPECT_EQ(walk->previous, rows[k].previous) << k;
            EXPECT_EQ(walk->target, rows[k].target) << k;
            EXPECT_EQ(walk->phase, 0.0) << k;
        }
    }
    EXPECT_TRUE(p.tank().walks.firstPeriod);
}

TEST(ReverbPedal, ParameterMapping) {
    struct DecayCase {
        float decay;
        double seconds;
    };
    // The middle setting is a point of its own: 0.85 s is neither the mean of the ends, 1.375 s,
    // nor their geometric mean, about 0.917 s.
    for (const auto& c : {DecayCase{0.0f, 0.35}, DecayCase{0.5f, 0.85}, DecayCase{1.0f, 2.4}}) {
        const ReverbPedal p = prepared(48000, c.decay);
        // The target is kept as the logarithm of the seconds, so exp() brings it back.
        EXPECT_NEAR(std::exp(p.tank().logDecayTarget), c.seconds, 1e-12) << c.decay;
        EXPECT_EQ(p.tank().logDecay, p.tank().logDecayTarget);  // not primed: set at once
    }
    struct ToneCase {
        float tone;
        double shelfDb, damping;
    };
    // Tone is neutral at 0.3, not at 0.5: the 0.3 below it spans 3 dB of cut and the 0.7 above it
    // spans 6 dB of boost.
    for (const auto& c : {ToneCase{0.0f, -3.0, 0.45}, ToneCase{0.3f, 0.0, 0.6}, ToneCase{1.0f, 6.0, 1.0}}) {
        const ReverbPedal p = prepared(48000, 0.5f, c.tone);
        EXPECT_NEAR(p.toneGainTargetDb(), c.shelfDb, 1e-6) << c.tone;
        EXPECT_NEAR(std::exp(p.tank().logDampTarget), c.damping, 1e-6) << c.tone;
        EXPECT_EQ(p.toneGainDb(), p.toneGainTargetDb());
    }
}

TEST(ReverbPedal, ImpulseResponseDecaysAtTheMappedTime) {
    struct Case {
        double fs;
        float decay;
        double seconds;
    };
    const Case cases[] = {{48000, 0.0f, 0.35}, {48000, 0.5f, 0.85}, {48000, 1.0f, 2.4}, {32000, 0.5f, 0.85}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fs << " Hz, decay " << c.decay);
        ReverbPedal p = prepared(c.fs, c.decay, 0.3f, 1.0f);
        std::vector<double> response;
        // Records twice the expected decay time but at least 2 s, so the 2.4 s case runs for 4.8 s
        // or 230400 samples.
        for (long n = 0; n < static_cast<long>(c.fs * 2.0 * std::max(1.0, c.seconds)); ++n) {
            response.push_back(p.processSample(n == 0 ? 1.0 : 0.0));
        }
        // Around 1 kHz, where the loss rule uses the dispersion's group delay.
        const double t20 = vesh::test::decayTimeT20(vesh::test::bandAround(response, 1000, c.fs), c.fs);
        EXPECT_NEAR(t20, c.seconds, 0.07 * c.seconds);
    }
}

TEST(ReverbPedal, SleepsAfterTheSilenceLimitAndWakesOnInput) {
    for (double fs : {48000.0, 32000.0}) {
        SCOPED_TRACE(fs);
        // The shortest decay lets the tail fade well within the ten seconds allowed below.
        ReverbPedal p = prepared(fs, 0.0f);
        const int limit = p.frame().silenceLimit;
        long counterStart = -1;
        long sleptAt = -1;
        for (long n = 0; n < static_cast<long>(fs * 10) && sleptAt < 0; ++n) {
            const int before = p.frame().silenceCounter;
            p.processSample(burst(static_cast<int>(n)));
            // Sound above the silence threshold can send the counter back to zero, so a later
            // start overwrites an earlier one and the last start counts.
            if (before == 0 && p.frame().silenceCounter == 1) counterStart = n;
            if (p.frame().asleep) sleptAt = n;
        }
        ASSERT_GE(sleptAt, 0) << "never slept";
        // The counter moves once per 32 host samples and is already 1 at counterStart. With a
        // limit of 327 that leaves 326 * 32 = 10432 samples.
        EXPECT_EQ(sleptAt - counterStart, static_cast<long>(limit - 1) * 32);

        // Asleep: exactly 0 and nothing runs.
        for (int n = 0; n < 5000; ++n) ASSERT_EQ(p.processSample(0.0), 0.0);
        EXPECT_TRUE(p.frame().asleep);

        // One non-zero sample wakes it and the tail comes back.
        p.processSample(0.25);
        EXPECT_FALSE(p.frame().asleep);
        double energy = 0.0;
        for (int n = 0; n < static_cast<int>(fs * 0.2); ++n) energy += std::pow(p.processSample(0.0), 2);
        EXPECT_GT(energy, 1e-6);
    }
}

TEST(ReverbPedal, SilentFromTheStartSleepsAtTheLimit) {
    ReverbPedal p = prepared(48000);
    const long expected = static_cast<long>(p.frame().silenceLimit - 1) * 32;
    long n = 0;
    // The bound of 100000 keeps a pedal that never sleeps from hanging the test.
    while (!p.frame().asleep && n < 100000) {
        p.processSample(0.0);
        ++n;
    }
    // n is raised after the call that falls asleep, so that sample has index n - 1; counting began
    // at sample 0.
    EXPECT_EQ(n - 1, expected);
}

// Every coefficient that follows decay and damping, read after each host sample.
std::vector<double> coefficients(const ReverbPedal& p) {
    const auto& t = p.tank();
    // The order of the values is fixed, so index k means the same coefficient in every entry of
    // the trace.
    std::vector<double> c;
    for (const auto* bank : {&t.lowBank, &t.highBank}) {
        for (int i = 0; i < 8; ++i) {
            const auto l = bank->lane(i);
            c.insert(c.end(), {l.b0, l.b1, l.b2, l.a1, l.a2});
        }
    }
    for (const auto* f : {&t.compLow, &t.compHigh}) c.insert(c.end(), {f->f.b0, f->f.b1, f->f.b2, f->f.a1, f->f.a2});
    for (const auto& d : t.diffusers) c.push_back(d.gain);
    return c;
}

TEST(ReverbPedal, DecayChangeWhileRingingNeverJumps) {
    for (double fs : {48000.0, 32000.0}) {
        SCOPED_TRACE(fs);
        ReverbPedal p = prepared(fs, 0.2f, 0.5f);
        for (int n = 0; n < 3000; ++n) p.processSample(burst(n));
        // One ramp of 32 tank samples measured in host samples: 64 at 48 kHz, where the tank runs
        // at half rate, and 32 at 32 kHz.
        const int window = 32 * p.tank().factor;
        std::vector<std::vector<double>> trace;
        for (int n = 0; n < 6000; ++n) {
            if (n == 100) p.setParam(1, 1.0f);
            if (n == 2500) p.setParam(2, 0.0f);
            if (n == 4000) p.setParam(1, 0.0f);
            p.processSample(0.0);
            trace.push_back(coefficients(p));
        }
        const std::size_t count = trace[0].size();
        int moving = 0;
        for (std::size_t k = 0; k < count; ++k) {
            double largestWindow = 0.0;
            double largestStep = 0.0;
            for (std::size_t n = 1; n < trace.size(); ++n) {
                largestStep = std::max(largestStep, std::fabs(trace[n][k] - trace[n - 1][k]));
                if (n + window < trace.size()) {
                    largestWindow = std::max(largestWindow, std::fabs(trace[n + window][k] - trace[n][k]));
                }
            }
            if (largestStep > 0.0) ++moving;
            // A linear ramp moves 1/32 of its way per tank sample. A total change of 0.32 may step
            // by 0.01, while a jump would step by the full 0.32 and fail.
            EXPECT_LE(largestStep, largestWindow / 32.0 * (1.0 + 1e-6) + 1e-15) << "coefficient " << k;
        }
        // Frozen coefficients would pass the step check trivially, so more than half of them must
        // have moved.
        EXPECT_GT(moving, static_cast<int>(count) / 2);
    }
}

TEST(ReverbPedal, RunsAreRepeatable) {
    ReverbPedal a = prepared(48000, 0.7f, 0.6f);
    ReverbPedal b = prepared(48000, 0.7f, 0.6f);
    for (int n = 0; n < 48000; ++n) {
        const double x = burst(n);
        ASSERT_EQ(a.processSample(x), b.processSample(x)) << n;
    }
}

TEST(ReverbPedal, NonFiniteInputResetsTheTail) {
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        ReverbPedal p = prepared(48000, 1.0f, 0.3f, 1.0f);
        for (int n = 0; n < 6000; ++n) p.processSample(burst(n));
        double ringing = 0.0;
        for (int n = 0; n < 100; ++n) ringing += std::fabs(p.processSample(0.0));
        // Proves there is a tail to lose before the bad sample arrives.
        EXPECT_GT(ringing, 0.0);
        EXPECT_EQ(p.processSample(bad), 0.0);
        // Tail gone: silence in, exact silence out.
        for (int n = 0; n < 20000; ++n) ASSERT_EQ(p.processSample(0.0), 0.0) << n;
    }
}

TEST(ReverbPedal, ProcessingAndParameterChangesAllocateNothing) {
    ReverbPedal p = prepared(48000);
    const long n = vesh::test::countAllocations([&] {
        for (int i = 0; i < 20000; ++i) {
            if (i % 1000 == 0) {
                // Since 1000 leaves a remainder of 1 when divided by 3, successive changes go
                // round all three parameters, with values from 0 to 1 in steps of a sixth.
                p.setParam(i % 3, static_cast<float>((i / 1000) % 7) / 6.0f);
            }
            p.processSample(burst(i));
        }
        p.setBypass(true);
        for (int i = 0; i < 2000; ++i) p.processSample(0.0);
    });
    EXPECT_EQ(n, 0);
}

TEST(ReverbPedal, ComesBackFromABypassWithoutItsOldTail) {
    ReverbPedal p = prepared(48000, 1.0f);
    for (int n = 0; n < 3000; ++n) p.processSample(burst(n));
    p.setBypass(true);
    // These samples give the switch to bypass time to finish before exact zeros are demanded.
    for (int n = 0; n < 1000; ++n) p.processSample(0.0);
    for (int n = 0; n < 1000; ++n) ASSERT_EQ(p.processSample(0.0), 0.0);  // dry only
    p.setBypass(false);
    // At full decay the tail lasts 2.4 s and only about 42 ms have passed, so silence here means
    // it was dropped and did not fade out.
    for (int n = 0; n < 1000; ++n) ASSERT_EQ(p.processSample(0.0), 0.0);
}

}  // namespace
