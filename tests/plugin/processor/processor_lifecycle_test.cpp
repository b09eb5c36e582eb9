/*
 * Drives the audio processor through its host-visible life: initialize, setupProcessing,
 * setActive, process, terminate and destruction. Most tests build it on a FakeWorld, which
 * supplies a fake engine and stages, takes their latencies and channels as settings, and collects
 * their calls in one shared log. A test shapes the world first, then initializes the processor,
 * then compares return codes, accessor values and log order. The feed tests follow the tuner feed
 * through its registry and the controller connection, and the last test swaps the fakes for the
 * built-in catalogue and stages.
 */
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "plugin/chain/tuner/tuner_feed_registry.h"
#include "plugin/core/plugin_ids.h"
#include "plugin/processor/processor_messages.h"
#include "tests/plugin/processor/processor_test_support.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;
using vesh::test::FakeWorld;
using vesh::test::ProcessorHandle;
using vesh::test::RecordingControllerPeer;


// The SDK name field is a fixed array of 16-bit characters. Building the string from a pointer
// reads up to the terminator, so the unused tail of the array does not take part in the
// comparison.
std::u16string busName(const BusInfo& info) { return std::u16string(reinterpret_cast<const char16_t*>(info.name)); }

// Matches a whole entry, not a prefix: an entry that carries arguments has to be spelled out with
// them.
bool logHas(const FakeWorld& world, const std::string& entry) {
    return std::find(world.log.begin(), world.log.end(), entry) != world.log.end();
}

// Positions of the entries in the log, -1 for one that is missing.
std::vector<long> logPositions(const FakeWorld& world, const std::vector<std::string>& entries) {
    std::vector<long> at;
    for (const auto& e : entries) {
        // Only the first occurrence counts. A test that wants the order of a later phase therefore
        // clears the log before it, or an earlier call with the same text would be found instead.
        const auto it = std::find(world.log.begin(), world.log.end(), e);
        at.push_back(it == world.log.end() ? -1 : static_cast<long>(it - world.log.begin()));
    }
    return at;
}

// Settings documents point at a file of the test's own.
class ProcessorLifecycle : public ::testing::Test {
protected:
    // Declaration order matters here: the settings member builds its value from dir.path(), so dir
    // has to be constructed before it.
    vesh::test::TempDir dir;
    vesh::test::ScopedEnv settings{"VESH_SETTINGS_FILE", (dir.path() / "settings.json").string()};
    FakeWorld world;

    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the caller goes on to read it. Each call replaces the former text.
    void writeSettings(const std::string& text) { std::ofstream(dir.path() / "settings.json") << text; }
};

TEST_F(ProcessorLifecycle, BusesAndControllerClass) {
    ProcessorHandle p(world);
    ASSERT_EQ(p.initialize(), kResultOk);
    struct Case {
        MediaType type;
        BusDirection dir;
        std::u16string name;
        int32 channels;
    };
    // One main bus is expected for each of these pairs. For the event bus the channel count means
    // MIDI channels, hence 16, while the audio buses count speakers.
    const Case cases[] = {
        {kAudio, kInput, u"Stereo In", 2},
        {kAudio, kOutput, u"Stereo Out", 2},
        {kEvent, kInput, u"MIDI In", 16},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(p->getBusCount(c.type, c.dir), 1);
        BusInfo info{};
        ASSERT_EQ(p->getBusInfo(c.type, c.dir, 0, info), kResultOk);
        EXPECT_EQ(busName(info), c.name);
        EXPECT_EQ(info.channelCount, c.channels);
        EXPECT_EQ(info.busType, kMain);
        EXPECT_EQ(info.flags, static_cast<uint32>(BusInfo::kDefaultActive));
    }
    EXPECT_EQ(p->getBusCount(kEvent, kOutput), 0);

    TUID cid{};
    ASSERT_EQ(p->getControllerClassId(cid), kResultTrue);
    EXPECT_EQ(FUID::fromTUID(cid), OlvarenVesh::ControllerUID);
}

