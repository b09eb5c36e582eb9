/*
 * Plays known signals through the cabinet stage and checks the output sample by sample. In the
 * hand-over tests a changed setting is noticed by run(), built after the settle time and left in a
 * pending slot; the audio call takes it, crossfades and puts the old build in a retired slot,
 * which the next run() empties. The tests call run() and move the clock themselves, so each of
 * these steps can be observed alone. With an impulse as the IR the stage is a plain gain, and on a
 * constant input the output traces the fade itself. The other tests cover filters, mix, stereo, IR
 * read-out, allocation and low sample rates.
 */
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "plugin/cab/stage/cab_stage.h"
#include "tests/plugin/cab/stage/cab_stage_fixture.h"
#include "tests/support/alloc_counter.h"

namespace {

using OlvarenVesh::DspCab;
using vesh::test::impulse;
using vesh::test::kImpulseGain;
using vesh::test::ManualStage;
using vesh::test::ones;
using vesh::test::play;
using vesh::test::StageOutput;
using vesh::test::whiteNoise;

// Stops at the first wrong sample. NaN fails as well, since no difference to NaN is within a
// tolerance, so samples that play() found unwritten are caught here.
void expectAll(const std::vector<float>& v, float value, double tol, const char* what) {
    for (size_t i = 0; i < v.size(); ++i) ASSERT_NEAR(v[i], value, tol) << what << " sample " << i;
}

// RBJ high-pass at f, Q = 1/sqrt(2), run in transposed direct form II.
std::vector<float> highPassReference(const std::vector<float>& x, double f, double rate) {
    // The usual alpha is sin(w) / (2Q); with Q = 1/sqrt(2), 2Q is sqrt(2). All coefficients are
    // divided by a0, so the loop below needs no division.
    const double w = 2 * std::numbers::pi * f / rate, alpha = std::sin(w) / std::sqrt(2.0), a0 = 1 + alpha;
    const double b0 = (1 + std::cos(w)) / 2 / a0, b1 = -(1 + std::cos(w)) / a0, b2 = b0;
    const double a1 = -2 * std::cos(w) / a0, a2 = (1 - alpha) / a0;
    // The reference starts from cleared state, so it matches the stage only right after a
    // prepare() or reset().
    double z1 = 0, z2 = 0;
    std::vector<float> y(x.size());
    for (size_t n = 0; n < x.size(); ++n) {
        const double out = b0 * x[n] + z1;
        // z1 needs the previous z2, so it must be updated first.
        z1 = b1 * x[n] - a1 * out + z2;
        z2 = b2 * x[n] - a2 * out;
        y[n] = static_cast<float>(out);
    }
    return y;
}

using CabHandOver = ManualStage;

TEST_F(CabHandOver, ANewBuildCrossfadesInOver30Milliseconds) {
    playImpulse();
    cab.prepare(48000, 60);
    expectAll(play(cab, ones(600), 60).left, kImpulseGain, 1e-6, "before");

    // Only the polarity flips, so old and new build are the same gain with opposite signs and the
    // crossfade passes through zero.
    cab.setMic1Level(1.0f, true);
    cab.run();
    EXPECT_FALSE(cab.pendingFull()) << "a change waits for the settings to settle";
    nowNs += 50 * kMs;
    cab.run();
    ASSERT_TRUE(cab.pendingFull());

    // 1440 samples are 30 ms at 48 kHz. A linear fade from g to -g gives g(1 - p) - gp = g(1 -
    // 2p): zero at k = 719, where p = 720 / 1440, and -g at the last sample.
    const StageOutput fade = play(cab, ones(1440), 60);
    for (size_t k = 0; k < 1440; ++k) {
        const float position = std::min(static_cast<float>(k + 1) / 1440.0f, 1.0f);
        ASSERT_NEAR(fade.left[k], kImpulseGain * (1 - 2 * position), 1e-4) << k;
        ASSERT_EQ(fade.right[k], fade.left[k]) << k;
    }
    // Compared exactly: at the end of the fade nothing of the old build may remain.
    EXPECT_EQ(fade.left.back(), -kImpulseGain);
    EXPECT_TRUE(cab.retiredFull()) << "the old build waits for the worker";
    cab.run();
    EXPECT_FALSE(cab.retiredFull());
    expectAll(play(cab, ones(120), 60).left, -kImpulseGain, 1e-6, "after");
}

TEST_F(CabHandOver, OneBuildWaitsAtATimeAndIsTakenOnlyBetweenFades) {
    playImpulse();
    cab.prepare(48000, 60);
    cab.setMic1Level(1.0f, true);
    settle();
    ASSERT_TRUE(cab.pendingFull());
    EXPECT_EQ(cab.publishedBuilds(), 1u);

    // A full pending slot: no second build.
    cab.setMic1Level(1.0f, false);
    // The time has passed, but the waiting build is not replaced. The change is not lost either:
    // it is published by the first settle() after the slot has been emptied.
    settle();
    EXPECT_EQ(cab.publishedBuilds(), 1u);

    play(cab, ones(60), 60);  // takes it: a crossfade runs
    EXPECT_FALSE(cab.pendingFull());
    settle();
    ASSERT_EQ(cab.publishedBuilds(), 2u);
    // The crossfade has now played 60 + 600 = 660 of its 1440 samples.
    play(cab, ones(600), 60);
    EXPECT_TRUE(cab.pendingFull()) << "not taken during the crossfade";
    // Reaches 1500 samples, one block past the end of the fade. That extra block could have taken
    // the pending build but for the full retired slot.
    play(cab, ones(840), 60);  // the fade ends: the old build is retired
    ASSERT_TRUE(cab.retiredFull());
    play(cab, ones(600), 60);
    EXPECT_TRUE(cab.pendingFull()) << "not taken while the retired slot is full";

    cab.run();  // frees the retired build; publishes nothing while pending is full
    EXPECT_FALSE(cab.retiredFull());
    EXPECT_EQ(cab.publishedBuilds(), 2u);
    play(cab, ones(60), 60);
    EXPECT_FALSE(cab.pendingFull());
    // Together with the block before, 1560 samples, enough for the second crossfade to finish.
    const StageOutput settled = play(cab, ones(1500), 60);
    EXPECT_NEAR(settled.left.back(), kImpulseGain, 1e-6);
}

TEST_F(CabHandOver, DisablingFadesToDryAndReEnablingWaitsForAFreshBuild) {
    playImpulse();
    cab.prepare(48000, 60);
    play(cab, ones(120), 60);

    cab.setEnabled(false);
    // The fade to dry takes 480 samples, 10 ms. With an input of 1 the output is 1 + p(g - 1):
    // halfway, at p = 0.5, about 0.822. The 60 samples after it must equal the input exactly.
    const StageOutput off = play(cab, ones(540), 60);
    for (size_t k = 0; k < 480; ++k) {
        const float position = std::max(1.0f - static_cast<float>(k + 1) / 480.0f, 0.0f);
        ASSERT_NEAR(off.left[k], 1.0f + position * (kImpulseGain - 1.0f), 1e-4) << k;
    }
    expectAll({off.left.begin() + 480, off.left.end()}, 1.0f, 0.0, "dry");

    // Enabling alone does not bring the old build back; the stage stays dry until run() has
    // published a new one.
    cab.setEnabled(true);
    const StageOutput waiting = play(cab, ones(600), 60);
    expectAll(waiting.left, 1.0f, 0.0, "dry until a fresh build");
    expectAll(waiting.right, 1.0f, 0.0, "dry until a fresh build");

    cab.run();  // no settle: the stage asked for a build at once
    ASSERT_TRUE(cab.pendingFull());
    // The new build fades in against the dry signal over 10 ms, not over the 30 ms used between
    // two builds.
    const StageOutput on = play(cab, ones(600), 60);
    for (size_t k = 0; k < 480; ++k) {
        const float position = std::min(static_cast<float>(k + 1) / 480.0f, 1.0f);
        ASSERT_NEAR(on.left[k], 1.0f + position * (kImpulseGain - 1.0f), 1e-4) << k;
    }
    expectAll({on.left.begin() + 480, on.left.end()}, kImpulseGain, 1e-6, "on");
}

TEST(CabFilters, CutOffsSwitchAtTheirLimits) {
    struct Case {
        float low, high;
        bool lowOn, highOn;
    };
    // The low cut turns on between 20.019 and 20.02 Hz, the high cut between 19980 and 19979 Hz,
    // and values beyond the ends count as off. NaN leaves the low cut off but turns the high cut
    // on.
    const Case cases[] = {
        {20.0f, 20000.0f, false, false}, {20.019f, 19980.0f, false, false}, {20.02f, 19979.0f, true, true},
        {10.0f, 30000.0f, false, false}, {NAN, NAN, false, true},           {500.0f, 2000.0f, true, true},
    };
    DspCab cab("", nullptr);
    for (const auto& c : cases) {
        cab.setFilters(c.low, c.high, 1.0f);
        EXPECT_EQ(cab.filters().lowActive, c.lowOn) << c.low;
        EXPECT_EQ(cab.filters().highActive, c.highOn) << c.high;
    }
}

TEST(CabFilters, DesignsClampTheirFrequencyAndCutByThreeDecibels) {
    DspCab::CabFilters filters;
    filters.sampleRate = 48000;
    auto coefficients = [&](double f, bool hp) {
        filters.designSection(f, hp);
        const auto& s = hp ? filters.highPass[1] : filters.lowPass[1];
        return std::vector<double>{s.b0, s.b1, s.b2, s.a1, s.a2};
    };
    // Frequencies are held between 10 Hz and 0.45 times the sample rate, so 3 Hz designs as 10 Hz
    // and 30 kHz as 21.6 kHz.
    EXPECT_EQ(coefficients(3.0, true), coefficients(10.0, true));
    EXPECT_EQ(coefficients(30000.0, false), coefficients(0.45 * 48000, false));
    for (bool hp : {true, false}) {
        for (double f : {10.0, 120.0, 5000.0, 21600.0}) {
            const auto c = coefficients(f, hp);
            // This z stands for one sample of delay, e^(-jw), so the quotient below is the
            // filter's response at f. Its magnitude there must be sqrt(0.5), about -3.01 dB, for
            // both filter types.
            const std::complex<double> z = std::polar(1.0, -2 * std::numbers::pi * f / 48000);
            const auto h = (c[0] + c[1] * z + c[2] * z * z) / (1.0 + c[3] * z + c[4] * z * z);
            EXPECT_NEAR(std::abs(h), std::sqrt(0.5), 1e-9) << f << (hp ? " high-pass" : " low-pass");
        }
    }
}

TEST_F(ManualStage, SwitchingAFilterFadesItOver10Milliseconds) {
    playImpulse();
    cab.prepare(48000, 48);
    cab.setFilters(200.0f, 20000.0f, 1.0f);
    // 240 samples are 5 ms, half the fade; the next 240 complete it, and the wet share must then
    // be exactly 1.
    play(cab, ones(240), 48);
    EXPECT_NEAR(cab.filters().lowWet, 0.5f, 1e-3);
    play(cab, ones(240), 48);
    EXPECT_EQ(cab.filters().lowWet, 1.0f);

    cab.setFilters(20.0f, 20000.0f, 1.0f);
    play(cab, ones(240), 48);
    EXPECT_NEAR(cab.filters().lowWet, 0.5f, 1e-3);
    play(cab, ones(240), 48);
    EXPECT_EQ(cab.filters().lowWet, 0.0f);
    // Once faded out, the filter's state is cleared, so switching it on again does not replay old
    // signal.
    EXPECT_EQ(cab.filters().highPass[0].z1, 0.0);
}

TEST_F(ManualStage, MixZeroIsTheUnfilteredDryInputAndMixOneTheFilteredWetPath) {
    playImpulse();
    const std::vector<float> x = whiteNoise(2000, 1);
    cab.setFilters(300.0f, 20000.0f, 0.0f);
    cab.prepare(48000, 64);
    const StageOutput dry = play(cab, x, 64);
    // Exact equality shows that at mix 0 neither the IR nor the 300 Hz cut touches the signal.
    EXPECT_EQ(dry.left, x);
    EXPECT_EQ(dry.right, x);

    cab.setFilters(300.0f, 20000.0f, 1.0f);
    // reset() puts the new mix into effect at once and clears the filters; a ramp from mix 0 would
    // not match the reference from sample 0.
    cab.reset();
    std::vector<float> wet(x.size());
    for (size_t i = 0; i < x.size(); ++i) wet[i] = kImpulseGain * x[i];
    const std::vector<float> expected = highPassReference(wet, 300.0, 48000);
    const StageOutput filtered = play(cab, x, 64);
    for (size_t i = 0; i < x.size(); ++i) ASSERT_NEAR(filtered.left[i], expected[i], 1e-5) << i;
}

TEST_F(ManualStage, AStereoUserIrGivesTwoSidesAndMonoProcessingTheirAverage) {
    const std::string stereo = folder.writeWav("stereo.wav", {vesh::test::decayingIr(300, 2), vesh::test::decayingIr(200, 3)});
    const std::vector<float> x = whiteNoise(1000, 4);

    playImpulse();
    cab.prepare(48000, 64);
    const StageOutput mono = play(cab, x, 64);
    EXPECT_EQ(mono.left, mono.right);

    cab.setUserIrPath(0, stereo);
    // Takes up the new path without a crossfade, so this output can be compared with that of a
    // freshly prepared stage below.
    cab.reset();
    const StageOutput two = play(cab, x, 64);
    EXPECT_NE(two.left, two.right);

    DspCab other(folder.irText(), nullptr);
    other.setUserIrPath(0, stereo);
    other.setCabCode(9);
    other.prepare(48000, 64);
    std::vector<float> io = x;
    // Mono processing works in place, hence a copy of x. 1000 samples make 15 blocks of 64 and a
    // last one of 40.
    for (size_t at = 0; at < io.size(); at += 64) other.processMono(io.data() + at, static_cast<int>(std::min<size_t>(64, io.size() - at)));
    for (size_t i = 0; i < x.size(); ++i) ASSERT_NEAR(io[i], 0.5f * (two.left[i] + two.right[i]), 1e-6) << i;
}

TEST_F(ManualStage, IrSamplesCopyTheBuildsIrWithItsPolarity) {
    const std::string stereo = folder.writeWav("stereo.wav", {impulse(), {0.0, 0.5}});
    cab.setUserIrPath(0, stereo);
    cab.setCabCode(9);
    cab.setMic1Level(1.0f, true);
    // Needs no prepare() or worker pass. The inversion shows in the returned samples, although a
    // single mic's build keeps it as a separate gain, and both sides have 64 samples although the
    // right list holds two.
    const auto left = cab.irSamples(0), right = cab.irSamples(1);
    ASSERT_EQ(left.size(), 64u);
    ASSERT_EQ(right.size(), 64u);
    EXPECT_LT(left[0], 0.0);
    EXPECT_EQ(left[1], 0.0);
    EXPECT_EQ(right[0], 0.0);
    EXPECT_LT(right[1], 0.0);

    playImpulse(false);
    const auto monoLeft = cab.irSamples(0);
    EXPECT_NEAR(monoLeft[0], kImpulseGain, 1e-6);
    // A mono IR is returned for either side, and without an IR both sides are empty.
    EXPECT_EQ(cab.irSamples(1), monoLeft);

    cab.setCabCode(12);
    EXPECT_TRUE(cab.irSamples(0).empty());
    EXPECT_TRUE(cab.irSamples(1).empty());
}

// Without an IR the input itself serves as the wet signal. At mix 0.5 the output is then the
// average of the plain and the high-passed input.
TEST_F(ManualStage, ABuildWithoutIrPlaysDryThroughFiltersAndMix) {
    cab.setCabCode(12);
    const std::vector<float> x = whiteNoise(1000, 5);
    cab.prepare(48000, 64);
    EXPECT_EQ(play(cab, x, 64).left, x);

    cab.setFilters(300.0f, 20000.0f, 0.5f);
    cab.reset();
    const std::vector<float> high = highPassReference(x, 300.0, 48000);
    const StageOutput out = play(cab, x, 64);
    for (size_t i = 0; i < x.size(); ++i) ASSERT_NEAR(out.left[i], 0.5f * (x[i] + high[i]), 1e-5) << i;
}

TEST_F(ManualStage, ProcessingAllocatesNothingAndWritesEverySample) {
    const std::string stereo = folder.writeWav("stereo.wav", {vesh::test::decayingIr(300, 6), vesh::test::decayingIr(200, 7)});
    cab.setUserIrPath(1, stereo);
    playImpulse();
    cab.setFilters(100.0f, 8000.0f, 0.7f);
    cab.prepare(48000, 128);
    const std::vector<float> x = whiteNoise(4800, 8);

    // Each step: a change the worker builds, then a stretch of audio that
    // takes it, crossfades, turns stereo, fades out and in.
    auto change = [&](int step) {
        // The second mic's stereo IR turns the mix stereo in step 0, and step 3 makes it mono
        // again. Eight steps run the cycle twice, so each change is also made from a state that
        // earlier steps left behind.
        switch (step % 4) {
            case 0: cab.setMic2(true, 9, nullptr, 0.5f, false); break;
            case 1: cab.setFilters(20.0f, 20000.0f, 1.0f); cab.setEnabled(false); break;
            case 2: cab.setEnabled(true); break;
            case 3: cab.setMic2(false, 9, nullptr, 0.5f, false); cab.setFilters(150.0f, 5000.0f, 0.3f); break;
        }
    };
    for (int step = 0; step < 8; ++step) {
        change(step);
        // The build happens here, outside the counted stretch: building may allocate, processing
        // may not.
        settle();
        std::vector<float> left(x.size(), NAN), right(x.size(), NAN);
        EXPECT_EQ(vesh::test::countAllocations([&] {
                      // 4800 samples in blocks of 100, under the prepared 128, last 100 ms, longer
                      // than the 30 ms crossfade.
                      for (size_t at = 0; at < x.size(); at += 100)
                          cab.processStereo(x.data() + at, left.data() + at, right.data() + at, 100);
                  }),
                  0)
            << step;
        for (size_t i = 0; i < x.size(); ++i) {
            ASSERT_TRUE(std::isfinite(left[i]) && std::isfinite(right[i])) << step << " sample " << i;
        }
    }
}

TEST(CabStage, PlaysFiniteAtLowHostRatesWithZeroLatency) {
    for (double rate : {8000.0, 11025.0}) {
        auto stage = OlvarenVesh::makeCabStage("");
        EXPECT_EQ(stage->latencySamples(), 0);
        stage->setCabCode(5);
        stage->setMic2(true, 5, nullptr, 0.5f, true);
        stage->setRoom(true, 0, 0.5f, 0.3f, 8.0f, false);
        // The cut-offs come to 20 * 5 = 100 Hz and about 15.9 kHz. The second lies above half of
        // either sample rate, so its design relies on the clamp: 3600 Hz at a rate of 8000.
        stage->setFilters(20.0f * std::pow(25.0f, 0.5f), 2000.0f * std::pow(10.0f, 0.9f), 1.0f);
        stage->prepare(rate, 64);
        const std::vector<float> x = whiteNoise(static_cast<size_t>(rate), 9);
        std::vector<float> left(x.size(), NAN), right(x.size(), NAN);
        for (size_t at = 0; at < x.size(); at += 64)
            stage->processStereo(x.data() + at, left.data() + at, right.data() + at,
                                 static_cast<int>(std::min<size_t>(64, x.size() - at)));
        // Silence would be finite too; the energy check rules it out.
        double energy = 0;
        for (size_t i = 0; i < x.size(); ++i) {
            ASSERT_TRUE(std::isfinite(left[i]) && std::isfinite(right[i])) << rate << " sample " << i;
            energy += left[i] * left[i];
        }
        EXPECT_GT(energy, 1.0) << rate;
    }
}

TEST(CabStage, UserIrPathZeroIsSlotZeroAndProcessingBeforePrepareCopiesTheInput) {
    DspCab cab("", nullptr);
    OlvarenVesh::ICabStage& stage = cab;
    const std::vector<float> x = whiteNoise(100, 10);
    std::vector<float> left(100, NAN), right(100, NAN);
    stage.processStereo(x.data(), left.data(), right.data(), 100);
    EXPECT_EQ(left, x);
    EXPECT_EQ(right, x);
    stage.setUserIrPath0("");
    stage.enableInputHistory(true);
    cab.setCabCode(9);
    // The one path set through the interface has raised the serial of the slot mic 1 plays, so it
    // went to slot 0.
    EXPECT_EQ(cab.configSnapshot().mic1.userIrSerial, 1u);
}

}  // namespace

