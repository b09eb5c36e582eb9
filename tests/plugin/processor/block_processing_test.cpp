/*
 * Runs the processor's process call from the host side against fake stages. A test builds a Rig,
 * which fills a FakeWorld and then makes a processor on it, changes gains or failures in the
 * fakes, hands in a HostBlock and reads back samples, parameters, latency or the tuner feed. What
 * the processor needs at its making goes through the Rig's adjust function; start then runs
 * initialize, setup and setActive, and blocks follow. Levels, fades and meters carry over from
 * block to block, so in tests with several blocks their order counts.
 */
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <optional>
#include <utility>
#include <vector>
#include <xmmintrin.h>

#include <gtest/gtest.h>

#include "dsp/support/gain_ramp.h"
#include "sdk/vst3/host/parameter_changes.h"
#include "sdk/vst3/vst/process_context.h"
#include "tests/plugin/processor/processor_test_support.h"
#include "tests/support/alloc_counter.h"

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;
using vesh::test::FakeWorld;
using vesh::test::ProcessorHandle;

// The host side of one process call: input and output buses with their
// own sample buffers.
struct HostBlock {
    std::vector<std::vector<float>> in, out;
    std::vector<float*> inPtr, outPtr;
    AudioBusBuffers inBus, outBus;
    ProcessData data;

    // Outputs start at 7.0 rather than 0, so a sample that process leaves unwritten shows up even
    // where silence is expected. Without input channels the data carries zero input buses and a
    // null pointer; there is one output bus in either case.
    HostBlock(int inChannels, int outChannels, int n) {
        in.assign(static_cast<std::size_t>(inChannels), std::vector<float>(static_cast<std::size_t>(n), 0.0f));
        out.assign(static_cast<std::size_t>(outChannels), std::vector<float>(static_cast<std::size_t>(n), 7.0f));
        for (auto& c : in) inPtr.push_back(c.data());
        for (auto& c : out) outPtr.push_back(c.data());
        inBus.numChannels = inChannels;
        inBus.channelBuffers32 = inPtr.data();
        outBus.numChannels = outChannels;
        outBus.channelBuffers32 = outPtr.data();
        data.numSamples = n;
        data.numInputs = inChannels > 0 ? 1 : 0;
        // These pointers lead back into this same object, so a copied or moved HostBlock would
        // still refer to the buses of the old one.
        data.inputs = inChannels > 0 ? &inBus : nullptr;
        data.numOutputs = 1;
        data.outputs = &outBus;
    }
    void fill(int channel, const std::function<float(int)>& f) {
        auto& c = in[static_cast<std::size_t>(channel)];
        for (std::size_t i = 0; i < c.size(); ++i) c[i] = f(static_cast<int>(i));
    }
};

// Begins at 0.001 rather than 0 and rises by 0.001 per sample, so a lost, repeated or shifted
// sample changes the value compared.
float ramp(int i) { return 0.001f * static_cast<float>(i + 1); }

// A processor together with the fakes it runs on. The member order matters: p is declared after
// world and is therefore destroyed first, while the world still exists.
struct Rig {
    FakeWorld world;
    std::unique_ptr<ProcessorHandle> p;

    // The processor is made last, so that it is built on the world as adjust left it. An empty
    // adjust is skipped, since calling an empty std::function throws.
    explicit Rig(int channels = 1, const std::function<void(FakeWorld&)>& adjust = {}) {
        world.installChannels(channels);
        if (adjust) adjust(world);
        p = std::make_unique<ProcessorHandle>(world);
    }
    // Kept out of the constructor, because ASSERT needs a function returning void and some tests
    // run blocks before setup. A failed ASSERT here ends only start, not the calling test.
    void start(double rate = 48000.0, int block = 512) {
        ASSERT_EQ(p->initialize(), kResultOk);
        ASSERT_EQ(p->setup(rate, block), kResultOk);
        ASSERT_EQ((*p)->setActive(true), kResultOk);
    }
    OlvarenVesh::OlvarenVeshProcessor* operator->() const { return p->processor.get(); }
    tresult run(HostBlock& b) { return (*p)->process(b.data); }
};