TEST_F(ProcessorLifecycle, BusArrangementsAndSampleSizes) {
    ProcessorHandle p(world);
    ASSERT_EQ(p.initialize(), kResultOk);
    struct Case {
        std::vector<SpeakerArrangement> ins;
        std::vector<SpeakerArrangement> outs;
        tresult expected;
    };
    // Mono and stereo are accepted on either side in the three mixes listed. A second input bus, a
    // missing output bus, a three-speaker input and an empty output arrangement are refused. The
    // order of rows matters: the last accepted one asks for a mono output, and the check after the
    // loop relies on that.
    const Case cases[] = {
        {{SpeakerArr::kMono}, {SpeakerArr::kStereo}, kResultTrue},
        {{SpeakerArr::kStereo}, {SpeakerArr::kStereo}, kResultTrue},
        {{SpeakerArr::kStereo}, {SpeakerArr::kMono}, kResultTrue},
        {{SpeakerArr::kStereo, SpeakerArr::kStereo}, {SpeakerArr::kStereo}, kResultFalse},
        {{SpeakerArr::kStereo}, {}, kResultFalse},
        {{SpeakerArr::kStereo | SpeakerArr::kSpeakerC}, {SpeakerArr::kStereo}, kResultFalse},
        {{SpeakerArr::kStereo}, {0}, kResultFalse},
    };
    for (const auto& c : cases) {
        // setBusArrangements takes pointers to non-const arrangements, so the const rows are
        // copied first.
        auto ins = c.ins;
        auto outs = c.outs;
        EXPECT_EQ(p->setBusArrangements(ins.data(), static_cast<int32>(ins.size()), outs.data(),
                                        static_cast<int32>(outs.size())),
                  c.expected)
            << ins.size() << " " << outs.size();
    }
    // The last accepted request holds.
    SpeakerArrangement arr = 0;
    // Two of the refused rows asked for a stereo output after the mono one was accepted. Reading
    // mono here shows that a refused request is not applied in part.
    ASSERT_EQ(p->getBusArrangement(kOutput, 0, arr), kResultTrue);
    EXPECT_EQ(arr, SpeakerArr::kMono);

    EXPECT_EQ(p->canProcessSampleSize(kSample32), kResultTrue);
    EXPECT_EQ(p->canProcessSampleSize(kSample64), kResultFalse);
    // The refused call also carries 44100, so the 48000 read below is the rate the processor had
    // before any setup.
    EXPECT_EQ(p.setup(44100.0, 256, kSample64), kResultFalse);
    EXPECT_FALSE(p->isPrepared());
    EXPECT_EQ(p->sampleRate(), 48000.0);  // a refused setup changes nothing
    EXPECT_EQ(p->getTailSamples(), kInfiniteTail);
}

TEST_F(ProcessorLifecycle, SampleRateRange) {
    struct Case {
        double rate;
        bool prepared;
    };
    // Both ends of the range are included: 8000 and 768000 prepare, one hertz beyond either does
    // not. NaN needs its own row because every ordered comparison with it is false, so a test of
    // the form "below minimum or above maximum" would let it pass.
    const Case cases[] = {
        {7999.0, false},   {8000.0, true},  {48000.0, true}, {768000.0, true},
        {768001.0, false}, {0.0, false},    {-48000.0, false},
        {std::numeric_limits<double>::quiet_NaN(), false},
        {std::numeric_limits<double>::infinity(), false},
    };
    ProcessorHandle p(world);
    ASSERT_EQ(p.initialize(), kResultOk);
    for (const auto& c : cases) {
        // Each setup follows a good one, so an unprepared answer is not left over.
        ASSERT_EQ(p.setup(48000.0, 512), kResultOk);
        ASSERT_TRUE(p->isPrepared());
        // An unusable rate still answers kResultOk, unlike the 64-bit sample size, which is
        // refused outright. The host sees no error, and only isPrepared tells the two outcomes
        // apart.
        ASSERT_EQ(p.setup(c.rate, 512), kResultOk) << c.rate;
        EXPECT_EQ(p->isPrepared(), c.prepared) << c.rate;
        EXPECT_TRUE(p->dirty()) << c.rate;
        // The good setup just before may have left a latency behind, so an unprepared processor
        // has to report zero rather than the old figure.
        if (!c.prepared) {
            EXPECT_EQ(p->getLatencySamples(), 0u) << c.rate;
        }
    }
}

