/*
 * Checks how stored normalised parameters become settings of the gate, amp engine, cabinet,
 * capture chain and effect slots. Tests set values on a real processor surrounded by fakes, call
 * applyParameters or switchAmpChannel, and read back what the fakes were told. Later tests cover
 * state that outlives one call: the applied engine slot, the knobs remembered per channel, and
 * effect slots that fade before they change. Parameters set before setup are in place when
 * processing starts; those set afterwards need an explicit apply.
 */
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "plugin/amp/params/amp_memory.h"
#include "plugin/processor/parameter_mapping.h"
#include "tests/plugin/processor/fake_fx_effect.h"
#include "tests/plugin/processor/processor_test_support.h"
#include "tests/support/alloc_counter.h"

namespace {

using namespace Steinberg;
using OlvarenVesh::EffectSlot;
using OlvarenVesh::OlvarenVeshProcessor;
using vesh::test::FakeWorld;

// The processor with the preset-load window and the slots in reach.
class MappingProbe : public OlvarenVeshProcessor {
public:
    using OlvarenVeshProcessor::OlvarenVeshProcessor;
    // Sets the remaining window directly, so a test needs no real preset load to get the faded
    // knob changes.
    void openPresetWindow(int32 samples) { presetLoadWindow = samples; }
    EffectSlot& slot(int k) { return effectSlots[static_cast<std::size_t>(k)]; }
    void leaveKnobsFor(int32 channel, float value) {
        // Withdraws the old entry before the knobs are overwritten, then publishes the channel
        // last. The release store makes the knob values visible to a reader that acquires the
        // channel number, so it cannot pair that number with older knobs.
        pendingKnobChannel.store(-1, std::memory_order_relaxed);
        for (auto& k : pendingKnobs) k.store(value, std::memory_order_relaxed);
        pendingKnobChannel.store(channel, std::memory_order_release);
    }
};

struct Rig {
    FakeWorld world;
    IPtr<Vst::Host::HostApplication> host = owned(new Vst::Host::HostApplication());
    IPtr<MappingProbe> processor;