TEST(BlockProcessing, LongBlocksRunInChunksOfTheMaximumBlock) {
    Rig rig;
    rig.start(48000.0, 512);
    rig.world.chain->chunkCount = 0;
    HostBlock b(2, 2, 1500);
    b.fill(0, ramp);
    b.fill(1, ramp);
    ASSERT_EQ(rig.run(b), kResultOk);
    // 1500 samples split as 512 + 512 + 476. The count is a fatal check, so the entries of chunks
    // are read only once three are known to be there.
    ASSERT_EQ(rig.world.chain->chunkCount, 3);
    EXPECT_EQ(rig.world.chain->chunks[0], 512);
    EXPECT_EQ(rig.world.chain->chunks[1], 512);
    EXPECT_EQ(rig.world.chain->chunks[2], 476);
    for (int i = 0; i < 1500; ++i) ASSERT_FLOAT_EQ(b.out[0][static_cast<std::size_t>(i)], ramp(i)) << i;
}

TEST(BlockProcessing, AmpChannelIsTakenBeforeTheBlocksKnobChanges) {
    // Channel 2's knobs have names of their own, so a switch to it loads its
    // memory instead of carrying the values of channel 0's same-named knobs.
    Rig rig(3, [](FakeWorld& w) {
        const char* names[] = {"drive", "presence", "level"};
        for (std::size_t k = 0; k < 3; ++k) w.channels[2].knobs[k].name = names[k];
        w.model = OlvarenVesh::AmpParamModel::build({w.channels.begin(), w.channels.end()});
    });
    rig.start();
    const auto block = [&](std::initializer_list<std::pair<int, double>> points) {
        Host::ParameterChanges changes;
        for (const auto& [id, value] : points) changes.add(id, 0, value);
        HostBlock b(2, 2, 128);
        b.data.inputParameterChanges = &changes;
        ASSERT_EQ(rig.run(b), kResultOk);
    };
    // Channel 2 remembers 0.5 for its third knob.
    block({{300, 2.5 / 32.0}});
    block({{302, 0.5}});
    // The values aim at the middle of a step: 2.5 / 32 selects channel 2 and 0.5 / 32 channel 0,
    // so rounding cannot tip them into a neighbour.
    block({{300, 0.5 / 32.0}});
    ASSERT_EQ(rig->memoryChannel(), 0);
    // The block's own 0.9 must win over the memory the switch loads.
    Host::ParameterChanges changes;
    // The knob is queued ahead of the channel switch: taken in queue order, 0.9 would be set first
    // and then replaced by the remembered 0.5. Of the knob's two points, the later one at sample
    // 100 must remain.
    changes.add(302, 0, 0.1);
    changes.add(302, 100, 0.9);
    changes.add(300, 0, 2.5 / 32.0);
    HostBlock b(2, 2, 128);
    b.data.inputParameterChanges = &changes;
    ASSERT_EQ(rig.run(b), kResultOk);
    EXPECT_EQ(rig->memoryChannel(), 2);
    EXPECT_FLOAT_EQ(rig->paramValue(302), 0.9f);
}

TEST(BlockProcessing, DenormalModeHoldsInsideAndIsGivenBack) {
    Rig rig;
    rig.start();
    const unsigned caller = _mm_getcsr();
    for (bool throws : {false, true}) {
        rig.world.gate->throwInProcess = throws;
        HostBlock b(2, 2, 64);
        b.fill(0, ramp);
        b.fill(1, ramp);
        EXPECT_EQ(rig.run(b), throws ? kInternalError : kResultOk);
        // 0x8000 is flush-to-zero and 0x0040 denormals-are-zero. The gate noted the register while
        // it ran, so both must have been on inside process.
        EXPECT_EQ(rig.world.gate->mxcsr & 0x8040u, 0x8040u);
        EXPECT_EQ(_mm_getcsr(), caller) << throws;
        if (throws) {
            for (const auto& c : b.out)
                for (float v : c) ASSERT_EQ(v, 0.0f) << "a failed block is silent";
        }
    }
}

