/*
 * Tests the slot that hosts one effect: choosing its kind, fading it in and out, mixing wet with
 * dry and delaying the dry path by the effect's latency. Many tests prepare the slot with fakes
 * from a FakeFxMaker, through which they set gain and latency and see what the slot asked of the
 * effect; others run the real effects. The fade moves only as process is called, so tests advance
 * time by feeding blocks. Settings made before prepare hold from the first sample, while a later
 * mix, kind or on/off change glides or fades.
 */
#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "plugin/fx/fx_effect.h"
#include "plugin/processor/effect_slot.h"
#include "tests/plugin/processor/fake_fx_effect.h"
#include "tests/support/alloc_counter.h"

namespace {

using OlvarenVesh::EffectSlot;
using vesh::test::FakeFxMaker;

// These three also differ in how they mix: the delay with equal power, the phaser and the
// compressor linearly. A mix test has to pick its kind accordingly.
constexpr int kDelay = 5;
constexpr int kPhaser = 4;
constexpr int kCompressor = 1;

std::vector<float> ramp(int n) {
    std::vector<float> x(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) x[static_cast<std::size_t>(i)] = 0.01f * static_cast<float>(i + 1);
    return x;
}


void prepareWithFakes(EffectSlot& slot, std::shared_ptr<FakeFxMaker> maker, double rate, int block) {
    slot.prepare(rate, block, [maker](int kind) { return (*maker)(kind); });
}

// Samples of one-sample blocks until the fade stops moving.
int samplesUntilFadeIs(EffectSlot& slot, float target) {
    float x = 0.0f;
    int n = 0;
    // One sample per call gives an exact count. The target is compared exactly, so the fade must
    // land on it and not merely come close; if it does not, the limit ends the loop with 100000, a
    // count no caller expects. Already at the target, the result is 0.
    while (slot.fade() != target && n < 100000) {
        slot.process(&x, nullptr, 1);
        ++n;
    }
    return n;
}

TEST(EffectSlot, EmptyAndUnknownKindsPassTheInputWithoutLatency) {
    // The real effects used in this file have kinds 1 to 7, so 0 and 8 lie just outside on either
    // side.
    for (int kind : {0, 8, 31}) {
        EffectSlot slot;
        slot.requestKind(kind);
        slot.setOn(true);
        slot.prepare(48000.0, 64);
        auto left = ramp(64);
        auto right = ramp(64);
        const auto expected = left;
        slot.process(left.data(), right.data(), 64);
        EXPECT_EQ(left, expected) << kind;
        EXPECT_EQ(right, expected) << kind;
        EXPECT_EQ(slot.latency(), 0) << kind;
        EXPECT_EQ(slot.activeEffect(), nullptr) << kind;
    }
}

TEST(EffectSlot, FadeTakesTenMilliseconds) {
    struct Case {
        double rate;
        int samples;
    };
    for (const Case& c : {Case{44100.0, 441}, Case{8000.0, 80}, Case{48000.0, 480}}) {
        auto maker = std::make_shared<FakeFxMaker>();
        EffectSlot slot;
        slot.requestKind(kDelay);
        prepareWithFakes(slot, maker, c.rate, 64);
        EXPECT_EQ(slot.fade(), 0.0f);
        // Switched on only after prepare, so the fade starts from 0; a slot that is on before
        // prepare begins at 1. 10 ms at 44100 Hz are 441 samples.
        slot.setOn(true);
        EXPECT_EQ(samplesUntilFadeIs(slot, 1.0f), c.samples) << c.rate;
        slot.setOn(false);
        EXPECT_EQ(samplesUntilFadeIs(slot, 0.0f), c.samples) << c.rate;
    }
}

TEST(EffectSlot, KindSwitchFadesOutResetsOldEffectAndFadesIn) {
    auto maker = std::make_shared<FakeFxMaker>();
    EffectSlot slot;
    slot.requestKind(kDelay);
    slot.setOn(true);
    prepareWithFakes(slot, maker, 44100.0, 64);
    ASSERT_EQ(slot.fade(), 1.0f);
    auto* delay = maker->ofKind(kDelay);
    auto* phaser = maker->ofKind(kPhaser);
    EXPECT_TRUE(slot.equalPower());

    slot.requestKind(kPhaser);
    EXPECT_EQ(slot.currentKind(), kDelay) << "an audible slot switches only once silent";
    // 441 samples bring the fade to 0, but the old effect is still in place there. The next call
    // makes the switch, asks the old effect to reset and already plays the first step of the new
    // fade, so the way up also takes exactly 441.
    EXPECT_EQ(samplesUntilFadeIs(slot, 0.0f), 441);
    EXPECT_EQ(delay->resetRequests, 0);
    EXPECT_EQ(slot.currentKind(), kDelay);

    EXPECT_EQ(samplesUntilFadeIs(slot, 1.0f), 441);
    EXPECT_EQ(slot.currentKind(), kPhaser);
    EXPECT_EQ(slot.activeEffect(), phaser);
    EXPECT_EQ(delay->resetRequests, 1);
    EXPECT_FALSE(slot.equalPower());
    EXPECT_EQ(phaser->tempo, 120.0);
}

TEST(EffectSlot, SwitchedOffSlotDelaysByTheEffectLatencyAlsoWhileFading) {
    auto maker = std::make_shared<FakeFxMaker>();
    maker->latency = 64;
    maker->gain = 1.0f;  // wet equals the delayed input, so every fade gain gives the same output
    EffectSlot slot;
    slot.requestKind(kCompressor);
    slot.setOn(true);
    prepareWithFakes(slot, maker, 48000.0, 32);
    EXPECT_EQ(slot.latency(), 64);

    std::vector<float> input(2048);
    for (std::size_t i = 0; i < input.size(); ++i) input[i] = std::sin(0.05f * static_cast<float>(i)) + 0.001f * i;
    std::vector<float> output;
    std::vector<float> mixes;
    // Of the 64 blocks, 20 run with the slot on up to sample 640, 15 cover the 480 samples of the
    // fade and 29 run switched off. The check on mixes afterwards makes sure the fade was really
    // passed.
    for (std::size_t start = 0; start < input.size(); start += 32) {
        // On, then fading out, then off.
        slot.setOn(start < 640);
        std::vector<float> block(input.begin() + start, input.begin() + start + 32);
        slot.process(block.data(), nullptr, 32);
        output.insert(output.end(), block.begin(), block.end());
        mixes.push_back(slot.fade());
    }
    EXPECT_TRUE(std::any_of(mixes.begin(), mixes.end(), [](float f) { return f > 0.0f && f < 1.0f; }));
    for (std::size_t i = 0; i < output.size(); ++i) {
        const float expected = i < 64 ? 0.0f : input[i - 64];
        ASSERT_NEAR(output[i], expected, 1e-6f) << i;
    }
}

// The dry ring on calls of every length against the ring (65 samples):
// shorter, equal, and many times longer, in both channels, exactly.
TEST(EffectSlot, DryPathDelaysExactlyWhateverTheCallLengths) {
    // One round of these is 1530 samples, 35 more than a multiple of 65, so each of the five full
    // rounds starts at another position in the ring.
    const std::vector<int> calls = {1, 7, 64, 65, 66, 300, 1024, 3};
    auto maker = std::make_shared<FakeFxMaker>();
    maker->latency = 64;
    EffectSlot slot;
    slot.requestKind(kCompressor);
    slot.setOn(false);
    prepareWithFakes(slot, maker, 48000.0, 1024);
    ASSERT_EQ(slot.latency(), 64);
    const int total = 8000;
    std::vector<float> left(static_cast<std::size_t>(total)), right(left.size());
    for (int i = 0; i < total; ++i) {
        left[static_cast<std::size_t>(i)] = static_cast<float>(i + 1);
        // The negated left channel, so that swapped channels would show. Whole numbers up to 8000
        // are exact in float, which allows comparing for equality.
        right[static_cast<std::size_t>(i)] = -static_cast<float>(i + 1);
    }
    std::vector<float> outL = left, outR = right;
    for (int done = 0, k = 0; done < total; ++k) {
        const int n = std::min(calls[static_cast<std::size_t>(k) % calls.size()], total - done);
        slot.process(outL.data() + done, outR.data() + done, n);
        done += n;
    }
    for (int i = 0; i < total; ++i) {
        const float want = i < 64 ? 0.0f : left[static_cast<std::size_t>(i - 64)];
        ASSERT_EQ(outL[static_cast<std::size_t>(i)], want) << i;
        ASSERT_EQ(outR[static_cast<std::size_t>(i)], -want) << i;
    }
}

TEST(EffectSlot, EqualPowerMixGlidesToHalfPower) {
    auto maker = std::make_shared<FakeFxMaker>();
    EffectSlot slot;
    slot.requestKind(kDelay);
    slot.setOn(true);
    prepareWithFakes(slot, maker, 48000.0, 64);
    // This is 1 - exp(-1 / 480), a one-pole glide with a time constant of 480 samples, 10 ms at 48
    // kHz. The starting mix is fully wet, hence the gains 0 and 1.
    EXPECT_NEAR(slot.mixer(0).coefficient, 0.0020811647, 1e-10);
    EXPECT_EQ(slot.mixer(0).dryGain, 0.0);
    EXPECT_EQ(slot.mixer(0).wetGain, 1.0);

    slot.setMix(0.5f);
    std::vector<float> l(64, 0.1f), r(64, 0.1f);
    // 12800 samples are more than 26 time constants, so the rest of the glide is far below the
    // 1e-6 allowed. Both gains end at about 0.7071, whose squares add up to 1.
    for (int b = 0; b < 200; ++b) slot.process(l.data(), r.data(), 64);
    for (int ch = 0; ch < 2; ++ch) {
        EXPECT_NEAR(slot.mixer(ch).dryGain, std::cos(std::numbers::pi / 4), 1e-6);
        EXPECT_NEAR(slot.mixer(ch).wetGain, std::cos(std::numbers::pi / 4), 1e-6);
    }
}

TEST(EffectSlot, LinearMixBlendsAndRampsAcrossOneBlock) {
    auto maker = std::make_shared<FakeFxMaker>();
    maker->gain = 3.0f;
    EffectSlot slot;
    slot.requestKind(kCompressor);
    slot.setOn(true);
    slot.setMix(0.5f);
    prepareWithFakes(slot, maker, 48000.0, 64);
    ASSERT_FALSE(slot.equalPower());

    auto x = ramp(64);
    auto y = x;
    slot.process(y.data(), nullptr, 64);
    // The mix was set before prepare, so it holds from the first sample: half of x plus half of
    // 3x, or 2x.
    for (int i = 0; i < 64; ++i) EXPECT_NEAR(y[i], 0.5f * x[i] + 0.5f * 3.0f * x[i], 1e-6f) << i;

    slot.setMix(1.0f);
    y = x;
    // This block only carries the mix from 0.5 up to 1 and is not checked, so that the next one
    // ramps the full way down.
    slot.process(y.data(), nullptr, 64);
    slot.setMix(0.0f);
    y = x;
    slot.process(y.data(), nullptr, 64);
    for (int i = 0; i < 64; ++i) {
        // The wet share falls from 63/64 at the first sample to 0 at the last, so the change is
        // complete within the block.
        const float g = 1.0f - static_cast<float>(i + 1) / 64.0f;
        EXPECT_NEAR(y[i], x[i] + (3.0f * x[i] - x[i]) * g, 1e-6f) << i;
    }
}

TEST(EffectSlot, TempoOfZeroOrBelowIsIgnored) {
    auto maker = std::make_shared<FakeFxMaker>();
    EffectSlot slot;
    slot.requestKind(kDelay);
    prepareWithFakes(slot, maker, 48000.0, 64);
    auto* delay = maker->ofKind(kDelay);
    EXPECT_EQ(slot.tempo(), 120.0);
    EXPECT_EQ(delay->tempo, 120.0);
    // NaN fails every ordered comparison, so a guard written as bpm <= 0 would let it through.
    for (double bpm : {0.0, -30.0, std::nan("")}) {
        slot.setTempo(bpm);
        EXPECT_EQ(slot.tempo(), 120.0) << bpm;
    }
    slot.setTempo(96.0);
    EXPECT_EQ(delay->tempo, 96.0);
}

TEST(EffectSlot, EffectThatIsNotIdlePlaysDryAndIsCut) {
    auto maker = std::make_shared<FakeFxMaker>();
    EffectSlot slot;
    slot.requestKind(kCompressor);
    slot.setOn(true);
    prepareWithFakes(slot, maker, 48000.0, 64);
    maker->ofKind(kCompressor)->idle = false;
    auto x = ramp(64);
    auto y = x;
    // Though the slot was fully on, the effect is not heard at all: the output is the untouched
    // input, and the fade falls to 0 within this one call instead of taking 10 ms.
    slot.process(y.data(), nullptr, 64);
    EXPECT_EQ(y, x);
    EXPECT_EQ(slot.fade(), 0.0f);
}

TEST(EffectSlot, KnobsPendingWaitForSilence) {
    auto maker = std::make_shared<FakeFxMaker>();
    EffectSlot slot;
    slot.requestKind(kPhaser);
    slot.setOn(true);
    prepareWithFakes(slot, maker, 48000.0, 64);
    auto* phaser = maker->ofKind(kPhaser);
    // Marked before the knob is set, so the new value is held back: the effect keeps 0.5 while the
    // slot fades out, takes 0.9 once silent and fades in again, without a change of kind.
    slot.markKnobsPending();
    slot.setKnob(2, 0.9f);
    EXPECT_EQ(phaser->knobs[2], 0.5f);
    EXPECT_EQ(samplesUntilFadeIs(slot, 0.0f), 480);
    EXPECT_EQ(samplesUntilFadeIs(slot, 1.0f), 480);
    EXPECT_EQ(phaser->knobs[2], 0.9f);
    EXPECT_FALSE(slot.knobsPending());
}

TEST(EffectSlot, KindSwitchOfRealEffectsAllocatesNothing) {
    EffectSlot slot;
    slot.requestKind(kDelay);
    slot.setOn(true);
    slot.prepare(48000.0, 64);
    std::vector<float> l(64, 0.1f), r(64, 0.1f);
    slot.process(l.data(), r.data(), 64);
    const long allocations = vesh::test::countAllocations([&] {
        slot.requestKind(kPhaser);
        // 40 blocks are 2560 samples, while fading out and in again takes 960 at 48 kHz, so each
        // of the two switches finishes inside the count.
        for (int b = 0; b < 40; ++b) slot.process(l.data(), r.data(), 64);
        slot.requestKind(7);
        for (int b = 0; b < 40; ++b) slot.process(l.data(), r.data(), 64);
    });
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(slot.currentKind(), 7);
}

TEST(EffectSlot, SwitchedOffSlotResetsItsEffectOnceSilent) {
    auto maker = std::make_shared<FakeFxMaker>();
    EffectSlot slot;
    slot.requestKind(kDelay);
    slot.setOn(true);
    prepareWithFakes(slot, maker, 48000.0, 64);
    auto* delay = maker->ofKind(kDelay);
    slot.setOn(false);
    float x[64] = {};
    for (int b = 0; b < 7; ++b) slot.process(x, nullptr, 64);  // 448 of 480 fade samples
    EXPECT_EQ(delay->resetRequests, 0) << "asked while still audible";
    // The fade ends 32 samples into this eighth block (448 + 32 = 480), and the reset request
    // comes within the same call.
    slot.process(x, nullptr, 64);
    EXPECT_EQ(slot.fade(), 0.0f);
    EXPECT_EQ(delay->resetRequests, 1);
    for (int b = 0; b < 10; ++b) slot.process(x, nullptr, 64);
    EXPECT_EQ(delay->resetRequests, 1) << "a silent slot does not ask again";
}

// Above 96 kHz the effect runs at half rate behind the half-band pair, whose
// 30-sample delay the slot reports and gives its dry path.
TEST(EffectSlot, AboveNinetySixKilohertzEffectsRunAtHalfRate) {
    struct Case {
        double rate;
        double effectRate;
        int latency;
    };
    for (const Case& c : {Case{96000.0, 96000.0, 0}, Case{176400.0, 88200.0, 30}, Case{192000.0, 96000.0, 30}}) {
        SCOPED_TRACE(c.rate);
        auto maker = std::make_shared<FakeFxMaker>();
        maker->gain = 1.0f;
        EffectSlot slot;
        slot.requestKind(kCompressor);
        slot.setOn(true);
        slot.setMix(0.5f);
        prepareWithFakes(slot, maker, c.rate, 64);
        auto* fx = maker->ofKind(kCompressor);
        EXPECT_EQ(fx->preparedRate, c.effectRate);
        EXPECT_GE(fx->preparedBlock, c.latency > 0 ? 33 : 64);
        EXPECT_EQ(slot.latency(), c.latency);
        // A 1 kHz tone, well inside the pass band, comes out delayed by the
        // latency whatever the mix: wet and dry line up.
        std::vector<float> out;
        const int total = 64 * 60;
        std::vector<float> in(static_cast<std::size_t>(total));
        for (int i = 0; i < total; ++i)
            in[static_cast<std::size_t>(i)] = static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * 1000.0 * i / c.rate));
        for (int start = 0; start < total; start += 64) {
            std::vector<float> block(in.begin() + start, in.begin() + start + 64);
            // Odd-sized blocks too: the half-rate phase carries across calls.
            const int first = start % 128 == 0 ? 37 : 64;
            // Every other block is split into 37 + 27 samples. 37 is odd, so a pair of input
            // samples is cut between two calls, yet in the end exactly half of the samples must
            // have reached the effect.
            slot.process(block.data(), nullptr, first);
            if (first < 64) slot.process(block.data() + first, nullptr, 64 - first);
            out.insert(out.end(), block.begin(), block.end());
        }
        float worst = 0.0f;
        // The start is skipped while the filters settle. At 192 kHz 30 samples are about 56
        // degrees of the tone, so a dry path without the delay would clearly spoil the
        // half-and-half mix.
        for (int i = 200; i < total; ++i)
            worst = std::max(worst, std::fabs(out[static_cast<std::size_t>(i)] - in[static_cast<std::size_t>(i - c.latency)]));
        EXPECT_LT(worst, 2e-3f);
        EXPECT_EQ(fx->processed, c.latency > 0 ? total / 2 : total);
    }
}