TEST_F(ProcessorLifecycle, MaximumBlockIsAtLeastOne) {
    struct Case {
        int32 requested;
        int32 block;
    };
    // Zero and negative block sizes are raised to 1, so the work buffer has at least one sample.
    // Larger requests are taken as they are, and the buffer length equals the block exactly.
    const Case cases[] = {{0, 1}, {-5, 1}, {1, 1}, {512, 512}, {4096, 4096}};
    ProcessorHandle p(world);
    ASSERT_EQ(p.initialize(), kResultOk);
    for (const auto& c : cases) {
        ASSERT_EQ(p.setup(48000.0, c.requested), kResultOk);
        EXPECT_TRUE(p->isPrepared()) << c.requested;
        EXPECT_EQ(p->maxBlock(), c.block) << c.requested;
        EXPECT_EQ(p->workBufferSize(), static_cast<std::size_t>(c.block)) << c.requested;
    }
}

TEST_F(ProcessorLifecycle, DryRingFollowsThePlayableEngineLatency) {
    struct Case {
        int latency;
        int slots;
        int channels;
        int32 block;
        std::size_t ring;
        int32 engineLatency;
    };
    // The ring holds latency + block + 1 samples rounded up to a power of two. 37 + 512 + 1 = 550
    // gives 1024, 511 + 512 + 1 fits 1024 exactly, 512 + 512 + 1 = 1025 needs 2048, and 1 + 1 + 1
    // = 3 gives 4. With no latency, or nothing to play through the engine, there is no ring and
    // the reported latency is zero.
    const Case cases[] = {
        {37, 1, 2, 512, 1024, 37},   // smallest power of two >= 550
        {511, 1, 2, 512, 1024, 511}, // exactly 1024 needed
        {512, 1, 2, 512, 2048, 512},
        {1, 1, 1, 1, 4, 1},
        {0, 1, 2, 512, 0, 0},
        {-4, 1, 2, 512, 0, 0},       // a negative answer counts as none
        {37, 1, 0, 512, 0, 0},       // no installed amp
        {37, 0, 2, 512, 0, 0},       // an engine without slots
    };
    for (const auto& c : cases) {
        // Each row gets its own world because latency, slots and channels must be in place before
        // initialize builds the engine.
        FakeWorld w;
        w.engineLatency = c.latency;
        w.engineSlots = c.slots;
        w.installChannels(c.channels);
        ProcessorHandle p(w);
        ASSERT_EQ(p.initialize(), kResultOk);
        EXPECT_EQ(p->getLatencySamples(), 0u) << "before setupProcessing";
        ASSERT_EQ(p.setup(48000.0, c.block), kResultOk);
        EXPECT_EQ(p->dryRingSize(), c.ring) << c.latency << " " << c.channels;
        EXPECT_EQ(p->engineLatency(), c.engineLatency) << c.latency << " " << c.channels;
        EXPECT_EQ(p->getLatencySamples(), static_cast<uint32>(c.engineLatency)) << c.latency;
    }
}

TEST_F(ProcessorLifecycle, LatencySumsEveryStage) {
    world.installChannels(2);
    world.engineLatency = 37;
    ProcessorHandle p(world);
    ASSERT_TRUE(p->setParamValue(327, 1.0));  // amp bypassed: its dry path is delayed alike
    ASSERT_EQ(p.initialize(), kResultOk);
    ASSERT_EQ(p.setup(48000.0, 256), kResultOk);
    EXPECT_EQ(p->getLatencySamples(), 37u);
    // The audio thread asks the stages anew in every block.
    ProcessData block;
    const auto blockThenLatency = [&] {
        p->process(block);
        return p->getLatencySamples();
    };
    // The engine still reports 37, so the sum is 37 + 100 + 64 + 3 = 204. Raising the engine to 40
    // below makes it 207.
    world.chain->latency = 100;
    world.cab->latency = 64;
    world.gate->latency = 3;
    EXPECT_EQ(blockThenLatency(), 204u);
    world.engine->latency = 40;
    EXPECT_EQ(blockThenLatency(), 207u);
    // The sum is now 40 - 1000 + 64 + 3 = -893. The host reads an unsigned value, so a negative
    // total has to become 0 instead of wrapping to a huge delay.
    world.chain->latency = -1000;
    EXPECT_EQ(blockThenLatency(), 0u);
}