TEST(BlockProcessing, UnpreparedPassThroughAndMissingInputs) {
    struct Case {
        int inChannels;
        int outChannels;
        bool nullInputs;
        std::vector<float> expected;  // per output channel, for input channels 1.0 and 3.0
    };
    // Two channels into one are averaged, (1 + 3) / 2 = 2, and one into two is copied to both.
    // Without input channels, or with a null buffer array, the output must be overwritten with
    // silence.
    const std::vector<Case> cases = {
        {2, 2, false, {1.0f, 3.0f}},
        {1, 2, false, {1.0f, 1.0f}},
        {2, 1, false, {2.0f}},
        {0, 2, false, {0.0f, 0.0f}},
        {2, 2, true, {0.0f, 0.0f}},
    };
    for (bool prepared : {false, true}) {
        for (const Case& c : cases) {
            Rig rig(1, [](FakeWorld& w) { w.withStages = false; });
            ASSERT_EQ(rig.p->initialize(), kResultOk);
            if (prepared) ASSERT_EQ(rig.p->setup(48000.0, 64), kResultOk);
            // After setup just the two cases without usable input remain, {0, 2} and the one with
            // null inputs; the other three run only before setup.
            if (prepared && (c.nullInputs || c.inChannels == 0) == false) continue;  // prepared paths below
            HostBlock b(c.inChannels, c.outChannels, 32);
            for (int ch = 0; ch < c.inChannels; ++ch) b.fill(ch, [ch](int) { return ch == 0 ? 1.0f : 3.0f; });
            if (c.nullInputs) b.inBus.channelBuffers32 = nullptr;
            ASSERT_EQ(rig.run(b), kResultOk);
            for (int ch = 0; ch < c.outChannels; ++ch)
                for (float v : b.out[static_cast<std::size_t>(ch)])
                    ASSERT_FLOAT_EQ(v, c.expected[static_cast<std::size_t>(ch)])
                        << c.inChannels << "->" << c.outChannels << " prepared " << prepared;
        }
    }
}

TEST(BlockProcessing, PreparedMonoOutputAveragesTheCabinetPair) {
    Rig rig;
    rig.start();
    // The cabinet gives 1 and 3 times its input, and (1 + 3) / 2 is the factor 2 checked below;
    // taking just one side would give 1 or 3.
    rig.world.cab->leftGain = 1.0f;
    rig.world.cab->rightGain = 3.0f;
    HostBlock b(1, 1, 64);
    b.fill(0, ramp);
    ASSERT_EQ(rig.run(b), kResultOk);
    for (int i = 0; i < 64; ++i) EXPECT_FLOAT_EQ(b.out[0][static_cast<std::size_t>(i)], 2.0f * ramp(i));
}

TEST(BlockProcessing, EmptyBlockTakesParametersButSkipsTheMeter) {
    std::int64_t now = 0;
    // Every reading moves the clock on by 1 ms, so a meter that did measure this block would see
    // time pass. A block of zero samples has no duration to relate that time to.
    Rig rig(1, [&](FakeWorld& w) { w.clock = [&now] { return now += 1000000; }; });
    rig.start();
    Host::ParameterChanges changes;
    changes.add(200, 0, 0.75);
    HostBlock b(2, 2, 0);
    b.data.inputParameterChanges = &changes;
    ASSERT_EQ(rig.run(b), kResultOk);
    EXPECT_FLOAT_EQ(rig->paramValue(200), 0.75f);
    EXPECT_EQ(rig->cpuLoadPercent(), 0.0);
    EXPECT_FALSE(rig->tunerFeed()->meterValid.load());
}

