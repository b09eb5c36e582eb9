/*
 * Plays a NamChain block by block and compares its output with levels worked out by hand, mostly
 * sample by sample. The captures are mostly tiny ones with known gains, written to a temporary
 * directory, so the expected signal is the input times a few factors. Most tests load the slots,
 * set settings and order, and only then call prepare, because changes made before prepare take
 * effect at once while later ones fade. Changes during play are checked by finding the first
 * sample that leaves the old level and following the raised-cosine curve from there. Models arrive
 * at a block that cannot be predicted, so those tests play until a predicate on the output holds.
 */
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/bridge/bridge_delay.h"
#include "engine/capture/capture_model.h"
#include "plugin/chain/level_gain.h"
#include "plugin/chain/nam_chain_impl.h"
#include "plugin/chain/raised_cosine.h"
#include "plugin/chain/soft_clip.h"
#include "tests/plugin/chain/chain_test_support.h"
#include "tests/sdk/nam/nam_test_data.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace chain_test;
using OlvarenVesh::ChainSlotSettings;
using OlvarenVesh::NamChain;
using OlvarenVesh::raisedCosine;
using vesh::test::TempDir;

constexpr int kBlock = 64;

// An identity WaveNet whose head scale is 0: it plays silence, so whatever
// a slot of it outputs is its dry path alone.
std::string silentWaveNet(double rate) {
    auto doc = nlohmann::json::parse(identityWaveNet(rate));
    doc["weights"].back() = 0.0;  // the head scale
    return doc.dump();
}

// With the tone stage off, a slot's output depends only on its capture, level gains and fades,
// which is what lets many tests compare floats exactly.
ChainSlotSettings flat() {
    ChainSlotSettings s;
    s.toneOn = false;
    return s;
}

// An empty vector reaches the chain as a count of 0 with a pointer that may be null.
void setOrder(NamChain& chain, std::vector<int> order) { chain.setOrder(order.data(), static_cast<int>(order.size())); }

// Plays blocks of a constant until stop(output so far) holds or limit
// samples have passed; returns the output.
std::vector<float> playConstant(NamChain& chain, float value, size_t limit,
                                const std::function<bool(const std::vector<float>&)>& stop = {}) {
    std::vector<float> out;
    std::vector<float> block(kBlock);
    // Whole blocks only, so the limit is rounded up: a limit of 100 returns 128 samples. The block
    // in which stop first holds is part of the output.
    while (out.size() < limit) {
        // process works in place and leaves its output in the block, so the constant has to be
        // written again each time.
        std::fill(block.begin(), block.end(), value);
        chain.process(block.data(), kBlock);
        out.insert(out.end(), block.begin(), block.end());
        // Calling an empty std::function throws, hence the test of stop itself first.
        if (stop && stop(out)) break;
    }
    return out;
}

// First index from `from` on where |out - value| exceeds tol, or out.size().
size_t firstAway(const std::vector<float>& out, float value, size_t from = 0, float tol = 0.0f) {
    for (size_t i = from; i < out.size(); ++i)
        if (std::fabs(out[i] - value) > tol) return i;
    return out.size();
}