    // adjust runs after the channels are installed but before the processor is built and
    // initialised, so its changes are there when the processor first looks at the world. Setup is
    // left to the test, which may want to store parameters first.
    explicit Rig(int channels = 1, const std::function<void(FakeWorld&)>& adjust = {}) {
        world.installChannels(channels);
        if (adjust) adjust(world);
        processor = owned(new MappingProbe(world.services()));
        EXPECT_EQ(processor->initialize(host->unknownCast()), kResultOk);
    }
    // ASSERT needs a void function, and a failure here leaves setup but not the calling test.
    void setup(double rate = 48000.0, int block = 64) {
        Vst::ProcessSetup s{Vst::kRealtime, Vst::kSample32, block, rate};
        ASSERT_EQ(processor->setupProcessing(s), kResultOk);
    }
    MappingProbe* operator->() const { return processor.get(); }
};

// Fills in just the names: channelInfo("alpha", "clean", ...) gets the channel id "alpha_clean".
// Channels with the same amp id share switches and match knobs by name.
vesh::ChannelInfo channelInfo(const std::string& amp, const std::string& channel, std::vector<std::string> knobs) {
    vesh::ChannelInfo info;
    info.ampId = amp;
    info.channelId = amp + "_" + channel;
    for (const std::string& name : knobs) {
        vesh::KnobInfo knob;
        knob.name = name;
        info.knobs.push_back(knob);
    }
    return info;
}

TEST(ParameterMapping, DbToGainIsExactAtZero) {
    // Compared exactly, because a gain even slightly off 1.0 would alter a signal that should pass
    // unchanged at 0 dB.
    EXPECT_EQ(OlvarenVesh::dbToGain(0.0), 1.0f);
    EXPECT_NEAR(OlvarenVesh::dbToGain(-6.0), 0.501187f, 1e-6f);
    EXPECT_NEAR(OlvarenVesh::dbToGain(20.0), 10.0f, 1e-5f);
}

TEST(ParameterMapping, NormalisedValuesBecomeStageSettings) {
    using Probe = std::function<double(const FakeWorld&, const OlvarenVeshProcessor&)>;
    struct Case {
        int id;
        double value;
        const char* what;
        // Reads the setting where it arrives, in a fake or in the processor, as a double so that
        // codes and levels fit one table.
        Probe probe;
        double expected;
        // 0 asks for an exact match; curved mappings get a small allowance for float rounding.
        double tolerance;
    };
    const Probe inputGain = [](const FakeWorld&, const OlvarenVeshProcessor& p) { return p.inputGain(); };
    const Probe threshold = [](const FakeWorld& w, const OlvarenVeshProcessor&) { return w.gate->threshold; };
    const Probe release = [](const FakeWorld& w, const OlvarenVeshProcessor&) { return w.gate->release; };
    const Probe cabCode = [](const FakeWorld& w, const OlvarenVeshProcessor&) { return w.cab->code; };
    const Probe mode = [](const FakeWorld& w, const OlvarenVeshProcessor&) { return w.chain->settings[2].outputMode; };
    const Probe kind = [](const FakeWorld&, const OlvarenVeshProcessor& p) { return p.effectSlot(3).requestedKind(); };
    const Probe engineQ = [](const FakeWorld& w, const OlvarenVeshProcessor&) { return w.engine->quality; };
    const Probe chainQ = [](const FakeWorld& w, const OlvarenVeshProcessor&) { return w.chain->highQuality; };
    // Trim is linear in dB: (1.0 - 0.5) * 48 = +24 dB, a gain of 15.848932. Gate release is
    // logarithmic, so its midpoint is the geometric mean of 5 and 2000, which is 100. Codes scale
    // by their highest value: 0.2 * 15 = 3. Groups are 16 ids apart, so 500 + 32 + 3 is item 3 of
    // capture slot 2, and 1048 is the type of effect slot 3.
    const std::vector<Case> cases = {
        {200, 0.5, "trim 0 dB", inputGain, 1.0, 0.0},
        {200, 1.0, "trim +24 dB", inputGain, 15.848932, 1e-5},
        {200, 0.0, "trim -24 dB", inputGain, 0.0630957, 1e-6},
        {900, 1.0, "output +24 dB", [](const FakeWorld&, const OlvarenVeshProcessor& p) { return p.outputGain(); },
         15.848932, 1e-5},
        {202, 0.375, "gate threshold", threshold, -60.0, 0.0},
        {203, 0.0, "gate release", release, 5.0, 1e-5},
        {203, 0.5, "gate release", release, 100.0, 1e-4},
        {203, 1.0, "gate release", release, 2000.0, 1e-3},
        {401, 0.2, "cab code", cabCode, 3, 0},
        {401, 1.0, "cab code", cabCode, 15, 0},
        {409, 1.0, "mic 2 code", [](const FakeWorld& w, const OlvarenVeshProcessor&) { return w.cab->mic2Code; }, 15, 0},
        {417, 1.0, "room type", [](const FakeWorld& w, const OlvarenVeshProcessor&) { return w.cab->roomType; }, 7, 0},
        {420, 0.5, "room pre-delay",
         [](const FakeWorld& w, const OlvarenVeshProcessor&) { return w.cab->roomPredelayMs; }, 50.0, 1e-5},
        {422, 0.0, "low cut", [](const FakeWorld& w, const OlvarenVeshProcessor&) { return w.cab->lowCutHz; }, 20.0, 1e-4},
        {422, 1.0, "low cut", [](const FakeWorld& w, const OlvarenVeshProcessor&) { return w.cab->lowCutHz; }, 500.0, 1e-3},
        {423, 1.0, "high cut", [](const FakeWorld& w, const OlvarenVeshProcessor&) { return w.cab->highCutHz; }, 20000.0,
         1e-2},
        {500 + 32 + 3, 0.5, "capture output mode", mode, 1, 0},
        {500 + 32 + 3, 1.0, "capture output mode", mode, 2, 0},
        {500 + 32 + 1, 0.5, "capture in",
         [](const FakeWorld& w, const OlvarenVeshProcessor&) { return w.chain->settings[2].inputLevelDb; }, 0.0, 0.0},
        {500 + 32 + 8, 0.3, "capture treble",
         [](const FakeWorld& w, const OlvarenVeshProcessor&) { return w.chain->settings[2].treble; }, 3.0, 1e-6},
        {1048, 5.0 / 31.0, "effect type", kind, 5, 0},
        {1048, 1.0, "effect type", kind, 31, 0},
        {301, 0.5, "engine quality", engineQ, 1, 0},
        {301, 0.5, "chain quality", chainQ, 1, 0},
        {301, 0.49, "engine quality", engineQ, 0, 0},
        {301, 0.49, "chain quality", chainQ, 0, 0},
    };
    for (const Case& c : cases) {
        // A fresh rig per row keeps one row's settings from hiding a missing update in the next.
        Rig rig;
        rig.setup();
        rig->setParamValue(c.id, c.value);
        rig->applyParameters();
        EXPECT_NEAR(c.probe(rig.world, *rig.processor.get()), c.expected, c.tolerance)
            << c.what << ": id " << c.id << " at " << c.value;
    }
}

TEST(ParameterMapping, EngineKnobsBeyondTwelvePlayAtTheirDefaults) {
    // The channel is given 16 knobs, while ids 302 to 313 can carry twelve. The other four must
    // take the channel's own defaults, for example 0.13 for knob 13.
    Rig rig(1, [](FakeWorld& w) {
        w.channels[0].knobs.resize(16);
        for (int k = 0; k < 16; ++k) w.channels[0].knobs[static_cast<std::size_t>(k)].defaultValue = 0.01f * k;
    });
    rig.setup();
    for (int k = 0; k < 12; ++k) rig->setParamValue(302 + k, 0.5 + 0.02 * k);
    rig->applyParameters();
    for (int k = 0; k < 12; ++k) EXPECT_FLOAT_EQ(rig.world.engine->knobs[static_cast<std::size_t>(k)], 0.5f + 0.02f * k);
    for (int k = 12; k < 16; ++k) EXPECT_FLOAT_EQ(rig.world.engine->knobs[static_cast<std::size_t>(k)], 0.01f * k);
}

TEST(ParameterMapping, WithoutAVariantTheEngineKeepsItsSlotAndKnobs) {
    // Three engine slots make 0 to 2 valid, so 2 is the last usable slot and 3 is just outside.
    Rig rig(2, [](FakeWorld& w) { w.engineSlots = 3; });
    rig.world.variantSlot = 2;
    rig.setup();
    EXPECT_EQ(rig->appliedEngineSlot(), 2);
    const int knobCalls = rig.world.engine->knobCalls;
    rig.world.log.clear();

    // Neither -1 nor 3 names a usable slot. The new knob value stays in the parameter table and
    // does not reach the engine, which goes on with slot 2 as it was.
    rig.world.variantSlot = -1;
    rig->setParamValue(302, 0.9);
    rig->applyParameters();
    rig.world.variantSlot = 3;  // beyond the engine's slots
    rig->applyParameters();
    EXPECT_EQ(rig->appliedEngineSlot(), 2);
    EXPECT_EQ(rig.world.engine->knobCalls, knobCalls);
    EXPECT_TRUE(rig.world.log.empty());

    // Once the variant is back, the waiting 0.9 is passed on. The log stays empty because the slot
    // is still the applied one and needs no new selection.
    rig.world.variantSlot = 2;
    rig->applyParameters();
    EXPECT_TRUE(rig.world.log.empty()) << "the applied slot is not selected again";
    EXPECT_FLOAT_EQ(rig.world.engine->knobs[0], 0.9f);
}

TEST(ParameterMapping, AmpBypassOffSnapsTheEngineOnce) {
    Rig rig;
    // Stored before setup, so the processor starts with the amp bypassed and the later change to 0
    // is a real off-to-on step.
    rig->setParamValue(327, 1.0);
    rig.setup();
    EXPECT_FALSE(rig->ampOn());
    rig->applyParameters();
    EXPECT_EQ(rig.world.engine->snaps, 0);
    rig->setParamValue(327, 0.0);
    rig->applyParameters();
    // The second call finds the amp already on; a snap here would repeat at later parameter
    // changes.
    rig->applyParameters();
    EXPECT_TRUE(rig->ampOn());
    EXPECT_EQ(rig.world.engine->snaps, 1);
}

TEST(ParameterMapping, ChannelSwitchLoadsRememberedKnobsAndSwitches) {
    Rig rig(1, [](FakeWorld& w) {
        w.channels.clear();
        std::vector<vesh::ChannelInfo> infos = {channelInfo("alpha", "clean", {"gain", "bass"}),
                                                channelInfo("alpha", "lead", {"gain", "treble"}),
                                                channelInfo("beta", "crunch", {"sparkle", "growl"})};
        for (const auto& info : infos) {
            OlvarenVesh::AmpChannel channel;
            // Copies the ChannelInfo part and leaves the fields that AmpChannel adds at their
            // defaults.
            static_cast<vesh::ChannelInfo&>(channel) = info;
            w.channels.push_back(channel);
        }
        // Built from the same list in the same order, so that channel numbers in the model and in
        // the world agree.
        w.model = OlvarenVesh::AmpParamModel::build(infos);
    });
    rig.setup();
    // Aims at the middle of one of 32 steps, clear of rounding at the edges: channel 2 gives 2.5 /
    // 32 = 0.078125.
    const auto channelValue = [](int c) { return (c + 0.5) / 32.0; };
    ASSERT_EQ(rig->memoryChannel(), 0);

    rig->setParamValue(302, 0.8);  // gain
    rig->setParamValue(303, 0.7);  // bass
    rig->setParamValue(314, 1.0);  // alpha's first switch
    rig->setParamValue(300, channelValue(2));
    // The live knobs are saved for the channel being left before those of the new one are loaded;
    // the reverse order would lose 0.8 and 0.7.
    rig->switchAmpChannel();
    EXPECT_EQ(rig->memoryChannel(), 2);
    EXPECT_FLOAT_EQ(rig->paramValue(302), 0.5f) << "beta remembers its own first knob";
    EXPECT_FLOAT_EQ(rig->paramValue(314), 0.0f) << "beta's switches";
    rig->setParamValue(302, 0.3);

    // Clean's gain of 0.8 does not show up in lead, because knobs are matched by name between the
    // channel left and the channel entered, and beta came in between. Switches are kept per amp,
    // so the 1.0 set in clean is back.
    rig->setParamValue(300, channelValue(1));
    rig->switchAmpChannel();
    EXPECT_FLOAT_EQ(rig->paramValue(302), 0.5f) << "lead's own gain: beta has no knob of that name";
    EXPECT_FLOAT_EQ(rig->paramValue(303), 0.5f) << "lead's treble";
    EXPECT_FLOAT_EQ(rig->paramValue(314), 1.0f) << "alpha's switch";

    // This switch goes straight from lead to clean. Both have a gain, so 0.6 replaces the 0.8 that
    // clean had saved, while bass has no partner in lead and returns as 0.7.
    rig->setParamValue(302, 0.6);
    rig->setParamValue(300, channelValue(0));
    rig->switchAmpChannel();
    EXPECT_FLOAT_EQ(rig->paramValue(302), 0.6f) << "gain is shared by name within alpha";
    EXPECT_FLOAT_EQ(rig->paramValue(303), 0.7f);

    // Reloading for an unchanged channel would overwrite the live 0.1 with the remembered value.
    rig->setParamValue(302, 0.1);
    rig->switchAmpChannel();
    EXPECT_FLOAT_EQ(rig->paramValue(302), 0.1f) << "the same channel changes nothing";
}

TEST(ParameterMapping, PendingAmpKnobsLandInTheirChannelsMemory) {
    Rig rig(3);
    rig.setup();
    // Channel 0 is the one playing, so its memory must keep 0.5 after the flush.
    rig->leaveKnobsFor(0, 0.25f);
    rig->flushPendingAmpKnobs();
    EXPECT_FLOAT_EQ(OlvarenVesh::slotKnob(rig->ampMemory(), 0, 0), 0.5f) << "channel 0 plays: it stays pending";
    // There is one pending entry, so this replaces the one left for channel 0. Channel 2 is not
    // playing and takes the knobs at once.
    rig->leaveKnobsFor(2, 0.25f);
    rig->flushPendingAmpKnobs();
    for (int i = 0; i < 12; ++i) EXPECT_FLOAT_EQ(OlvarenVesh::slotKnob(rig->ampMemory(), 2, i), 0.25f);
}

TEST(ParameterMapping, KnobChangesInsidePresetWindowFadeOutAndBackIn) {
    for (bool window : {true, false}) {
        // Shared, because the lambda is copied into the services and the test still needs the
        // maker to find the effects it built.
        auto maker = std::make_shared<vesh::test::FakeFxMaker>();
        Rig rig;
        // Replaces the processor that Rig made: the effect maker has to be in the services before
        // the processor is built, and the new processor needs its own initialize call.
        rig.processor = owned(new MappingProbe([&] {
            auto s = rig.world.services();
            s.makeFxSlot = [maker](int kind) { return (*maker)(kind); };
            return s;
        }()));
        ASSERT_EQ(rig->initialize(rig.host->unknownCast()), kResultOk);
        // Type and on switch are stored before setup, so the slot starts fully faded in and the
        // fades seen below come from the knob change.
        rig->setParamValue(1000, 4.0 / 31.0);  // phaser
        rig->setParamValue(1001, 1.0);
        rig.setup(48000.0, 48);
        EffectSlot& slot = rig->slot(0);
        ASSERT_EQ(slot.fade(), 1.0f);
        auto* phaser = maker->ofKind(4);
        ASSERT_NE(phaser, nullptr);
        const float before = phaser->knobs[0];
        // If the knob already stood at 0.9, the checks below could not tell an applied change from
        // a delayed one.
        ASSERT_NE(before, 0.9f);

        // 12000 samples are 250 ms at 48 kHz.
        if (window) rig->openPresetWindow(12000);
        rig->setParamValue(1003, 0.9);
        rig->applyParameters();
        std::vector<float> x(48, 0.2f);
        // Outside the window the knob reaches the effect straight from applyParameters, with no
        // fade.
        if (!window) {
            EXPECT_FALSE(slot.knobsPending());
            EXPECT_EQ(phaser->knobs[0], 0.9f);
            continue;
        }
        EXPECT_TRUE(slot.knobsPending());
        EXPECT_EQ(phaser->knobs[0], before);
        // Ten blocks of 48 samples are 10 ms, enough to reach silence. The old knob value must
        // hold until then, so the jump is not heard; the next block applies 0.9, and ten more
        // bring the slot back to full level.
        for (int b = 0; b < 10; ++b) slot.process(x.data(), nullptr, 48);
        EXPECT_EQ(slot.fade(), 0.0f);
        EXPECT_EQ(phaser->knobs[0], before);
        slot.process(x.data(), nullptr, 48);
        EXPECT_EQ(phaser->knobs[0], 0.9f);
        for (int b = 0; b < 10; ++b) slot.process(x.data(), nullptr, 48);
        EXPECT_EQ(slot.fade(), 1.0f);
    }
}

TEST(ParameterMapping, SetupMakesFiftySixEffectsAndKindSwitchesNone) {
    Rig rig;
    rig.setup();
    // Eight slots times seven kinds. Having them ready is what lets a slot change kind during
    // processing without allocating.
    EXPECT_EQ(rig.world.fxMade, 56);
    // Allocated before counting starts, since the vectors would otherwise be counted themselves.
    std::vector<float> l(64, 0.1f), r(64, 0.1f);
    const long allocations = vesh::test::countAllocations([&] {
        for (int k = 0; k < 8; ++k) {
            // Kinds run from 1 to 7 and start over, so slot 7 gets kind 1 again. Slots 4 to 7 are
            // then processed in stereo, the others in mono.
            rig->setParamValue(1000 + 16 * k, (1 + k % 7) / 31.0);
            rig->setParamValue(1001 + 16 * k, 1.0);
        }
        rig->applyParameters();
        for (int b = 0; b < 30; ++b)
            for (int k = 0; k < 8; ++k) rig->slot(k).process(l.data(), k >= 4 ? r.data() : nullptr, 64);
        // A second change hits slot 0 while it is already playing kind 1. Thirty blocks of 64
        // samples give it 40 ms to finish.
        rig->setParamValue(1000, 6.0 / 31.0);
        rig->applyParameters();
        for (int b = 0; b < 30; ++b) rig->slot(0).process(l.data(), nullptr, 64);
    });
    EXPECT_EQ(allocations, 0);
    // Proves that the switch was completed within the counted part; without it, zero allocations
    // could mean that nothing happened.
    EXPECT_EQ(rig->effectSlot(0).currentKind(), 6);
    EXPECT_EQ(rig.world.fxMade, 56);
}

}  // namespace