TEST(BlockProcessing, MeterFollowsTheBlocksShareOfItsDuration) {
    std::int64_t now = 0;
    Rig rig(1, [&](FakeWorld& w) { w.clock = [&now] { return now += 500000; }; });
    rig.start(48000.0, 64);
    HostBlock b(2, 2, 64);
    // The block lasts about 1.333 ms, so 0.5 ms of work is a load of 37.5 %. This counts on
    // exactly one clock step between the start and end readings of a block.
    const double h = 64.0 / 48000.0;
    const double load = 0.5e-3 / h * 100.0;  // every call sees 0.5 ms pass
    double cpu = 0.0;
    for (int block = 0; block < 3; ++block) {
        ASSERT_EQ(rig.run(b), kResultOk);
        // One-pole smoothing with a time constant of 0.5 s, its factor following the block length:
        // here 1 - exp(-0.002667) is about 0.00266, so the first block moves the meter from 0 to
        // about 0.1 %.
        cpu += (1.0 - std::exp(-2.0 * h)) * (load - cpu);
        EXPECT_NEAR(rig->cpuLoadPercent(), cpu, 1e-9);
    }
    EXPECT_TRUE(rig->tunerFeed()->meterValid.load());
    EXPECT_NEAR(rig->tunerFeed()->pluginCpu.load(), cpu, 1e-5);
}

TEST(BlockProcessing, TempoReachesTheSlotsOnlyWhenValid) {
    Rig rig;
    rig.start();
    ProcessContext context{};
    context.tempo = 90.0;
    HostBlock b(2, 2, 16);
    ASSERT_EQ(rig.run(b), kResultOk);
    EXPECT_EQ(rig->effectSlot(0).tempo(), 120.0) << "no context";
    b.data.processContext = &context;
    ASSERT_EQ(rig.run(b), kResultOk);
    EXPECT_EQ(rig->effectSlot(0).tempo(), 120.0) << "tempo not valid";
    context.state = ProcessContext::kTempoValid;
    ASSERT_EQ(rig.run(b), kResultOk);
    for (int k = 0; k < 8; ++k) EXPECT_EQ(rig->effectSlot(k).tempo(), 90.0);
}

TEST(BlockProcessing, PresetLoadWindowOpensWhileUnpreparedAndCountsDown) {
    Rig rig;
    ASSERT_EQ(rig.p->initialize(), kResultOk);
    rig->requestPresetLoadWindow();
    HostBlock b(2, 2, 100);
    ASSERT_EQ(rig.run(b), kResultOk);
    // The window shrinks by the length of each block, even without setup: 12000 becomes 11900
    // after 100 samples and 11600 after 300 more.
    EXPECT_EQ(rig->presetLoadWindowSamples(), 12000 - 100);
    HostBlock c(2, 2, 300);
    ASSERT_EQ(rig.run(c), kResultOk);
    EXPECT_EQ(rig->presetLoadWindowSamples(), 12000 - 400);
}

// The trim and output ramps as processBlock drives them: from the level the
// last block ended on to the new one across this block, the output's two
// channels with one ramp.
TEST(BlockProcessing, GainRampsAreLinearAndSkipUnity) {
    struct Case {
        float from, to;
        float first, last;
    };
    const float g = std::pow(10.0f, 6.0f / 20.0f);
    const std::vector<Case> cases = {
        {1.0f, 1.0f, 1.0f, 1.0f},
        {1.0f, g, 1.0f + (g - 1.0f) / 64.0f, g},
        {g, g, g, g},
    };
    for (const Case& c : cases) {
        vesh::dsp::GainRamp mono, stereo;
        mono.set(c.from);
        stereo.set(c.from);
        // The step is added before a sample is played: from 1 to about 1.9953 over 64 samples, the
        // first gain is 1 + 0.9953 / 64, about 1.01555, and the last is the target itself.
        mono.rampTo(c.to, 64);
        stereo.rampTo(c.to, 64);
        std::vector<float> x(64, 1.0f), left(64, 1.0f), right(64, 1.0f);
        mono.process(x.data(), x.data(), 64);
        stereo.processStereo(left.data(), right.data(), 64);
        // Both stereo channels are held to the mono figures, so the right one must not continue
        // where the left one ended. The last sample is compared exactly, because the next ramp
        // starts from that level.
        for (const std::vector<float>* y : {&x, &left, &right}) {
            EXPECT_FLOAT_EQ(y->front(), c.first) << c.from << " " << c.to;
            EXPECT_EQ(y->back(), c.last) << c.from << " " << c.to;
        }
    }
    vesh::dsp::GainRamp unity;
    unity.rampTo(1.0f, 4);
    std::vector<float> nan(4, std::nanf("")), nanRight(4, std::nanf(""));
    unity.process(nan.data(), nan.data(), 4);
    unity.processStereo(nan.data(), nanRight.data(), 4);
    EXPECT_TRUE(std::isnan(nan[0]) && std::isnan(nanRight[0])) << "unity leaves the buffer untouched";
}