TEST(NamChainProcess, PreparedLengthsFollowTheRate) {
    struct Case {
        double rate;
        int block;
        int modelCrossfade, fade, delayCrossfade, levelRamp, ring;
    };
    // The lengths are times turned into samples: 25 ms for the model crossfade, 20 ms for the fade
    // and the delay crossfade, 30 ms for the level ramp. At 44100 Hz, 25 ms is 1102.5 samples and
    // is rounded up to 1103. The ring is a power of two that grows with the block size as well as
    // the rate.
    const Case cases[] = {
        {48000, 512, 1200, 960, 960, 1440, 8192},
        {48000, 4096, 1200, 960, 960, 1440, 16384},
        {44100, 512, 1103, 882, 882, 1323, 8192},
        // A 1000 Hz capture delays by more than 4096 samples up here.
        {768000, 512, 19200, 15360, 15360, 23040, 16384},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        NamChain chain;
        chain.prepare(c.rate, c.block);
        EXPECT_EQ(chain.modelCrossfadeLength(), c.modelCrossfade);
        // The slot fade is kept as an increment per sample rather than a length, so 960 samples
        // appear as 1/960.
        EXPECT_FLOAT_EQ(chain.fadeStep(), 1.0f / static_cast<float>(c.fade));
        EXPECT_EQ(chain.delayCrossfadeLength(), c.delayCrossfade);
        EXPECT_EQ(chain.levelRampLength(), c.levelRamp);
        EXPECT_EQ(chain.ringLength(), c.ring);
        // The dry path must be able to wait as long as the slowest capture considered here, or dry
        // and wet would not line up.
        EXPECT_GE(chain.maxDryDelay(), vesh::captureLatency(1000, c.rate, false));
    }
}

TEST(NamChainProcess, AnEmptyOrderLeavesTheBlockUnchanged) {
    TempDir dir;
    NamChain chain;
    // The loaded capture would halve the signal if it played, so an unchanged block shows that
    // loading alone does not put a slot in the path.
    chain.loadSlot(0, dir.write("a.nam", linearCapture({0.5f})).string(), 48000, false);
    chain.prepare(48000, kBlock);
    std::vector<float> x = noise(4096, 7, 3.0f);
    // An infinity would not survive a soft clip, so this sample also shows that the clip is out of
    // the path.
    x[5] = std::numeric_limits<float>::infinity();
    x[9] = std::numeric_limits<float>::quiet_NaN();
    auto y = x;
    play(chain, y, kBlock);
    // NaN never equals itself, so that sample is left out of the equality check and tested on its
    // own afterwards.
    for (size_t i = 0; i < x.size(); ++i)
        if (!std::isnan(x[i])) {
            ASSERT_EQ(y[i], x[i]) << i;
        }
    EXPECT_TRUE(std::isnan(y[9]));
}

// A bypassed slot of latency L passes its input delayed by exactly L; once
// bypass is off, the (silent) model fades in over 20 ms against that delayed
// input, so the output is the delayed input times 1 - w(fade).
TEST(NamChainProcess, BypassDelaysByTheLatencyAndUnbypassFadesIn) {
    struct Case {
        double modelRate;
        double hostRate;
        int fadeLength;
    };
    // One resampling ratio close to 1 and one of 768. The fade is 20 ms at the host rate: 0.02 *
    // 48000 = 960 and 0.02 * 768000 = 15360.
    const Case cases[] = {{44100, 48000, 960}, {1000, 768000, 15360}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hostRate);
        const int latency = vesh::captureLatency(c.modelRate, c.hostRate, false);
        // With no latency, delayed and direct input would be the same and the checks below would
        // say nothing about the delay.
        ASSERT_GT(latency, 0);
        TempDir dir;
        NamChain chain;
        chain.loadSlot(0, dir.write("silent.nam", silentWaveNet(c.modelRate)).string(), c.modelRate, false);
        auto settings = flat();
        settings.bypass = true;
        chain.setSlotSettings(0, settings);
        setOrder(chain, {0});
        chain.prepare(c.hostRate, kBlock);
        ASSERT_EQ(chain.slotStatus(0).state, OlvarenVesh::kSlotReady);
        EXPECT_EQ(chain.slotStatus(0).latency, latency);
        EXPECT_EQ(chain.totalLatency(), latency);

        // Both lengths are multiples of the block, so the switch falls exactly on a block start.
        // The bypassed part outlasts the latency by at least 1985 samples. For a fade of 960 the
        // second part is (15 + 16) * 64 = 1984 samples, the whole fade and 1024 samples beyond it.
        const size_t bypassed = (static_cast<size_t>(latency) / kBlock + 32) * kBlock;
        const size_t total = bypassed + (static_cast<size_t>(c.fadeLength) / kBlock + 16) * kBlock;
        const std::vector<float> x = noise(total, 11, 0.5f);
        std::vector<float> y = x;
        size_t pos = 0;
        for (; pos < total; pos += kBlock) {
            if (pos == bypassed) {
                settings.bypass = false;
                chain.setSlotSettings(0, settings);
            }
            chain.process(y.data() + pos, kBlock);
        }
        // Until the latency has passed the delay line holds only zeros, so the output begins with
        // silence.
        auto delayed = [&](size_t i) { return i >= static_cast<size_t>(latency) ? x[i - latency] : 0.0f; };
        // Equality is exact: bypass may delay the samples but not scale or filter them.
        for (size_t i = 0; i < bypassed; ++i) ASSERT_EQ(y[i], delayed(i)) << i;
        // The fade moves in float steps of 1/length, landing exactly on 1.
        const float step = 1.0f / static_cast<float>(c.fadeLength);
        // Adds up float steps instead of computing k / length, so that rounding gathers here as it
        // does in the chain.
        float fade = 0.0f;
        for (size_t k = 1; bypassed + k - 1 < total; ++k) {
            const size_t i = bypassed + k - 1;
            // The first faded sample already carries one step. The min shortens the last step to
            // whatever remains, so the sum reaches 1 and stays there.
            fade += std::min(step, 1.0f - fade);
            ASSERT_NEAR(y[i], delayed(i) * (1.0 - raisedCosine(fade)), 2e-6) << "sample " << k << " of the fade";
        }
        EXPECT_EQ(fade, 1.0f);
    }
}