TEST_F(ProcessorLifecycle, InitializeBuildsTheStagesAndHandsThemTheRecords) {
    // Has to be set before initialize, which is where the cabinet stage receives its folder.
    vesh::test::ScopedEnv irs("VESH_IR_DIR", (dir.path() / "irs").string());
    ProcessorHandle p(world);
    ASSERT_EQ(p.initialize(), kResultOk);
    ASSERT_NE(world.engine, nullptr);
    EXPECT_EQ(p->gateStage(), world.gate);
    EXPECT_EQ(p->cabStage(), world.cab);
    EXPECT_EQ(p->namChain(), world.chain);
    EXPECT_EQ(world.cabFolder, (dir.path() / "irs").string());

    // An entry holds the slot, then the path, then for the chain the rate. The trailing blank
    // after a cabinet slot and the double blank in the chain entries are empty paths, so even
    // empty slots are handed over. The chain order comes last, after slots 0 and 7 have been
    // loaded.
    const auto at = logPositions(world, {"cab.option 1", "cab.userIr 0 ", "cab.userIr 1 ", "cab.userIr 2 ",
                                         "chain.calibration", "chain.load 0  0", "chain.load 7  0",
                                         "chain.order 0"});
    // Presence is checked before order, because a missing entry is -1 and would pass the sort
    // check when it stands first.
    for (std::size_t i = 0; i < at.size(); ++i) ASSERT_GE(at[i], 0) << i;
    EXPECT_TRUE(std::is_sorted(at.begin(), at.end()));
    // No settings file: the chain gets the default calibration.
    EXPECT_FLOAT_EQ(world.chain->inputDbu, 12.2f);
    EXPECT_FLOAT_EQ(world.chain->outputDbu, 12.2f);

    // Building the engine does not yet select an amp in it: no slot is applied, the processor is
    // marked dirty, and it stays unprepared with zero latency until a setup arrives.
    EXPECT_EQ(p->appliedEngineSlot(), -1);
    EXPECT_TRUE(p->dirty());
    EXPECT_FALSE(p->isPrepared());
    EXPECT_EQ(p->getLatencySamples(), 0u);
    // A second initialize without terminate is refused and builds nothing.
    auto* engine = world.engine;
    EXPECT_EQ(p.initialize(), kResultFalse);
    EXPECT_EQ(world.engine, engine);
}

TEST_F(ProcessorLifecycle, CaptureSettingsFromTheSettingsDocument) {
    ProcessorHandle p(world);
    ASSERT_EQ(p.initialize(), kResultOk);
    struct Case {
        const char* document;
        float input;
        float output;
    };
    // Each value is limited to -20..40 on its own: 55 becomes 40, -30 becomes -20, while 3.5 and 7
    // pass. A missing key, a string, a null, a section of the wrong type or text that does not
    // parse gives the default 12.2 for the value concerned.
    const Case cases[] = {
        {R"({"captures": {"input_dbu": 55}})", 40.0f, 12.2f},
        {R"({"captures": {"input_dbu": -30, "output_dbu": 3.5}})", -20.0f, 3.5f},
        {R"({"captures": {"input_dbu": 7, "output_dbu": 41.5}})", 7.0f, 40.0f},
        {R"({"captures": {"input_dbu": "5", "output_dbu": null}})", 12.2f, 12.2f},
        {R"({"captures": [1, 2]})", 12.2f, 12.2f},
        {R"({"tuner": {}})", 12.2f, 12.2f},
        {"not json", 12.2f, 12.2f},
    };
    for (const auto& c : cases) {
        writeSettings(c.document);
        // The file is read again on each call, and defaults replace earlier values: the row with
        // the string follows one that left 7 and 40, yet expects 12.2 for both.
        p->applyCaptureSettings();
        EXPECT_FLOAT_EQ(world.chain->inputDbu, c.input) << c.document;
        EXPECT_FLOAT_EQ(world.chain->outputDbu, c.output) << c.document;
    }
}