// Distance of two finite floats in units in the last place (+0 and -0 are one).
std::int64_t ulpDistance(float a, float b) {
    // Float bits are sign and magnitude, so negative values would count the wrong way. Negating
    // their magnitude gives one rising scale: 1.0f and the next float above it differ by 1, and -0
    // maps to 0 like +0. 64 bits keep the distance between large values of opposite sign from
    // overflowing.
    const auto ordered = [](float v) {
        std::int32_t bits = 0;
        std::memcpy(&bits, &v, sizeof v);
        return bits < 0 ? -static_cast<std::int64_t>(bits & 0x7fffffff) : static_cast<std::int64_t>(bits);
    };
    return std::abs(ordered(a) - ordered(b));
}

// The block ramp the processor's levels have always played: from + k (to -
// from) / n summed sample by sample; a level that does not move is one
// multiply, unity none. Its sum ends near `to`, off by the rounding of n
// additions (up to 0.8 % after 4096 samples between +-24 dB).
void referenceBlockRamp(float* x, int n, float from, float to) {
    if (from == 1.0f && to == 1.0f) return;
    if (from == to) {
        for (int i = 0; i < n; ++i) x[i] *= to;
        return;
    }
    const float step = (to - from) / static_cast<float>(n);
    float g = from;
    for (int i = 0; i < n; ++i) {
        // Added before the multiply, so from 1 to 2 over 4 samples the gains are 1.25, 1.5, 1.75
        // and 2.
        g += step;
        x[i] *= g;
    }
}

