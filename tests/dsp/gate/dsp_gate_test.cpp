/*
 * Checks the noise gate with mostly constant signals, so that the gain at any sample is simply
 * output over input. Processing is in place and its state carries over from one call to the next:
 * several tests first drive the gate open or closed with one buffer, then measure the next.
 * Settings are given before prepare and, in some tests, changed again while running.
 */
#include "dsp/gate/dsp_gate.h"

#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/alloc_counter.h"

namespace {

using OlvarenVesh::DspGate;

std::vector<float> constant(int n, float v) { return std::vector<float>(static_cast<std::size_t>(n), v); }

void run(DspGate& g, std::vector<float>& x) {
    // Uneven chunks, as a host delivers them.
    int pos = 0;
    int chunk = 1;
    while (pos < static_cast<int>(x.size())) {
        const int n = std::min(chunk, static_cast<int>(x.size()) - pos);
        g.process(x.data() + pos, n);
        pos += n;
        // The sizes run 1, 4, 13, 40, 121, 107 and so on. The remainder plus one stays within 1 to
        // 257, so the loop always advances and no chunk exceeds the 512 samples prepared for.
        chunk = chunk * 3 % 257 + 1;
    }
}

TEST(DspGate, BeforePrepareItIsOffAndTransparent) {
    auto stage = OlvarenVesh::makeGateStage();
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    std::vector<float> x(4096);
    for (auto& v : x) v = noise(rng) * 1e-4f;
    std::vector<float> y = x;
    stage->process(y.data(), static_cast<int>(y.size()));
    EXPECT_EQ(y, x);
    EXPECT_EQ(stage->latencySamples(), 0);
}

TEST(DspGate, MinusSixtyDbOpensAtAnEnvelopeOfOneThousandth) {
    struct Case {
        float level;
        bool open;
    };
    // -60 dB is 10^(-60/20) = 0.001, and the two levels lie one percent either side of it.
    const Case cases[] = {{0.00099f, false}, {0.00101f, true}};
    for (const auto& c : cases) {
        DspGate g;
        g.setParams(true, -60.0f, 100.0f);
        g.prepare(48000.0, 512);
        // The gate starts open, so a second of silence closes it first; otherwise the louder case
        // would not show it opening.
        auto silence = constant(48000, 0.0f);
        run(g, silence);
        auto x = constant(48000, c.level);
        run(g, x);
        if (c.open) {
            EXPECT_NEAR(x.back(), c.level, 1e-9) << c.level;
        } else {
            EXPECT_LT(x.back(), 1e-12f) << c.level;
        }
    }
}

TEST(DspGate, QuietSignalClosesWithHalfTheRelease) {
    DspGate g;
    g.setParams(true, -40.0f, 100.0f);
    g.prepare(48000.0, 512);
    // Below the threshold from the start: the open gain falls by e per 50 ms.
    auto x = constant(5 * 2400 + 1, 0.005f);
    run(g, x);
    EXPECT_NEAR(x[2400] / x[0], std::exp(-1.0), 1e-3);
    EXPECT_LT(x.back(), 0.005f * 0.01f);
}

TEST(DspGate, SwitchingOffWhileClosedFadesTheDryBackOver5ms) {
    DspGate g;
    g.setParams(true, -20.0f, 100.0f);
    g.prepare(48000.0, 512);
    auto closing = constant(48000 * 4, 0.05f);
    run(g, closing);
    // The closed gate must reach exactly zero, so that the fade below starts from nothing.
    ASSERT_EQ(closing.back(), 0.0f);
    g.setParams(false, -20.0f, 100.0f);
    auto x = constant(300, 0.05f);
    run(g, x);
    // 5 ms at 48 kHz is 240 samples. The ramp is linear: k = 119 gives 0.05 * 120 / 240 = 0.025,
    // and from k = 240 the input passes bit for bit.
    for (int k = 0; k < 240; ++k) EXPECT_NEAR(x[static_cast<std::size_t>(k)], 0.05 * (k + 1) / 240.0, 1e-7) << k;
    for (int k = 240; k < 300; ++k) EXPECT_EQ(x[static_cast<std::size_t>(k)], 0.05f);
}

TEST(DspGate, SwitchingOnDuringALoudNoteStartsOpen) {
    DspGate g;
    g.setParams(false, -60.0f, 100.0f);
    g.prepare(48000.0, 512);
    // A quiet stretch while off would close a stopped detector's gain; this
    // one runs, so the loud note has reopened it before the switch.
    auto quiet = constant(48000, 0.0f);
    run(g, quiet);
    auto loud = constant(4800, 0.5f);
    run(g, loud);
    g.setParams(true, -60.0f, 100.0f);
    auto x = constant(1000, 0.5f);
    run(g, x);
    for (float v : x) ASSERT_NEAR(v, 0.5f, 1e-6f);
}

TEST(DspGate, ReleaseBelowOneMillisecondActsAsOne) {
    auto render = [](float releaseMs) {
        DspGate g;
        g.setParams(true, -20.0f, 50.0f);
        g.prepare(48000.0, 512);
        g.setParams(true, -20.0f, releaseMs);
        auto x = constant(2000, 0.05f);
        run(g, x);
        return x;
    };
    const auto reference = render(1.0f);
    // 0.5 ms is 24 samples, so sample 480 is 20 time constants in: 0.05 * e^-20 is about 1e-10.
    EXPECT_LT(reference[480], 1e-9f);  // 0.5 ms gain time constant
    for (float ms : {0.0f, 0.5f, -3.0f}) EXPECT_EQ(render(ms), reference) << ms;
}

TEST(DspGate, ResetReopensTheGateAndKeepsTheSettings) {
    DspGate g;
    g.setParams(true, -20.0f, 100.0f);
    g.prepare(48000.0, 512);
    auto closing = constant(48000 * 4, 0.05f);
    run(g, closing);
    ASSERT_EQ(closing.back(), 0.0f);
    g.reset();
    auto x = constant(2400, 0.05f);
    run(g, x);
    // Open at once, then closing again with the kept threshold and release.
    EXPECT_NEAR(x[0], 0.05f, 0.05f * 1e-3f);
    // Index 2399 is one sample short of the 50 ms time constant, a difference of about 0.00015
    // that the tolerance covers.
    EXPECT_NEAR(x[2399] / x[0], std::exp(-1.0), 1e-3);
}

TEST(DspGate, ProcessAndUnchangedParamsAllocateNothing) {
    DspGate g;
    g.prepare(48000.0, 64);
    std::vector<float> x(64, 0.1f);
    const long n = vesh::test::countAllocations([&] {
        for (int b = 0; b < 100; ++b) {
            // The gate switches on or off every ten blocks, 640 samples, which leaves room for the
            // whole 240-sample fade; the calls in between repeat the same settings.
            g.setParams(b % 20 < 10, -50.0f, 80.0f);
            g.process(x.data(), 64);
        }
    });
    EXPECT_EQ(n, 0);
}

}  // namespace