TEST_F(ProcessorLifecycle, InitializeRecordsChannelsAndResetsTheAmpMemory) {
    world.installChannels(3);
    // Channel 2 has more knobs than the engine takes.
    for (int k = 3; k < 20; ++k) {
        vesh::KnobInfo knob;
        knob.name = "extra" + std::to_string(k);
        knob.defaultValue = 0.9f;
        world.channels[2].knobs.push_back(knob);
    }
    // The switches are added to the group of slot 1 because parameter 300 selects that channel
    // below, and initialize takes switch defaults from the selected amp.
    const int group = world.model.groupOfSlot(1);
    ASSERT_GE(group, 0);
    for (int option : {2, 1}) {
        OlvarenVesh::AmpSwitch sw;
        sw.id = "s" + std::to_string(option);
        sw.optionIds = {"a", "b", "c", "d"};
        // The first switch defaults to option 2 and the second to option 1. With four options a
        // choice is stored as index / 3, so they become 2/3 and 1/3.
        sw.defaultOption = option;
        world.model.groups[static_cast<std::size_t>(group)].switches.push_back(sw);
    }

    ProcessorHandle p(world);
    // Parameter 300 picks one of 32 channels, and 1/31 lands on channel 1. Parameter 302 is the
    // first knob, whose value must reach the amp memory.
    ASSERT_TRUE(p->setParamValue(300, 1.0 / 31.0));
    ASSERT_TRUE(p->setParamValue(302, 0.7));
    ASSERT_TRUE(p->setParamValue(316, 0.9));  // a switch the amp does not have
    ASSERT_EQ(p.initialize(), kResultOk);

    const auto& records = p->channelKnobRecords();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].count, 3);
    EXPECT_FLOAT_EQ(records[0].defaults[2], 0.3f);
    EXPECT_EQ(records[0].defaults[3], 0.0f);
    // Knobs 3 to 19 were added to this channel, but a record keeps only 16. Index 15 is therefore
    // the last one kept, and extra16 to extra19 are dropped.
    EXPECT_EQ(records[2].count, 16);
    EXPECT_FLOAT_EQ(records[2].defaults[15], 0.9f);

    EXPECT_EQ(p->memoryChannel(), 1);
    // The amp memory starts from the current knobs in all 32 slots, not just in the selected or
    // installed ones, so the 0.7 set before initialize appears everywhere.
    for (int slot = 0; slot < 32; ++slot) EXPECT_FLOAT_EQ(OlvarenVesh::slotKnob(p->ampMemory(), slot, 0), 0.7f);
    EXPECT_EQ(OlvarenVesh::lastSlotOfGroup(p->ampMemory(), group), 1);
    EXPECT_FLOAT_EQ(OlvarenVesh::groupSwitch(p->ampMemory(), group, 0), 2.0f / 3.0f);

    struct Case {
        int id;
        float value;
    };
    // The switch parameters start at 314. The two the amp has take its defaults, and those it
    // lacks go to 0, which also wipes the 0.9 written to 316.
    const Case switches[] = {{314, 2.0f / 3.0f}, {315, 1.0f / 3.0f}, {316, 0.0f}, {317, 0.0f}};
    for (const auto& c : switches) EXPECT_FLOAT_EQ(p->paramValue(c.id), c.value) << c.id;
}

TEST_F(ProcessorLifecycle, WithoutInstalledAmpsTheSwitchesGoToZero) {
    ProcessorHandle p(world);
    ASSERT_TRUE(p->setParamValue(314, 1.0));
    ASSERT_EQ(p.initialize(), kResultOk);
    EXPECT_TRUE(p->channelKnobRecords().empty());
    // With no channel to play the memory belongs to none, shown as -1, and the switch value set
    // beforehand does not survive.
    EXPECT_EQ(p->memoryChannel(), -1);
    EXPECT_EQ(p->paramValue(314), 0.0f);
}