TEST(BlockProcessing, LevelRampsPlayTheBlockRampFormula) {
    struct Case {
        double inFromDb, inToDb, outFromDb, outToDb;
        int n;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 64},          {6, 6, -3, -3, 64},     {0, 6, 0, 0, 64},     {0, 0, 0, -24, 512},
        {-24, 24, 24, -24, 4096},  {3.5, -7.25, 12, 1, 7}, {-10, 0, 0, 10, 1},   {24, -24, -24, 24, 1000},
        {-0.1, 0.1, 0.1, -0.1, 333},
    };
    const auto normalized = [](double db) { return (db + 24.0) / 48.0; };
    const auto signal = [](int i) { return 0.5f * std::sin(0.05f * static_cast<float>(i)) + 0.25f; };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.inFromDb << " " << c.inToDb << " " << c.outFromDb << " "
                                          << c.outToDb << " n " << c.n);
        Rig rig(1, [](FakeWorld& w) { w.withStages = false; });
        // The maximum block equals the longest case, so no case is cut into chunks and its ramp
        // spans the whole block.
        rig.start(48000.0, 4096);
        const auto block = [&](std::optional<std::pair<double, double>> levels) {
            Host::ParameterChanges changes;
            if (levels) {
                changes.add(200, 0, normalized(levels->first));
                changes.add(900, 0, normalized(levels->second));
            }
            HostBlock b(1, 2, c.n);
            b.fill(0, signal);
            b.data.inputParameterChanges = &changes;
            // Must be read before the run, which moves these levels on; the gains read afterwards
            // are the ends of the same ramps.
            const float inFrom = rig->inputGainPrevious(), outFrom = rig->outputGainPrevious();
            EXPECT_EQ(rig.run(b), kResultOk);
            std::vector<float> expected = b.in[0];
            referenceBlockRamp(expected.data(), c.n, inFrom, rig->inputGain());
            referenceBlockRamp(expected.data(), c.n, outFrom, rig->outputGain());
            return std::make_pair(b.out, expected);
        };
        block(std::make_pair(c.inFromDb, c.outFromDb));
        // Settled: exactly the one multiply per level, or nothing at unity.
        const auto [settled, settledExpected] = block(std::nullopt);
        EXPECT_EQ(settled[0], settledExpected);
        EXPECT_EQ(settled[1], settledExpected);
        // Moving: the formula within float rounding, and the last sample exactly
        // on the new levels, where the next block goes on.
        const auto [moved, movedExpected] = block(std::make_pair(c.inToDb, c.outToDb));
        std::int64_t worst = 0;
        for (int i = 0; i < c.n; ++i) {
            const auto k = static_cast<std::size_t>(i);
            // The last sample is left out because the summed reference only comes near the new
            // level, whereas the check after the loop wants it reached exactly. With n = 1 nothing
            // but that last sample exists.
            if (i + 1 < c.n) worst = std::max(worst, ulpDistance(moved[0][k], movedExpected[k]));
            ASSERT_EQ(moved[0][k], moved[1][k]) << i;
        }
        EXPECT_LE(worst, 2);
        EXPECT_EQ(moved[0].back(), signal(c.n - 1) * rig->inputGain() * rig->outputGain());
    }
}

// The stage's output against its input, through process with no other stage.
std::vector<float> throughAmp(Rig& rig, int n) {
    HostBlock b(1, 2, n);
    b.fill(0, ramp);
    EXPECT_EQ(rig.run(b), kResultOk);
    return b.out[0];
}

TEST(BlockProcessing, AmpStageDelaysItsDryPathByTheEngineLatency) {
    struct Case {
        const char* what;
        int variant;
        bool bypassed;
        int channels;
        int delay;
    };
    const std::vector<Case> cases = {
        {"bypassed", 0, true, 1, 100},
        {"no variant for the switches", -1, false, 1, 100},
        {"no installed amp", 0, true, 0, 0},
    };
    for (const Case& c : cases) {
        Rig rig(c.channels, [&](FakeWorld& w) {
            w.withStages = false;
            w.engineLatency = 100;
            w.variantSlot = c.variant;
        });
        ASSERT_TRUE(rig->setParamValue(327, c.bypassed ? 1.0 : 0.0));
        rig.start(48000.0, 256);
        EXPECT_EQ(rig->getLatencySamples(), static_cast<uint32>(c.delay)) << c.what;
        rig.world.engine->gain = 5.0f;  // a wet signal would show
        const auto out = throughAmp(rig, 256);
        // With a delay of 100 the output is 0 up to sample 99, and sample 100 carries ramp(0),
        // which is 0.001. Without an amp the input passes straight through.
        for (int i = 0; i < 256; ++i)
            ASSERT_FLOAT_EQ(out[static_cast<std::size_t>(i)], i < c.delay ? 0.0f : ramp(i - c.delay)) << c.what << " " << i;
    }
}