// Requests a new capture for playing slot 0 and plays constant 0.5 until
// done(output), then settleSamples more; returns the output from the request on.
std::vector<float> playRequest(NamChain& chain, const std::string& next, size_t settleSamples,
                               const std::function<bool(const std::vector<float>&)>& done) {
    chain.loadSlot(0, next, 48000, false);
    auto out = playConstant(chain, 0.5f, 48000 * 20, done);
    const auto tail = playConstant(chain, 0.5f, settleSamples);
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
}

TEST(NamChainProcess, ANewCaptureCrossfadesInAtItsTargetLevel) {
    TempDir dir;
    NamChain chain;
    chain.loadSlot(0, dir.write("a.nam", linearCapture({1.0f})).string(), 48000, false);
    auto settings = flat();
    settings.inputLevelDb = 6.0f;
    chain.setSlotSettings(0, settings);
    setOrder(chain, {0});
    chain.prepare(48000, kBlock);
    // 6 dB is a factor of about 1.995, which puts a near 0.998 and b near 0.499.
    const float gain = OlvarenVesh::levelGain(6.0);
    const float a = 0.5f * gain;
    const float b = 0.25f * gain;
    auto first = playConstant(chain, 0.5f, kBlock);
    EXPECT_NEAR(first[0], a, 1e-6) << "no fade-in after prepare";

    // b is compared exactly, so the wait ends only once the crossfade has fully landed on the new
    // level.
    const auto out = playRequest(chain, dir.write("b.nam", linearCapture({0.5f})).string(), 1024,
                                 [&](const std::vector<float>& o) { return o.size() > 2000 && o.back() == b; });
    // The first crossfade sample is already off a: the weight at 1/1200 is about 1.7e-6, which
    // moves the output by about 8.6e-7, well above the float spacing of 6e-8 there. That is why
    // the loop counts from c = 1 at index start.
    const size_t start = firstAway(out, a);
    ASSERT_LT(start + 1200, out.size());
    for (size_t c = 1; c <= 1200; ++c)
        ASSERT_NEAR(out[start + c - 1], a + raisedCosine(c / 1200.0) * (b - a), 2e-6) << c;
    EXPECT_EQ(firstAway(out, b, start + 1200), out.size());
}