TEST_F(ProcessorLifecycle, AmpBypassAndFadeSteps) {
    struct Case {
        double bypass;
        double rate;
        bool on;
        float mix;
        float mixStep;
        float muteStep;
    };
    // Bypass counts as on from 0.5 upwards, so 0.4 leaves the amp playing. The steps are per
    // sample: the mix fade takes 25 ms, 1200 samples at 48000 and 200 at 8000, and the mute fade
    // 10 ms, 480 and 80 samples.
    const Case cases[] = {
        {0.4, 48000.0, true, 1.0f, 1.0f / 1200.0f, 1.0f / 480.0f},
        {0.5, 48000.0, false, 0.0f, 1.0f / 1200.0f, 1.0f / 480.0f},
        {1.0, 8000.0, false, 0.0f, 1.0f / 200.0f, 1.0f / 80.0f},
    };
    for (const auto& c : cases) {
        FakeWorld w;
        ProcessorHandle p(w);
        ASSERT_TRUE(p->setParamValue(327, c.bypass));
        ASSERT_EQ(p.initialize(), kResultOk);
        EXPECT_EQ(p->ampOn(), c.on) << c.bypass;
        // The mix starts at its final value, so a session saved with the amp bypassed does not
        // open with a fade. The setup below must leave it there.
        EXPECT_EQ(p->ampMix(), c.mix) << c.bypass;
        ASSERT_EQ(p.setup(c.rate, 128), kResultOk);
        EXPECT_EQ(p->ampMix(), c.mix) << c.bypass;
        EXPECT_FLOAT_EQ(p->ampMixStep(), c.mixStep) << c.rate;
        EXPECT_FLOAT_EQ(p->muteStep(), c.muteStep) << c.rate;
        // The tuner feed carries the rate to its reader, so a setup has to update it along with
        // the fade steps.
        EXPECT_EQ(p->tunerFeed()->sampleRate.load(), c.rate);
    }
}

TEST_F(ProcessorLifecycle, PrepareAndResetReachEveryStageInOrder) {
    world.installChannels(1);
    ProcessorHandle p(world);
    ASSERT_EQ(p.initialize(), kResultOk);
    ASSERT_EQ(p->setActive(true), kResultOk);  // unprepared: nothing is reset
    EXPECT_FALSE(logHas(world, "engine.reset"));

    // Clearing the log limits the positions to this setup. The stages are prepared in the order
    // engine, gate, cab, chain, and reset in that same order on activation.
    world.log.clear();
    ASSERT_EQ(p.setup(44100.0, 300), kResultOk);
    auto at = logPositions(world, {"engine.prepare 44100 300", "gate.prepare", "cab.prepare", "chain.prepare"});
    for (long a : at) ASSERT_GE(a, 0);
    EXPECT_TRUE(std::is_sorted(at.begin(), at.end()));

    world.log.clear();
    ASSERT_EQ(p->setActive(true), kResultOk);
    at = logPositions(world, {"engine.reset", "gate.reset", "cab.reset", "chain.reset"});
    for (long a : at) ASSERT_GE(a, 0);
    EXPECT_TRUE(std::is_sorted(at.begin(), at.end()));
    EXPECT_TRUE(p->dirty());
    // Activation also puts the remembered gains back to 1, so no gain from an earlier run carries
    // over into the first block.
    EXPECT_EQ(p->inputGainPrevious(), 1.0f);
    EXPECT_EQ(p->outputGainPrevious(), 1.0f);

    world.log.clear();
    ASSERT_EQ(p->setActive(false), kResultOk);
    // Deactivation calls into no stage; clearing old state is left to the next activation.
    EXPECT_TRUE(world.log.empty());
}

TEST_F(ProcessorLifecycle, RunsWithoutEngineOrStages) {
    // Both switches must be set before initialize asks for the engine and stages. Every later step
    // then has to cope with null pointers, and the processor still counts as prepared, with zero
    // latency.
    world.withEngine = false;
    world.withStages = false;
    ProcessorHandle p(world);
    ASSERT_EQ(p.initialize(), kResultOk);
    EXPECT_EQ(p->ampEngine(), nullptr);
    EXPECT_EQ(p->namChain(), nullptr);
    ASSERT_EQ(p.setup(48000.0, 64), kResultOk);
    EXPECT_TRUE(p->isPrepared());
    EXPECT_EQ(p->getLatencySamples(), 0u);
    EXPECT_EQ(p->currentAmpVariant(), -1);
    EXPECT_EQ(p->setActive(true), kResultOk);
    EXPECT_EQ(p->terminate(), kResultOk);
}