// A plucked low E with harmonics for 0.5 s, then silence for the tails.
std::vector<float> pluckedE(double rate, double seconds) {
    const int total = static_cast<int>(rate * seconds);
    std::vector<float> in(static_cast<std::size_t>(total), 0.0f);
    for (int i = 0; i < total; ++i) {
        const double t = i / rate;
        double v = 0.0;
        // The harmonics fall as 1 / h, so their sum stays within 2.45, and the factor 0.3 keeps
        // the signal below about 0.74.
        for (int h = 1; h <= 6; ++h) v += std::sin(2.0 * std::numbers::pi * 82.41 * h * t) / h;
        in[static_cast<std::size_t>(i)] = t < 0.5 ? static_cast<float>(0.3 * v * std::exp(-4.0 * t)) : 0.0f;
    }
    return in;
}

// The effect of a kind as the slot used to run it: directly, at the rate.
std::vector<float> directly(int kind, double rate, std::vector<float> x) {
    auto fx = OlvarenVesh::makeFxSlot(kind);
    fx->prepare(rate, 64);
    // Knobs and tempo must match what the slot gives its effect when nothing is set, or the
    // comparison would measure settings instead of rates.
    for (int k = 0; k < 6; ++k) fx->setKnob(k, 0.5f);
    fx->setTempo(120.0);
    std::vector<float> right(64);
    // Runs whole blocks of 64 only; a shorter rest would be returned unprocessed. The 1.5 s used
    // below are 288000 samples at 192 kHz and 144000 at 96 kHz, both multiples of 64.
    for (std::size_t start = 0; start + 64 <= x.size(); start += 64) {
        std::copy_n(x.begin() + static_cast<long>(start), 64, right.begin());
        fx->process(x.data() + start, right.data(), 64);
    }
    return x;
}