TEST(NamChainProcess, AnUnreadableFileFadesAPlayingSlotOut) {
    TempDir dir;
    NamChain chain;
    chain.loadSlot(0, dir.write("a.nam", linearCapture({0.5f})).string(), 48000, false);
    chain.setSlotSettings(0, flat());
    setOrder(chain, {0});
    chain.prepare(48000, kBlock);
    // The slot falls back to its dry input, so the level goes from 0.25 to 0.5. The predicate also
    // waits for the error state, which the output alone does not show.
    const auto out = playRequest(chain, (dir / "missing.nam").string(), 1024, [&](const std::vector<float>& o) {
        return o.size() > 2000 && o.back() == 0.5f && chain.slotStatus(0).state == OlvarenVesh::kSlotError;
    });
    const size_t start = firstAway(out, 0.25f);
    ASSERT_LT(start + 960, out.size());
    for (size_t k = 1; k <= 960; ++k) {
        // Here the fade runs downwards: at k = 480 it is 0.5, the weight is 0.5 and the output
        // 0.375; at k = 960 only the dry 0.5 is left. The tolerance is wider than in the crossfade
        // tests because k / 960 is exact while the chain adds up float steps.
        const double fade = 1.0 - k / 960.0;
        ASSERT_NEAR(out[start + k - 1], 0.5 + raisedCosine(fade) * (0.25 - 0.5), 2e-5) << k;
    }
    EXPECT_EQ(firstAway(out, 0.5f, start + 960), out.size());
    EXPECT_EQ(chain.slotStatus(0).state, OlvarenVesh::kSlotError);
    EXPECT_FALSE(chain.slotStatus(0).audible);
}

TEST(NamChainProcess, AFaultedModelIsRebuiltAndCrossfadedIn) {
    // Plays 1e-21 as 0.1; a sample of 1 overflows the output energy.
    TempDir dir;
    NamChain chain;
    chain.loadSlot(0, dir.write("hot.nam", linearCapture({1e20f})).string(), 48000, false);
    chain.setSlotSettings(0, flat());
    setOrder(chain, {0});
    chain.prepare(48000, kBlock);
    const float quiet = 1e-21f;
    const float level = playConstant(chain, quiet, kBlock).back();
    ASSERT_NEAR(level, 0.1f, 1e-3);
    // 1 * 1e20 still fits a float, but its square, 1e40, is beyond the float maximum of about
    // 3.4e38.
    playConstant(chain, 1.0f, kBlock);
    // The input returns to the quiet value, so the level measured before the fault is also the one
    // the rebuilt model has to reach.
    const auto out = playConstant(chain, quiet, 48000 * 20,
                                  [&](const std::vector<float>& o) { return o.size() > 2000 && o.back() == level; });
    // Exact zero matters: a slot that had fallen back to its dry path would put out 1e-21 instead.
    ASSERT_EQ(out[0], 0.0f) << "a faulted model plays silence";
    const size_t start = firstAway(out, 0.0f);
    ASSERT_LT(start + 1200, out.size());
    for (size_t c = 1; c <= 1200; ++c)
        ASSERT_NEAR(out[start + c - 1], raisedCosine(c / 1200.0) * level, 2e-6) << c;
    EXPECT_EQ(firstAway(out, level, start + 1200), out.size());
}

// A used model is rebuilt while its slot is silent, so that the slot comes
// back without the old model's history: y = x[t - 1] remembers the last 0.5.
TEST(NamChainProcess, ASilentSlotComesBackWithAFreshModel) {
    TempDir dir;
    NamChain chain;
    chain.loadSlot(0, dir.write("delay.nam", linearCapture({0.0f, 1.0f})).string(), 48000, false);
    auto settings = flat();
    chain.setSlotSettings(0, settings);
    setOrder(chain, {0});
    chain.prepare(48000, kBlock);
    // The last sample of the block is checked because the first one still sees the empty history
    // and plays 0.
    ASSERT_EQ(playConstant(chain, 0.5f, kBlock).back(), 0.5f);
    settings.bypass = true;
    chain.setSlotSettings(0, settings);
    // 2048 samples cover the 960 of the fade-out with room to spare, so the slot is silent when
    // the wait begins.
    playConstant(chain, 0.5f, 2048);  // fades out; the model last heard 0.5
    const auto silentSince = std::chrono::steady_clock::now();
    // Readiness alone could already hold before a rebuild has begun, so the wait also demands that
    // 50 ms have gone by.
    ASSERT_TRUE(waitProcessing(chain, [&] {
        return std::chrono::steady_clock::now() - silentSince > std::chrono::milliseconds(50) && chain.isReady();
    }));
    settings.bypass = false;
    chain.setSlotSettings(0, settings);
    // With zero input, only remembered history can make a sound. An old 0.5 would show at the
    // first faded sample as about 0.5 * 2.7e-6 = 1.3e-6, which the exact comparison catches.
    const auto out = playConstant(chain, 0.0f, kBlock);
    EXPECT_EQ(firstAway(out, 0.0f), out.size()) << "the old model's history came back";
}