TEST(BlockProcessing, AmpBypassCrossfadeLastsTwentyFiveMilliseconds) {
    struct Case {
        double rate;
        int samples;
    };
    for (const Case& c : {Case{48000.0, 1200}, Case{8000.0, 200}}) {
        Rig rig(1, [](FakeWorld& w) { w.withStages = false; });
        rig.start(c.rate, 2048);
        rig.world.engine->gain = 0.0f;  // the output is (1 - w) times the dry input
        Host::ParameterChanges changes;
        changes.add(327, 0, 1.0);
        // One sample short of the fade: the mix must still be above 0 after 1199 samples and
        // exactly 0 after the single sample of the next block.
        HostBlock b(1, 2, c.samples - 1);
        b.fill(0, [](int) { return 1.0f; });
        b.data.inputParameterChanges = &changes;
        ASSERT_EQ(rig.run(b), kResultOk);
        EXPECT_GT(rig->ampMix(), 0.0f) << c.rate;
        const int half = c.samples / 2 - 1;
        // For 1200 samples half is 599, so 600 steps are done, the mix is 0.5 and the raised
        // cosine gives w = 0.5, leaving half the dry input.
        const float mix = 1.0f - static_cast<float>(half + 1) / static_cast<float>(c.samples);
        const float w = 0.5f - 0.5f * std::cos(std::numbers::pi_v<float> * mix);
        EXPECT_NEAR(b.out[0][static_cast<std::size_t>(half)], 1.0f - w, 1e-4f) << c.rate;
        HostBlock last(1, 2, 1);
        last.fill(0, [](int) { return 1.0f; });
        ASSERT_EQ(rig.run(last), kResultOk);
        EXPECT_EQ(rig->ampMix(), 0.0f) << c.rate;
        EXPECT_FLOAT_EQ(last.out[0][0], 1.0f);
    }
}

TEST(BlockProcessing, TunerHearsTheTrimmedInputBeforeTheGate) {
    Rig rig;
    rig.start(48000.0, 64);
    auto feed = rig->tunerFeed();
    rig.world.gate->scale = 0.0f;
    ASSERT_TRUE(rig->setParamValue(200, 1.0));  // +24 dB
    HostBlock b(1, 2, 64);
    b.fill(0, [](int) { return 0.01f; });
    ASSERT_EQ(rig.run(b), kResultOk);
    EXPECT_EQ(feed->writeCount.load(), 0u) << "not listening";

    feed->listening = true;
    ASSERT_EQ(rig.run(b), kResultOk);
    ASSERT_EQ(feed->writeCount.load(), 64u);
    // +24 dB is a factor of 15.848932, so 0.01 arrives as about 0.1585, although the gate lets
    // nothing through. Index 63 is the last sample written, as the earlier block wrote none.
    EXPECT_NEAR(feed->ring()[63], 0.01f * 15.848932f, 1e-6f);
}

TEST(BlockProcessing, PeaksHoldUntilTheReaderTakesThem) {
    Rig rig;
    rig.start(48000.0, 64);
    auto feed = rig->tunerFeed();
    rig.world.chain->gain = 2.0f;
    // The larger peak comes first and is negative, so reading 0.3 shows that the magnitude counts
    // and that the quieter second block does not replace it. The chain doubles it to 0.6 at the
    // output.
    for (float peak : {0.3f, 0.2f}) {
        HostBlock b(1, 2, 64);
        b.fill(0, [peak](int i) { return i == 10 ? -peak : 0.0f; });
        ASSERT_EQ(rig.run(b), kResultOk);
    }
    EXPECT_FLOAT_EQ(OlvarenVesh::TunerFeed::takePeak(feed->inputPeak), 0.3f);
    EXPECT_FLOAT_EQ(OlvarenVesh::TunerFeed::takePeak(feed->outputPeak), 0.6f);
    HostBlock b(1, 2, 64);
    b.fill(0, [](int i) { return i == 3 ? 0.2f : 0.0f; });
    ASSERT_EQ(rig.run(b), kResultOk);
    EXPECT_FLOAT_EQ(feed->inputPeak.load(), 0.2f);
}

TEST(BlockProcessing, WithoutAChainTheMeterIsNotValid) {
    Rig rig(1, [](FakeWorld& w) { w.withStages = false; });
    rig.start();
    HostBlock b(1, 2, 64);
    ASSERT_EQ(rig.run(b), kResultOk);
    EXPECT_FALSE(rig->tunerFeed()->meterValid.load());
    EXPECT_EQ(rig->tunerFeed()->inputPeak.load(), 0.0f);
}