// Mean power in dB of each 100 ms window of x, from sample `from` on.
std::vector<double> windowPowers(const std::vector<float>& x, double rate, int from) {
    // The window is a length of time, 19200 samples at 192 kHz and 9600 at 96 kHz, so equal
    // indices cover the same stretch at both rates. An unfinished window at the end is dropped.
    const int window = static_cast<int>(0.1 * rate);
    std::vector<double> out;
    for (int w = from; w + window <= static_cast<int>(x.size()); w += window) {
        double e = 0.0;
        for (int i = w; i < w + window; ++i) e += static_cast<double>(x[static_cast<std::size_t>(i)]) * x[static_cast<std::size_t>(i)];
        // The 1e-30 keeps a silent window at -300 dB instead of taking the logarithm of 0.
        out.push_back(10.0 * std::log10(e / window + 1e-30));
    }
    return out;
}

// Each real effect at 192 kHz, now run at 96 kHz inside the slot, against
// the same effect run directly as before. The pedals agree with the 192 kHz
// run sample by sample (30 samples later) up to the filters' band edge. A
// reverb's (randomly modulated) tail is compared by its power over time with
// the 96 kHz run, which it now is; the hall also matches its 192 kHz run,
// while the spring's own voicing differs between those two rates.
TEST(EffectSlot, HalfRateEffectsSoundAsTheFullRateOnes) {
    constexpr double kRate = 192000.0;
    constexpr int kBlock = 64;
    const std::vector<float> in = pluckedE(kRate, 1.5);
    const int total = static_cast<int>(in.size());
    struct Case {
        int kind;
        bool reverb;
        double tolerance;  // pedals: RMS difference over the reference's RMS; reverbs: dB per window
        bool matches192k;
    };
    for (const Case& c : {Case{1, false, 0.02, true}, Case{2, false, 0.02, true}, Case{3, false, 0.05, true},
                          Case{4, false, 0.02, true}, Case{5, false, 0.02, true}, Case{6, true, 1.5, false},
                          Case{7, true, 1.5, true}}) {
        SCOPED_TRACE(c.kind);
        EffectSlot slot;
        slot.requestKind(c.kind);
        slot.setOn(true);
        slot.prepare(kRate, kBlock);
        ASSERT_EQ(slot.latency(), 30);
        std::vector<float> got(in), right(static_cast<std::size_t>(kBlock));
        for (int start = 0; start < total; start += kBlock) {
            // process works in place on both channels, so the right one is refilled with input
            // before each call.
            std::copy_n(got.begin() + start, kBlock, right.begin());
            slot.process(got.data() + start, right.data(), kBlock);
        }
        const std::vector<float> want = directly(c.kind, kRate, in);
        if (!c.reverb) {
            double diff = 0.0, ref = 0.0;
            for (int i = 30; i < total; ++i) {
                const double d = got[static_cast<std::size_t>(i)] - want[static_cast<std::size_t>(i - 30)];
                diff += d * d;
                ref += static_cast<double>(want[static_cast<std::size_t>(i - 30)]) * want[static_cast<std::size_t>(i - 30)];
            }
            // Relative to the reference, so 0.02 allows a difference of 2 % of its RMS, about 34
            // dB below it.
            EXPECT_LT(std::sqrt(diff / ref), c.tolerance);
            continue;
        }
        // Starting 30 samples in lines the windows up with the direct runs but costs the last one:
        // 287970 samples hold 14 full windows, the 144000 at 96 kHz hold 15. The loop therefore
        // stops at the shorter list.
        const auto ours = windowPowers(got, kRate, 30);
        const auto at96k = windowPowers(directly(c.kind, 96000.0, pluckedE(96000.0, 1.5)), 96000.0, 0);
        const auto at192k = windowPowers(want, kRate, 0);
        for (std::size_t w = 0; w < ours.size() && w < at96k.size(); ++w) {
            if (at96k[w] < -90.0) continue;  // the tail is gone
            EXPECT_NEAR(ours[w], at96k[w], c.tolerance) << "96 kHz, window " << w;
            if (c.matches192k) EXPECT_NEAR(ours[w], at192k[w], 2.0) << "192 kHz, window " << w;
        }
    }
}

}  // namespace