TEST(NamChainProcess, PlaysAtFullLevelFromTheFirstBlockAfterPrepareAndReset) {
    TempDir dir;
    NamChain chain;
    chain.loadSlot(0, dir.write("a.nam", linearCapture({1.0f})).string(), 48000, false);
    auto settings = flat();
    settings.inputLevelDb = 6.0f;
    settings.outputLevelDb = -12.0f;
    chain.setSlotSettings(0, settings);
    setOrder(chain, {0});
    // The result, about 0.2506, is compared exactly below, so regrouping these factors could
    // change the last bit and fail the test.
    const float expected = 0.5f * OlvarenVesh::levelGain(6.0) * OlvarenVesh::levelGain(-12.0);
    chain.prepare(48000, kBlock);
    // prepare returns with the slot's model in place; no waiting is needed before the first block.
    EXPECT_TRUE(chain.isReady());
    for (int round = 0; round < 2; ++round) {
        const auto out = playConstant(chain, 0.5f, kBlock);
        EXPECT_EQ(firstAway(out, expected), out.size()) << "round " << round;
        EXPECT_TRUE(chain.slotStatus(0).audible);
        // The second round repeats the check after this call: reset must not start a new fade or
        // level ramp.
        chain.reset();
    }
}

TEST(NamChainProcess, AReorderFadesOnlyTheMovedSlot) {
    TempDir dir;
    NamChain chain;
    // The gains differ so that the output tells which slot is missing.
    const float gains[] = {0.9f, 0.5f, 0.8f};  // A, B, C in slots 0, 1, 2
    for (int s = 0; s < 3; ++s) {
        chain.loadSlot(s, dir.write("s" + std::to_string(s) + ".nam", linearCapture({gains[s]})).string(), 48000,
                       false);
        chain.setSlotSettings(s, flat());
    }
    setOrder(chain, {0, 1, 2});
    chain.prepare(48000, kBlock);
    const float full = playConstant(chain, 0.5f, kBlock).back();
    // A slot that is faded out passes its input, so without B the level is 0.5 * 0.9 * 0.8 = 0.36,
    // against 0.18 with all three.
    const double withoutB = 0.5 * 0.9 * 0.8;
    ASSERT_NEAR(full, withoutB * 0.5, 1e-6);

    // A and C keep their order relative to each other; only B has to leave and come back, so the
    // other two must remain audible throughout.
    setOrder(chain, {0, 2, 1});
    std::vector<float> out;
    size_t commit = 0;  // first sample played in the new order
    // 60 blocks are 3840 samples, enough for a fade-out of 960, the wait for the next block start
    // and a fade-in of 960.
    for (int b = 0; b < 60; ++b) {
        const auto before = chain.playingOrder();
        const auto block = playConstant(chain, 0.5f, kBlock);
        // The order is compared around a single block, so the commit is known to the block, and
        // the block's first sample is the first one in the new order.
        if (chain.playingOrder() != before) {
            EXPECT_EQ(commit, 0u) << "committed twice";
            commit = out.size();
        }
        out.insert(out.end(), block.begin(), block.end());
        for (int s : {0, 2}) EXPECT_TRUE(chain.slotStatus(s).audible) << "slot " << s << " block " << b;
    }
    EXPECT_EQ(chain.playingOrder(), (std::vector<int>{0, 2, 1}));

    // Only B's factor moves: out = withoutB * (1 + w * (0.5 - 1)), w = B's fade.
    std::vector<double> w(out.size());
    for (size_t i = 0; i < out.size(); ++i) {
        // Solves the formula above for w: an output of 0.18 gives (1 - 0.5) / 0.5 = 1 and an
        // output of 0.36 gives 0.
        w[i] = (1.0 - out[i] / withoutB) / 0.5;
        ASSERT_GE(w[i], -1e-5) << i;
        ASSERT_LE(w[i], 1.0 + 1e-5) << i;
    }
    // One step before the end the weight is still about 2.7e-6, so the limit of 1e-6 is first
    // passed where the fade reaches 0.
    const size_t silent = static_cast<size_t>(std::find_if(w.begin(), w.end(), [](double v) { return v < 1e-6; }) - w.begin());
    EXPECT_NEAR(static_cast<double>(silent), 960.0, 2.0) << "B's fade-out";
    ASSERT_GT(commit, silent) << "the order changed while B was audible";
    EXPECT_LE(commit - silent, static_cast<size_t>(kBlock) + 2);  // at the next block start
    // The search starts at the commit because w is also 1 at the very beginning, before B has
    // faded out.
    const size_t full_again = static_cast<size_t>(std::find_if(w.begin() + static_cast<long>(commit), w.end(),
                                                               [](double v) { return v > 1.0 - 1e-6; }) - w.begin());
    // The sample at the commit already carries the first step, so step 960 lies 959 samples later.
    EXPECT_NEAR(static_cast<double>(full_again - commit), 959.0, 2.0) << "B's fade-in";
    EXPECT_NEAR(out.back(), full, 1e-6);
}