TEST(BlockProcessing, MuteFadesWithinTenMilliseconds) {
    Rig rig(1, [](FakeWorld& w) { w.withStages = false; });
    rig.start(48000.0, 1024);
    auto feed = rig->tunerFeed();
    for (bool mute : {true, false}) {
        feed->mute = mute;
        HostBlock b(1, 2, 1000);
        b.fill(0, [](int) { return 1.0f; });
        ASSERT_EQ(rig.run(b), kResultOk);
        EXPECT_NE(b.out[0][0], mute ? 0.0f : 1.0f) << "a fade, not a jump";
        // 10 ms at 48 kHz are 480 samples, so from index 479 on the gain must be exactly final.
        // The second pass starts from the muted state the first one left.
        for (int i = 479; i < 1000; ++i) {
            ASSERT_EQ(b.out[0][static_cast<std::size_t>(i)], mute ? 0.0f : 1.0f) << i;
            ASSERT_EQ(b.out[1][static_cast<std::size_t>(i)], mute ? 0.0f : 1.0f) << i;
        }
    }
}

TEST(BlockProcessing, ProcessAllocatesNothingAfterSetup) {
    Rig rig(2);
    rig.start(48000.0, 128);
    Host::ParameterChanges first, second;
    // A slot's kind is sent as kind / 31, so 5 / 31 asks for kind 5 and the later 4 / 31 for the
    // kind 4 checked at the end.
    first.add(1000, 0, 5.0 / 31.0);
    first.add(1001, 0, 1.0);
    first.add(1080, 0, 7.0 / 31.0);
    first.add(1081, 0, 1.0);
    second.add(1000, 0, 4.0 / 31.0);
    second.add(300, 0, 1.0);
    second.add(303, 0, 0.2);
    HostBlock b(2, 2, 128);
    b.fill(0, ramp);
    b.fill(1, ramp);
    const long allocations = vesh::test::countAllocations([&] {
        b.data.inputParameterChanges = &first;
        rig.run(b);
        b.data.inputParameterChanges = &second;
        // 20 blocks are 2560 samples, about 53 ms: more than the 10 ms out and 10 ms in of a kind
        // switch, so the whole switch falls inside the count.
        for (int i = 0; i < 20; ++i) rig.run(b);
    });
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(rig->effectSlot(0).currentKind(), 4);
}

TEST(BlockProcessing, LatencyChangeIsReportedOnce) {
    auto fx = std::make_shared<vesh::test::FakeFxMaker>();
    fx->latency = 64;
    fx->gain = 1.0f;
    Rig rig(1, [&](FakeWorld& w) { w.fakeFx = fx; });
    rig.start(48000.0, 128);
    const uint32 before = rig->getLatencySamples();

    Host::ParameterChanges changes;
    changes.add(1000, 0, 2.0 / 31.0);
    Host::ParameterChanges full(0, 0);  // takes no report
    HostBlock b(1, 2, 128);
    b.data.inputParameterChanges = &changes;
    b.data.outputParameterChanges = &full;
    ASSERT_EQ(rig.run(b), kResultOk);
    EXPECT_EQ(rig->getLatencySamples(), before + 64);

    Host::ParameterChanges outputs;
    // Without input changes, a report in this block can only stem from the one refused before.
    b.data.inputParameterChanges = nullptr;
    b.data.outputParameterChanges = &outputs;
    ASSERT_EQ(rig.run(b), kResultOk);
    ParamValue value = 0.0;
    ASSERT_TRUE(outputs.lastValue(OlvarenVesh::OlvarenVeshProcessor::kLatencyReportParam, value)) << "retried";
    EXPECT_DOUBLE_EQ(value, 1.0 / 64.0);

    outputs.clear();
    ASSERT_EQ(rig.run(b), kResultOk);
    EXPECT_EQ(outputs.getParameterCount(), 0) << "reported once";
}

}  // namespace