// Offline the audio thread asks for the build itself: no settle time, and
// the next block takes it up (crossfading in) as it would the worker's.
TEST_F(ManualStage, CompletingPendingWorkBuildsAtOnceAndOnlyWhenTheSettingsChanged) {
    playImpulse();
    cab.prepare(48000, 48);
    play(cab, ones(48), 48);
    const uint64_t before = cab.publishedBuilds();
    cab.completePendingWork();
    EXPECT_EQ(cab.publishedBuilds(), before) << "nothing changed, nothing to build";

    cab.setMic1Level(1.0f, true);
    cab.run();
    EXPECT_FALSE(cab.pendingFull()) << "the worker waits for the settings to settle";
    // The clock has not moved since the change, so this build can only come from skipping the
    // settle time.
    cab.completePendingWork();
    EXPECT_TRUE(cab.pendingFull());
    EXPECT_EQ(cab.publishedBuilds(), before + 1);
    cab.completePendingWork();
    EXPECT_EQ(cab.publishedBuilds(), before + 1) << "one build per change";

    // 30 ms of crossfade from the old polarity to the new one.
    const StageOutput out = play(cab, ones(48 * 40), 48);
    EXPECT_FALSE(cab.pendingFull());
    EXPECT_NEAR(out.left.front(), kImpulseGain, 0.01f);
    EXPECT_NEAR(out.left.back(), -kImpulseGain, 1e-6f);
}