TEST(NamChainProcess, EmptyingTheOrderFadesAllOutThenTheClip) {
    TempDir dir;
    NamChain chain;
    for (int s = 0; s < 2; ++s) {
        chain.loadSlot(s, dir.write("s" + std::to_string(s) + ".nam", linearCapture({1.0f})).string(), 48000, false);
        chain.setSlotSettings(s, flat());
    }
    setOrder(chain, {0, 1});
    chain.prepare(48000, kBlock);
    // An input of 3 lies in the range that the clip alters, while captures of gain 1 leave it
    // alone, so the output shows the state of the clip alone.
    const float clipped = OlvarenVesh::softClipSample(3.0f);
    EXPECT_EQ(firstAway(playConstant(chain, 3.0f, kBlock), clipped), static_cast<size_t>(kBlock));
    // Two fades follow one another: the slots fade out first, and only then does the order become
    // empty and the clip leave.
    setOrder(chain, {});
    const auto out = playConstant(chain, 3.0f, 4096);
    EXPECT_TRUE(chain.playingOrder().empty());
    // The slots' fades are invisible here (their wet equals their dry);
    // after the commit the clip fades out over 20 ms.
    const size_t start = firstAway(out, clipped);
    // The commit waits for a block start, so it may come up to one block of 64 after the 960
    // samples of the slots' fades.
    EXPECT_NEAR(static_cast<double>(start), 960.0, 64.0) << "the order did not wait for the fades";
    for (size_t k = 1; k <= 960; ++k) {
        // The weight of the clip falls from 1 to 0, taking the output from the clipped level up to
        // the plain input of 3.
        const double w = raisedCosine(1.0 - k / 960.0);
        ASSERT_NEAR(out[start + k - 1], 3.0 + w * (clipped - 3.0), 5e-5) << k;
    }
    EXPECT_EQ(firstAway(out, 3.0f, start + 960), out.size());
    for (int s = 0; s < 2; ++s) EXPECT_FALSE(chain.slotStatus(s).inOrder);
}