// Only prepare fails, so the engine can be built and initialize succeeds. The exception first
// appears in setupProcessing.
class ThrowingEngine : public vesh::test::FakeEngine {
public:
    using FakeEngine::FakeEngine;
    void prepare(double, int) override { throw std::runtime_error("no memory for the model"); }
};

TEST_F(ProcessorLifecycle, FailingPreparationLeavesTheProcessorUnprepared) {
    auto services = world.services();
    // Replaces one factory in a local set of services. The processor is then constructed directly,
    // since ProcessorHandle takes a world rather than services.
    services.buildAmpEngine = [this] { return std::make_unique<ThrowingEngine>(world.log, 0, 1); };
    auto p = owned(new OlvarenVesh::OlvarenVeshProcessor(services));
    auto host = owned(new Host::HostApplication());
    ASSERT_EQ(p->initialize(host->unknownCast()), kResultOk);
    ProcessSetup setup{kRealtime, kSample32, 512, 48000.0};
    // The exception is caught inside the call and the host still gets kResultOk, as with an
    // unusable rate. The failure shows in isPrepared, and a later activation has to work
    // regardless.
    EXPECT_EQ(p->setupProcessing(setup), kResultOk);
    EXPECT_FALSE(p->isPrepared());
    EXPECT_TRUE(p->dirty());
    EXPECT_EQ(p->getLatencySamples(), 0u);
    EXPECT_EQ(p->setActive(true), kResultOk);
}

TEST_F(ProcessorLifecycle, AnExceptionInsideInitializeAnswersInternalError) {
    auto services = world.services();
    // Throws in the middle of building the stages. The exception must not cross the plug-in
    // interface, so it turns into kInternalError, and terminate must cope with whatever was built
    // by then.
    services.makeGateStage = []() -> std::unique_ptr<OlvarenVesh::IGateStage> { throw std::bad_alloc(); };
    auto p = owned(new OlvarenVesh::OlvarenVeshProcessor(services));
    auto host = owned(new Host::HostApplication());
    EXPECT_EQ(p->initialize(host->unknownCast()), kInternalError);
    EXPECT_EQ(p->terminate(), kResultOk);
}

TEST_F(ProcessorLifecycle, ConnectSendsTheTunerFeedKey) {
    ProcessorHandle p(world);
    ASSERT_EQ(p.initialize(), kResultOk);
    const auto key = p->tunerFeedKey();
    // Zero stands for no feed, as terminate sets the key back to it, so a registered feed needs
    // another value.
    ASSERT_NE(key, 0u);
    ASSERT_NE(p->tunerFeed(), nullptr);
    EXPECT_EQ(OlvarenVesh::findTunerFeed(key), p->tunerFeed());
    EXPECT_EQ(p->tunerFeed()->writeCount.load(), 0u);
    // The feed already has a rate before any setup, so a reader that connects early does not find
    // zero.
    EXPECT_EQ(p->tunerFeed()->sampleRate.load(), 48000.0);

    auto peer = owned(new RecordingControllerPeer());
    ASSERT_EQ(p->connect(peer.get()), kResultOk);
    ASSERT_EQ(peer->received.size(), 1u);
    EXPECT_EQ(peer->received[0].id, "VeshTunerFeed");
    ASSERT_TRUE(peer->received[0].hasKey);
    // Message attributes carry signed 64-bit integers, so the key is cast back to its own type
    // before it is compared.
    EXPECT_EQ(static_cast<OlvarenVesh::TunerFeedKey>(peer->received[0].key), key);

    // A second peer is refused by the base, and nothing is sent.
    auto other = owned(new RecordingControllerPeer());
    EXPECT_EQ(p->connect(other.get()), kResultFalse);
    EXPECT_TRUE(other->received.empty());
    EXPECT_EQ(p->connect(nullptr), kInvalidArgument);

    p->sendTunerFeed();  // what a tuner hello answers
    // The feed goes to the first peer again, which now holds two messages: one from connect and
    // one from this call.
    EXPECT_EQ(peer->received.size(), 2u);
    EXPECT_EQ(p->terminate(), kResultOk);
}

