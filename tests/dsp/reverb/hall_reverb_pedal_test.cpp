/*
 * Tests the hall reverb pedal as a whole: mode selection, decay times, gains, delay lengths, mode
 * switching, sleep and reset. prepared() yields a pedal whose mode is already active, and a later
 * change of parameter 3 goes through a fade-out, a rebuild of the tank and a fade-in, which
 * several tests follow sample by sample. Expected gains are recomputed from the tank's own decay,
 * loop lengths and type gain, so they hold for the lengths actually chosen. playing() supplies a
 * repeatable input wherever a ringing tail is needed.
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
#include "dsp/reverb/hall_reverb_pedal.h"
#include "dsp/reverb/random_walk.h"
#include "tests/dsp/reverb/decay_measure.h"
#include "tests/support/alloc_counter.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// The natural logarithm of 10^6, the energy ratio of a 60 dB decay.
constexpr double kLnMillion = 13.815510557964274;

// Spreads modes 0 to 4 evenly over the parameter range 0 to 1, so mode 3 becomes 0.75.
float modeValue(int mode) { return static_cast<float>(mode) / 4.0f; }

// Parameters are set before prepare, while the pedal is not yet primed, so the mode is taken at
// once and no test starts inside a fade.
HallReverbPedal prepared(double fs, int mode, float decay = 0.5f, float tone = 0.3f, float mix = 0.35f) {
    HallReverbPedal p;
    p.setParam(0, mix);
    p.setParam(1, decay);
    p.setParam(2, tone);
    p.setParam(3, modeValue(mode));
    p.prepare(fs);
    return p;
}

// Mean loop length of the eight lines in samples, held at 1 or more because callers divide by it
// or by a value derived from it.
double meanLoop(const HallReverbPedal& p) {
    double sum = 0.0;
    for (double t : p.tank().lineTotal) sum += t;
    return std::max(sum / 8.0, 1.0);
}

// Steady playing: a chord of three tones with a slow swell.
double playing(long n, double fs) {
    // The signal depends on n alone, so two pedals can be given identical input, and a caller that
    // carries n on across a mode switch adds no jump of its own. The peak stays within 0.2 * 3 *
    // 1.0 = 0.6.
    const double t = n / fs;
    return 0.2 * (std::sin(2 * kPi * 196 * t) + std::sin(2 * kPi * 247 * t) + std::sin(2 * kPi * 294 * t)) *
           (0.6 + 0.4 * std::sin(2 * kPi * 0.7 * t));
}

TEST(HallReverbPedal, ModeParameterPicksTheNearestMode) {
    struct Case {
        float value;
        int mode;
    };
    // The value times 4 is rounded with halves going up: 0.625 gives 2.5 and mode 3, 0.8 gives 3.2
    // and also mode 3. Values out of range are clamped, and NaN selects mode 0.
    const Case cases[] = {{0.0f, 0}, {0.1f, 0}, {0.125f, 1}, {0.25f, 1}, {0.5f, 2}, {0.625f, 3},
                          {0.8f, 3}, {0.9f, 4}, {1.0f, 4},  {7.0f, 4},  {-1.0f, 0}, {std::nanf(""), 0}};
    for (const auto& c : cases) {
        HallReverbPedal p;
        p.setParam(3, c.value);
        EXPECT_EQ(p.selectedMode(), c.mode) << c.value;
        EXPECT_EQ(p.activeMode(), c.mode) << c.value;  // not primed: taken at once
        EXPECT_EQ(p.tank().type, HallReverbPedal::kModeType[c.mode]);
    }
}

TEST(HallReverbPedal, ImpulseResponseDecaysAtTheTableTime) {
    struct Case {
        const char* name;
        int mode;
        float decay;
        double seconds;
    };
    const Case cases[] = {
        {"Hall at 0.5", HallReverbPedal::kHall, 0.5f, 3.64},
        {"Room at 0", HallReverbPedal::kRoom, 0.0f, 0.35},
        {"Plate at 1", HallReverbPedal::kPlate, 1.0f, 5.0},
        {"Chamber at 0.5", HallReverbPedal::kChamber, 0.5f, 1.18},
    };
    constexpr double fs = 48000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HallReverbPedal p = prepared(fs, c.mode, c.decay, 0.3f, 1.0f);
        std::vector<double> response;
        // The T20 measurement needs the decay to reach -25 dB, which comes at about 25/60 of the
        // decay time. Twice that time leaves ample tail beyond it, so the cut-off end hardly bends
        // the energy curve.
        const long length = static_cast<long>(fs * std::max(1.0, 2.0 * c.seconds));
        for (long n = 0; n < length; ++n) response.push_back(p.processSample(n == 0 ? 1.0 : 0.0));
        // Measured around 1 kHz, within 7 %: the allpasses and the output
        // band limits shape the early decay a little.
        const double t20 = vesh::test::decayTimeT20(vesh::test::bandAround(response, 1000, fs), fs);
        EXPECT_NEAR(t20, c.seconds, 0.07 * c.seconds);
    }
}

TEST(HallReverbPedal, ShimmerAmountAndGain) {
    constexpr double fs = 48000;
    for (float decay : {0.0f, 0.5f, 1.0f}) {
        SCOPED_TRACE(decay);
        const HallReverbPedal p = prepared(fs, HallReverbPedal::kShimmer, decay);
        const double t = std::exp(p.tank().logDecay);
        EXPECT_GE(t, 2.41 - 1e-9);
        // Estimates the energy of the tail. One pass loses kLnMillion * meanLoop / (t * fs) in log
        // energy, and for small losses the passes add up to the inverse of that, scaled by the
        // squared type gain.
        const double e = t * fs * p.tank().typeGain * p.tank().typeGain * 1.0 / (kLnMillion * meanLoop(p));
        // The full amount 0.5 already at decay 0 (2.41 s).
        EXPECT_NEAR(p.shimmerGain() * std::sqrt(e) / (0.85 * std::sqrt(2.0)), 0.5, 1e-12);
    }
    // The other four modes must keep the shimmer path at exactly zero, also after audio has run,
    // so that no smoothing lets it creep in.
    for (int mode = 0; mode < 4; ++mode) {
        for (float decay : {0.0f, 1.0f}) {
            HallReverbPedal p = prepared(fs, mode, decay);
            for (int n = 0; n < 2000; ++n) p.processSample(std::sin(0.01 * n));
            EXPECT_EQ(p.shimmerGain(), 0.0) << mode;
        }
    }
}

TEST(HallReverbPedal, WetGainOfEveryMode) {
    const double gains[5] = {1.14, 1.13, 1.28, 1.25, 1.08};
    constexpr double fs = 48000;
    for (int mode = 0; mode < 5; ++mode) {
        const HallReverbPedal p = prepared(fs, mode, 0.5f, 0.3f, 1.0f);
        const double t = std::exp(p.tank().logDecay);
        // With r the energy kept per pass, the passes sum to r / (1 - r), which is 1 / d with d =
        // exp(loss) - 1. A loss of ln 2 per pass gives d = 1. expm1 keeps its precision when the
        // loss is small.
        const double d = std::expm1(meanLoop(p) * kLnMillion / (t * fs));
        const double typeGain = p.tank().typeGain;
        EXPECT_NEAR(p.wetTarget() * std::sqrt(typeGain * typeGain / d), gains[mode], 1e-9) << mode;
    }
}

TEST(HallReverbPedal, LineLengthsAreDistinctPrimesApartFromTheAllpasses) {
    for (double fs : {44100.0, 48000.0, 96000.0}) {
        const HallReverbPedal p = prepared(fs, HallReverbPedal::kHall);
        // The length tables are filled for every type whatever mode is active, so one pedal per
        // rate is enough to check them all.
        for (int type = 0; type < 4; ++type) {
            SCOPED_TRACE(testing::Message() << fs << " Hz, type " << type);
            const auto& lines = p.tank().typeLong[type];
            const auto& allpasses = p.tank().typeShort[type];
            EXPECT_EQ(std::set<std::int32_t>(std::begin(lines), std::end(lines)).size(), 8u);
            EXPECT_EQ(std::set<std::int32_t>(std::begin(allpasses), std::end(allpasses)).size(), 8u);
            const auto& ty = vesh::dsp::HallTank::kTypeTable[type];
            for (int i = 0; i < 8; ++i) {
                EXPECT_TRUE(vesh::dsp::isPrime(lines[i])) << lines[i];
                EXPECT_TRUE(std::find(std::begin(allpasses), std::end(allpasses), lines[i]) == std::end(allpasses));
                const double ms = 1000.0 * lines[i] / fs;
                // Choosing distinct primes can push a length off its target, hence the 7 % of
                // slack around the range of the type.
                EXPECT_GE(ms, ty.lineMs[0] * 0.93);
                EXPECT_LE(ms, ty.lineMs[1] * 1.07);
                EXPECT_GE(allpasses[i], 2);
            }
        }
    }
}

TEST(HallReverbPedal, RingsFitEveryTypeSoSwitchingAllocatesNothing) {
    constexpr double fs = 48000;
    HallReverbPedal p = prepared(fs, HallReverbPedal::kPlate, 0.5f, 0.3f, 1.0f);
    for (int n = 0; n < 4000; ++n) p.processSample(playing(n, fs));
    const long allocations = vesh::test::countAllocations([&] {
        // Plate to Shimmer first: the shifter starts from a rebuilt state.
        for (int target : {HallReverbPedal::kShimmer, HallReverbPedal::kRoom, HallReverbPedal::kChamber,
                           HallReverbPedal::kHall, HallReverbPedal::kPlate}) {
            p.setParam(3, modeValue(target));
            // A switch takes 480 samples out and 480 in, so 6000 samples finish it and leave the
            // new mode running before the next one.
            for (int n = 0; n < 6000; ++n) p.processSample(playing(n, fs));
            EXPECT_EQ(p.activeMode(), target);
        }
        for (int n = 0; n < 500; ++n) {
            // Cycles through mix, decay and tone and leaves the mode alone: at n = 100 parameter 2
            // is set to 2/6.
            if (n % 50 == 0) p.setParam(n / 50 % 3, static_cast<float>(n % 7) / 6.0f);
            p.processSample(playing(n, fs));
        }
    });
    EXPECT_EQ(allocations, 0);
}

TEST(HallReverbPedal, ModeChangeFadesOutRebuildsAndFadesIn) {
    constexpr double fs = 48000;
    HallReverbPedal p = prepared(fs, HallReverbPedal::kPlate, 0.8f, 0.3f, 1.0f);
    long n = 0;
    double steadyStep = 0.0, prev = 0.0;
    for (; n < 24000; ++n) {
        const double y = p.processSample(playing(n, fs));
        // Records the largest step between neighbouring samples once the reverb has built up. This
        // is the yardstick for clicks during the switch.
        if (n > 12000) steadyStep = std::max(steadyStep, std::fabs(y - prev));
        prev = y;
    }
    // The steady steps of the mode we switch to, on the same playing.
    HallReverbPedal room = prepared(fs, HallReverbPedal::kRoom, 0.8f, 0.3f, 1.0f);
    double roomPrev = 0.0;
    for (long m = 0; m < 24000; ++m) {
        const double y = room.processSample(playing(m, fs));
        if (m > 12000) steadyStep = std::max(steadyStep, std::fabs(y - roomPrev));
        roomPrev = y;
    }

    p.setParam(3, modeValue(HallReverbPedal::kRoom));
    EXPECT_EQ(p.fadeDir(), -1);
    double switchStep = 0.0;
    int fadeOut = 0;
    // The bound of 10000 turns a fade that never ends into a failed count instead of a hang.
    while (p.activeMode() == HallReverbPedal::kPlate && fadeOut < 10000) {
        const double y = p.processSample(playing(n++, fs));
        switchStep = std::max(switchStep, std::fabs(y - prev));
        prev = y;
        ++fadeOut;
        // On the 480th sample the mode has already changed and the gain belongs to the new fade,
        // so only the samples before it follow the falling ramp. After 120 samples the gain is
        // 0.75.
        if (p.activeMode() == HallReverbPedal::kPlate) {
            EXPECT_NEAR(p.fadeGain(), 1.0 - fadeOut / 480.0, 1e-9);
        }
    }
    EXPECT_EQ(fadeOut, 480);
    EXPECT_EQ(p.tank().type, 1);
    EXPECT_EQ(p.fadeDir(), +1);
    int fadeIn = 0;
    while (p.fadeDir() != 0 && fadeIn < 10000) {
        const double y = p.processSample(playing(n++, fs));
        switchStep = std::max(switchStep, std::fabs(y - prev));
        prev = y;
        ++fadeIn;
        if (p.fadeDir() != 0) {
            EXPECT_NEAR(p.fadeGain(), fadeIn / 480.0, 1e-9);
            // The input gain rises on the rebuild sample already.
            EXPECT_NEAR(p.inputGain(), std::min(1.0, (fadeIn + 1) / 480.0), 1e-9);
        }
    }
    EXPECT_EQ(fadeIn, 480);
    EXPECT_EQ(p.fadeGain(), 1.0);
    EXPECT_EQ(p.inputGain(), 1.0);
    // Goes on for another 100 ms so that a late click, after the fade-in has ended, is caught as
    // well.
    for (int m = 0; m < 4800; ++m) {
        const double y = p.processSample(playing(n++, fs));
        switchStep = std::max(switchStep, std::fabs(y - prev));
        prev = y;
    }
    // The switch may be no rougher than the steady sound of the two modes, which is why steadyStep
    // covers both.
    EXPECT_LE(switchStep, steadyStep);
}

TEST(HallReverbPedal, OldTailIsGoneAfterTheRebuild) {
    constexpr double fs = 48000;
    HallReverbPedal p = prepared(fs, HallReverbPedal::kPlate, 1.0f, 0.3f, 1.0f);
    for (long n = 0; n < 24000; ++n) p.processSample(playing(n, fs));
    p.setParam(3, modeValue(HallReverbPedal::kShimmer));
    double lastOut = 0.0;
    while (p.activeMode() != HallReverbPedal::kShimmer) lastOut = p.processSample(0.0);
    EXPECT_EQ(lastOut, 0.0);  // the last fade-out sample is at gain 0
    // The input has been zero since before the rebuild, so anything heard here could only be left
    // over from the old tank or the shifter.
    for (int n = 0; n < 24000; ++n) ASSERT_EQ(p.processSample(0.0), 0.0) << n;
}

TEST(HallReverbPedal, SelectionChangedBackDuringFadeOutFadesBackIn) {
    constexpr double fs = 48000;
    HallReverbPedal p = prepared(fs, HallReverbPedal::kPlate, 1.0f, 0.3f, 1.0f);
    for (long n = 0; n < 12000; ++n) p.processSample(playing(n, fs));
    p.setParam(3, modeValue(HallReverbPedal::kRoom));
    for (int n = 0; n < 200; ++n) p.processSample(0.0);
    const double lowest = p.fadeGain();
    // 200 of the 480 fade samples have passed, which leaves a gain of about 0.583.
    EXPECT_NEAR(lowest, 1.0 - 200 / 480.0, 1e-9);
    p.setParam(3, modeValue(HallReverbPedal::kPlate));
    EXPECT_EQ(p.fadeDir(), +1);
    int back = 0;
    double tail = 0.0;
    while (p.fadeDir() != 0 && back < 1000) {
        tail += std::fabs(p.processSample(0.0));
        ++back;
    }
    // The fade turns round at its current gain, so the way back takes the same 200 samples and not
    // a full 480.
    EXPECT_EQ(back, 200);
    EXPECT_EQ(p.activeMode(), HallReverbPedal::kPlate);
    EXPECT_EQ(p.fadeGain(), 1.0);
    EXPECT_EQ(p.inputGain(), 1.0);  // never rebuilt
    EXPECT_GT(tail, 0.0);           // the tail went on ringing
}

TEST(HallReverbPedal, WalksResetToTheFixedTable) {
    struct Row {
        std::uint32_t seed, state;
        double previous, target;
    };
    const Row rows[4] = {
        {0x51a3b7, 0x90768190, 0.38123857975006104, 0.12861645221710205},
        {0x51c2a6, 0xdda56075, -0.5574100017547607, 0.7316093444824219},
        {0x51e195, 0x08e34bd2, 0.3752645254135132, -0.9305635690689087},
        {0x520084, 0x4c5d328e, -0.43680715560913086, -0.40340590476989746},
    };
    const HallReverbPedal p = prepared(48000, HallReverbPedal::kHall);
    for (int k = 0; k < 4; ++k) {
        vesh::dsp::RandomWalk w;
        w.seed(rows[k].seed);
        // Each row is checked twice, against a walk seeded here and against the one inside the
        // prepared tank, so both the generator and the pedal's seeding are pinned down. The values
        // are compared exactly.
        for (const vesh::dsp::RandomWalk* walk : {&std::as_const(w), &p.tank().walks.walks[k]}) {
            EXPECT_EQ(walk->state, rows[k].state) << k;
            EXPECT_EQ(walk->previous, rows[k].previous) << k;
            EXPECT_EQ(walk->target, rows[k].target) << k;
            EXPECT_EQ(walk->phase, 0.0) << k;
        }
    }
}

TEST(HallReverbPedal, ShifterFrameSizeFollowsTheHostRate) {
    struct Case {
        double fs;
        int n, hop;
    };
    // The frame grows with the rate and so keeps its length of about 42.7 ms; the hop is a quarter
    // of it.
    for (const auto& c : {Case{48000, 2048, 512}, Case{96000, 4096, 1024}, Case{192000, 8192, 2048}}) {
        const HallReverbPedal p = prepared(c.fs, HallReverbPedal::kShimmer);
        EXPECT_EQ(p.shifter().frameSize(), c.n) << c.fs;
        EXPECT_EQ(p.shifter().hop(), c.hop) << c.fs;
    }
}

TEST(HallReverbPedal, SleepsAfterTheSilenceLimitButNotDuringAFade) {
    constexpr double fs = 48000;
    for (int mode : {HallReverbPedal::kRoom, HallReverbPedal::kShimmer}) {
        SCOPED_TRACE(mode);
        HallReverbPedal p = prepared(fs, mode);
        EXPECT_EQ(p.frame().silenceLimit, 477);  // ceil(0.0099375 * 48000)
        long n = 0;
        while (!p.frame().asleep && n < 100000) {
            p.processSample(0.0);
            ++n;
        }
        // The counter moves once per 32 samples, starting with the first. It reaches 477 after 476
        // * 32 = 15232 samples, on the next call, which the loop has counted too.
        EXPECT_EQ(n - 1, (477 - 1) * 32);
        for (int m = 0; m < 1000; ++m) ASSERT_EQ(p.processSample(0.0), 0.0);
        // A single small sample must wake the pedal within the same call.
        p.processSample(1e-3);
        EXPECT_FALSE(p.frame().asleep);
    }

    // After a note the pedal sleeps once the tail (shimmer included) is silent.
    HallReverbPedal p = prepared(fs, HallReverbPedal::kShimmer, 0.0f);
    for (long n = 0; n < 4800; ++n) p.processSample(playing(n, fs));
    long quiet = 0;
    // Gives up after 30 seconds, so a tail that never falls silent fails the test and does not
    // hang it.
    while (!p.frame().asleep && quiet < static_cast<long>(fs * 30)) {
        p.processSample(0.0);
        ++quiet;
    }
    EXPECT_TRUE(p.frame().asleep);
    EXPECT_GT(quiet, static_cast<long>(2.41 * fs));  // the tail rang first

    // A fade holds the count: silence during the fade-out leaves it as it was.
    HallReverbPedal q = prepared(fs, HallReverbPedal::kPlate);
    // Ten blocks of silence start the count but stay far below the limit, so the pedal is still
    // awake when the fade begins.
    for (int m = 0; m < 32 * 10; ++m) q.processSample(0.0);
    const int counted = q.frame().silenceCounter;
    EXPECT_GT(counted, 0);
    q.setParam(3, modeValue(HallReverbPedal::kRoom));
    for (;;) {
        q.processSample(0.0);
        // Leaves before the comparison, because the sample that rebuilds the tank also clears the
        // count.
        if (q.activeMode() != HallReverbPedal::kPlate) break;
        ASSERT_EQ(q.frame().silenceCounter, counted);
    }
    // The rebuild clears the count; the fade-in holds it at 0.
    while (q.fadeDir() != 0) {
        q.processSample(0.0);
        ASSERT_EQ(q.frame().silenceCounter, 0);
    }
    for (int m = 0; m < 64; ++m) q.processSample(0.0);
    EXPECT_GT(q.frame().silenceCounter, 0);
}

TEST(HallReverbPedal, NonFiniteInputResetsAndRunsRepeat) {
    constexpr double fs = 48000;
    HallReverbPedal a = prepared(fs, HallReverbPedal::kShimmer, 0.5f, 0.3f, 1.0f);
    HallReverbPedal b = prepared(fs, HallReverbPedal::kShimmer, 0.5f, 0.3f, 1.0f);
    // Exact equality shows that the random walks start alike in both pedals and that a run can be
    // repeated.
    for (long n = 0; n < 20000; ++n) {
        const double x = playing(n, fs);
        ASSERT_EQ(a.processSample(x), b.processSample(x)) << n;
    }
    EXPECT_EQ(a.processSample(std::numeric_limits<double>::quiet_NaN()), 0.0);
    // Silence from here on shows that the NaN wiped the long tail and the frames inside the
    // shifter; 20000 samples span many frames.
    for (int n = 0; n < 20000; ++n) ASSERT_EQ(a.processSample(0.0), 0.0) << n;
}

}  // namespace