TEST(NamChainProcess, OutputModesApplyTheCaptureLevels) {
    const auto levels = nlohmann::json{{"loudness", -24.0}, {"input_level_dbu", 8.0}, {"output_level_dbu", 7.0}};
    struct Case {
        const char* name;
        nlohmann::json metadata;
        int mode;
        bool calibrateInput;
        double expectedDb;
    };
    // Calibration: input 14 dBu, output 4 dBu.
    const Case cases[] = {
        {"raw", levels, 0, false, 0.0},
        {"normalized", levels, 1, false, -18.0 + 24.0},
        {"calibrated", levels, 2, false, 7.0 - 4.0},
        {"calibrated input", levels, 0, true, 14.0 - 8.0},
        {"calibrated without output level", {{"loudness", -20.0}}, 2, false, 2.0},
        {"normalized without loudness", {{"output_level_dbu", 7.0}}, 1, false, 0.0},
        {"calibrate input without input level", levels, 0, true, 0.0},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto metadata = c.metadata;
        // This case is recognised by its name. If the name is changed in one place only, the input
        // level stays in the metadata and the gain is 6 dB instead of 0.
        if (std::string(c.name) == "calibrate input without input level") metadata.erase("input_level_dbu");
        NamChain chain;
        chain.loadSlot(0, dir.write(std::string(c.name) + ".nam", linearCapture({1.0f}, metadata)).string(), 48000,
                       false);
        auto settings = flat();
        settings.outputMode = c.mode;
        settings.calibrateInput = c.calibrateInput;
        chain.setSlotSettings(0, settings);
        chain.setCalibration(14.0f, 4.0f);
        setOrder(chain, {0});
        chain.prepare(48000, kBlock);
        // At the largest gain of the table, 6 dB, 0.25 becomes about 0.5, so the level is read
        // from an undistorted sample.
        const auto out = playConstant(chain, 0.25f, kBlock);
        EXPECT_NEAR(20.0 * std::log10(out.back() / 0.25), c.expectedDb, 1e-4);
    }
}

// Mean power in dB over the samples from the start index on, which must lie below x.size() or the
// division is by zero. A sine of amplitude 0.25 has a mean square of 0.03125, or about -15.05 dB.
double rmsDb(const std::vector<float>& x, size_t from) {
    double sum = 0.0;
    for (size_t i = from; i < x.size(); ++i) sum += static_cast<double>(x[i]) * x[i];
    return 10.0 * std::log10(sum / static_cast<double>(x.size() - from));
}

TEST(NamChainProcess, ToneBandsShapeTheWetSignal) {
    TempDir dir;
    const auto file = dir.write("a.nam", linearCapture({1.0f})).string();
    std::vector<float> sine(48000);
    // 30 Hz has a period of 1600 samples, so the second half of the signal holds exactly 15
    // periods and its RMS does not depend on the phase.
    for (size_t i = 0; i < sine.size(); ++i) sine[i] = 0.25f * static_cast<float>(std::sin(2.0 * M_PI * 30.0 * i / 48000.0));
    struct Case {
        bool toneOn;
        float bass;
        bool flatInitially;  // prepared flat, then the bass moves (a glide)
        double liftDb;
    };
    // Bass at 5 is neutral, and with the tone stage off the bass setting has no effect; both must
    // return the input bit for bit. Only the third case changes the sound, by about 10 dB at 30
    // Hz.
    const Case cases[] = {{true, 5.0f, false, 0.0}, {false, 10.0f, false, 0.0}, {true, 10.0f, true, 10.0}};
    for (const Case& c : cases) {
        NamChain chain;
        chain.loadSlot(0, file, 48000, false);
        ChainSlotSettings settings;
        settings.toneOn = c.toneOn;
        chain.setSlotSettings(0, settings);
        setOrder(chain, {0});
        chain.prepare(48000, kBlock);
        // Set after prepare, so the bass moves while the chain plays.
        settings.bass = c.bass;
        chain.setSlotSettings(0, settings);
        auto y = sine;
        play(chain, y, kBlock);
        if (c.liftDb == 0.0) {
            for (size_t i = 0; i < y.size(); ++i) ASSERT_EQ(y[i], sine[i]) << i;
        } else {
            // Only the last half second is measured, by when the glide has ended. The tolerance
            // allows for the band not giving its full lift at 30 Hz.
            EXPECT_NEAR(rmsDb(y, 24000) - rmsDb(sine, 24000), c.liftDb, 0.5);
        }
    }
}