TEST_F(ProcessorLifecycle, TerminateUnregistersButAHeldFeedStaysReadable) {
    ProcessorHandle p(world);
    ASSERT_EQ(p.initialize(), kResultOk);
    const auto key = p->tunerFeedKey();
    // Takes a share of the feed the way a reader would, so the test can tell removal from the
    // registry apart from the end of the feed itself.
    auto held = OlvarenVesh::findTunerFeed(key);
    ASSERT_NE(held, nullptr);

    ASSERT_EQ(p->terminate(), kResultOk);
    EXPECT_EQ(OlvarenVesh::findTunerFeed(key), nullptr);
    EXPECT_EQ(p->tunerFeedKey(), 0u);
    EXPECT_EQ(p->ampEngine(), nullptr);
    EXPECT_EQ(p->gateStage(), nullptr);
    EXPECT_EQ(p->cabStage(), nullptr);
    EXPECT_EQ(p->namChain(), nullptr);
    // Terminate removes the buses as well as the stages.
    EXPECT_EQ(p->getBusCount(kAudio, kInput), 0);
    EXPECT_EQ(held, p->tunerFeed());  // the processor keeps its share until destroyed

    p.processor.reset();
    const float samples[3] = {0.1f, 0.2f, 0.3f};
    // The processor is gone, but the feed belongs to whoever holds it and still accepts samples.
    // Nothing was written before, so three samples bring the counter to 3.
    held->push(samples, 3);
    EXPECT_EQ(held->writeCount.load(), 3u);
    // A count of 1 shows that neither the registry nor the destroyed processor kept a share.
    EXPECT_EQ(held.use_count(), 1);
}

TEST_F(ProcessorLifecycle, DestroyingWithoutTerminateUnregisters) {
    OlvarenVesh::TunerFeedKey key = 0;
    // A weak pointer keeps no share, so expiry after the block proves that nothing else holds the
    // feed.
    std::weak_ptr<OlvarenVesh::TunerFeed> weak;
    {
        ProcessorHandle p(world);
        ASSERT_EQ(p.initialize(), kResultOk);
        key = p->tunerFeedKey();
        weak = p->tunerFeed();
    }
    EXPECT_EQ(OlvarenVesh::findTunerFeed(key), nullptr);
    EXPECT_TRUE(weak.expired());
}

}  // namespace

namespace {

TEST_F(ProcessorLifecycle, TheFactoryInstanceRunsWithTheRealCatalogueAndStages) {
    auto unknown = owned(OlvarenVesh::OlvarenVeshProcessor::createInstance(nullptr));
    ASSERT_NE(unknown, nullptr);
    IAudioProcessor* audio = nullptr;
    // queryInterface hands out a reference of its own, which owned() adopts without adding
    // another. Each interface pointer obtained here therefore releases exactly once.
    ASSERT_EQ(unknown->queryInterface(IAudioProcessor::iid, reinterpret_cast<void**>(&audio)), kResultOk);
    auto processor = owned(audio);
    IComponent* component = nullptr;
    ASSERT_EQ(unknown->queryInterface(IComponent::iid, reinterpret_cast<void**>(&component)), kResultOk);
    auto comp = owned(component);

    auto host = owned(new Host::HostApplication());
    ASSERT_EQ(comp->initialize(host->unknownCast()), kResultOk);
    ProcessSetup setup{kRealtime, kSample32, 512, 48000.0};
    ASSERT_EQ(processor->setupProcessing(setup), kResultOk);
    // The cast reaches the accessors that the host interfaces do not offer. It is valid because
    // createInstance makes this very class.
    auto* p = static_cast<OlvarenVesh::OlvarenVeshProcessor*>(processor.get());
    EXPECT_TRUE(p->isPrepared());
    EXPECT_NE(p->ampEngine(), nullptr);
    EXPECT_NE(p->gateStage(), nullptr);
    EXPECT_NE(p->namChain(), nullptr);
    EXPECT_EQ(comp->setActive(true), kResultOk);
    EXPECT_EQ(comp->setActive(false), kResultOk);
    EXPECT_EQ(comp->terminate(), kResultOk);
}

}  // namespace