TEST(NamChainProcess, ARealCaptureSoundsAsItsModelAlone) {
    if (!haveTestdata()) GTEST_SKIP() << "no NAM test data at " << testdataNam();
    const std::string path = testCapture("core_wavenet_a1_standard.nam");
    const auto input = nam_test::readF32(testdataNam() + "/input_48k.f32");
    ASSERT_FALSE(input.empty());
    std::string error;
    auto model = vesh::CaptureModel::create(nam_test::readText(path), 48000, 512, 1.0f, &error);
    ASSERT_TRUE(model) << error;
    std::vector<float> reference(input.size());
    // The last block may be shorter than 512 samples, hence the min.
    for (size_t pos = 0; pos < input.size(); pos += 512)
        model->process(input.data() + pos, reference.data() + pos, static_cast<int>(std::min<size_t>(512, input.size() - pos)));

    NamChain chain;
    chain.loadSlot(0, path, 48000, false);
    chain.setSlotSettings(0, flat());
    setOrder(chain, {0});
    chain.prepare(48000, 512);
    auto y = input;
    play(chain, y, 512);
    size_t compared = 0;
    for (size_t i = 0; i < y.size(); ++i) {
        // Above 1 the chain's soft clip may act, which the bare model does not have, so those
        // samples are not compared.
        if (std::fabs(reference[i]) > 1.0f) continue;
        ASSERT_NEAR(y[i], reference[i], 1e-6) << i;
        ++compared;
    }
    // Guards against a pass in which nearly everything was skipped as too loud.
    EXPECT_GT(compared, y.size() / 2);
}

TEST(NamChainProcess, ProcessAllocatesNothing) {
    TempDir dir;
    NamChain chain;
    for (int s = 0; s < 3; ++s) {
        // Slot 1 has a 44100 Hz capture in a 48000 Hz chain, so the resampling path is counted as
        // well.
        chain.loadSlot(s, dir.write("s" + std::to_string(s) + ".nam", identityWaveNet(s == 1 ? 44100 : 48000)).string(),
                       0, false);
        chain.setSlotSettings(s, {});
    }
    setOrder(chain, {0, 1, 2});
    chain.prepare(48000, kBlock);
    // A model waiting to be handed over while the slot plays.
    chain.loadSlot(0, dir.write("next.nam", linearCapture({0.5f})).string(), 48000, false);
    ASSERT_TRUE(waitUntil([&] { return chain.slotStatus(0).state == OlvarenVesh::kSlotReady; }));
    std::vector<float> x = noise(kBlock * 200, 3, 0.5f);
    auto settings = ChainSlotSettings{};
    // A plain array passed directly to the chain: the setOrder helper above builds a vector and
    // would itself allocate.
    const int reordered[] = {2, 1};
    const long allocations = vesh::test::countAllocations([&] {
        for (int b = 0; b < 200; ++b) {
            // Drops slot 0 and swaps the other two, so the count covers slots leaving and moving.
            if (b == 20) chain.setOrder(reordered, 2);
            // Slot 2 is bypassed at block 60 and switched back at block 120. The 3840 samples
            // between are 80 ms, long enough for the 20 ms fade to finish before it is reversed.
            if (b == 60 || b == 120) {
                settings.bass = 9.0f;
                settings.outputLevelDb = -6.0f;
                settings.bypass = b == 60;
                chain.setSlotSettings(2, settings);
            }
            chain.process(x.data() + b * kBlock, kBlock);
        }
    });
    EXPECT_EQ(allocations, 0);
}

}  // namespace
