// The real processor (fused amp engine, capture chain, cabinet on the demo
// IR packs, every effect kind) takes no lock and allocates nothing on the
// audio thread while the host changes the quality, the amp channel, the
// cabinet, a capture and a preset. Only process() calls are counted; the
// messages come from the host's main thread, as in a DAW.

#include <chrono>
#include <cmath>
#include <initializer_list>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "dsp/gate/gate_stage.h"
#include "engine/amp/amp_engine.h"
#include "plugin/cab/stage/cab_stage.h"
#include "plugin/chain/nam_chain.h"
#include "plugin/fx/fx_effect.h"
#include "plugin/processor/olvaren_vesh_processor.h"
#include "plugin/processor/processor_messages.h"
#include "sdk/vst3/host/host_application.h"
#include "sdk/vst3/host/host_message.h"
#include "sdk/vst3/host/parameter_changes.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/lock_counter.h"
#include "tests/support/temp_dir.h"
#include "tools/amp_model_maker/amp_model_maker.h"
#include "tools/make-ir-pack/ir_pack_writer.h"

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

constexpr int kBlock = 128;
const std::string kCapture = std::string(VESH_TESTDATA_DIR) + "/nam/models/core_wavenet_a1_standard.nam";

std::string modelText(const char* channel, const char* size, std::uint64_t seed) {
    // Generates a small model in memory, so the amp part of the test needs no model file. Each
    // call below passes another seed: 1 and 2 for eco, 3 and 4 for hq.
    vesh::ampmodel::ModelSpec recipe;
    recipe.channelId = channel;
    recipe.knobs = {"gain", "bass", "treble"};
    recipe.topology = vesh::ampmodel::Topology::Fused8;
    recipe.film = true;
    recipe.size = size;
    recipe.seed = seed;
    return vesh::ampmodel::makeModelDocument(recipe).dump();
}

// Two installed channels, one engine slot each.
struct World {
    std::vector<OlvarenVesh::AmpChannel> channels;
    OlvarenVesh::AmpParamModel model;
    std::string irFolder;

    explicit World(const std::string& folder) : irFolder(folder) {
        for (const char* id : {"clean", "lead"}) {
            OlvarenVesh::AmpChannel channel;
            channel.channelId = id;
            for (const char* name : {"gain", "bass", "treble"}) {
                vesh::KnobInfo knob;
                knob.name = name;
                channel.knobs.push_back(knob);
            }
            channels.push_back(channel);
        }
        // Built after the loop, because the model is made from a converted copy of the finished
        // channel list.
        model = OlvarenVesh::AmpParamModel::build(std::vector<vesh::ChannelInfo>(channels.begin(), channels.end()));
    }

    // The functions handed out capture this, and two of them return references into it, so the
    // World must outlive the processor that receives them. In the test it is declared before the
    // processor and therefore destroyed after it.
    OlvarenVesh::ProcessorServices services() {
        OlvarenVesh::ProcessorServices s;
        s.buildAmpEngine = [] {
            auto engine = vesh::createAmpEngine();
            engine->enableFusedKernels();
            std::string error;
            for (int slot = 0; slot < 2; ++slot) {
                const char* id = slot == 0 ? "clean" : "lead";
                // A model that fails to load makes the whole engine null, which the check of
                // ampEngine() in the test then catches.
                if (!engine->loadChannelFromMemory(slot, modelText(id, "eco", 1 + slot), modelText(id, "hq", 3 + slot),
                                                   "eco.nam", "hq.nam", &error))
                    return std::unique_ptr<vesh::AmpEngine>();
            }
            return engine;
        };
        s.ampChannels = [this]() -> const std::vector<OlvarenVesh::AmpChannel>& { return channels; };
        s.ampParamModel = [this]() -> const OlvarenVesh::AmpParamModel& { return model; };
        // There is one model per channel, so the slot is the channel and the switches are ignored.
        s.variantSlotForSwitches = [](int channel, const int*) { return channel; };
        s.makeGateStage = [] { return OlvarenVesh::makeGateStage(); };
        // The folder the processor asks for is ignored in favour of the demo packs.
        s.makeCabStage = [this](const std::string&) { return OlvarenVesh::makeCabStage(irFolder); };
        s.makeNamChain = [] { return OlvarenVesh::makeNamChain(); };
        s.makeFxSlot = [](int kind) { return OlvarenVesh::makeFxSlot(kind); };
        return s;
    }
};

struct Buffers {
    // The vectors stand before the pointer arrays because those take their data() during
    // initialisation. Resizing a vector or copying the struct would leave the pointers aimed at
    // the old memory.
    std::vector<float> inL = std::vector<float>(kBlock), inR = inL, outL = inL, outR = inL;
    float* in[2] = {inL.data(), inR.data()};
    float* out[2] = {outL.data(), outR.data()};
    AudioBusBuffers inBus, outBus;
    ProcessData data;

    Buffers() {
        inBus.numChannels = outBus.numChannels = 2;
        inBus.channelBuffers32 = in;
        outBus.channelBuffers32 = out;
        data.numSamples = kBlock;
        data.numInputs = data.numOutputs = 1;
        data.inputs = &inBus;
        data.outputs = &outBus;
    }
};

TEST(AudioThread, TakesNoLockAndAllocatesNothingWhileTheHostChangesEverything) {
    // The counters work by standing in for these functions. Where a sanitizer has taken them over
    // they would count nothing, and the test would pass without having looked.
    if (!vesh::test::countsLocks() || !vesh::test::countsMalloc())
        GTEST_SKIP() << "a sanitizer owns the pthread or malloc functions in this build";
    if (!std::filesystem::exists(kCapture)) GTEST_SKIP() << "capture not found: " << kCapture;
    {
        // The counters see what a lock on this thread is made of.
        std::mutex m;
        vesh::test::LockCounter self;
        m.lock();
        m.unlock();
        // Taking the lock counts and releasing it does not, so the pair gives 1. A counter that
        // saw nothing would make the zero at the end worthless.
        ASSERT_EQ(self.count(), 1);
    }
    vesh::test::TempDir dir;
    std::string error;
    // The packs must be on disk before the processor sets up a cabinet from this folder.
    ASSERT_TRUE(vesh::irpack::writeDemoIrFolder(dir.path(), 48000, error)) << error;
    World world(dir.path().string());
    IPtr<Host::HostApplication> host = owned(new Host::HostApplication());
    IPtr<OlvarenVesh::OlvarenVeshProcessor> p = owned(new OlvarenVesh::OlvarenVeshProcessor(world.services()));
    ASSERT_EQ(p->initialize(host->unknownCast()), kResultOk);
    ASSERT_TRUE(p->ampEngine());
    // An effect of every kind in the slots, a reverb after the cabinet.
    const int kinds[8] = {1, 2, 3, 4, 5, 6, 7, 7};
    for (int s = 0; s < 8; ++s) {
        // The half puts the value in the middle of the kind's step, so rounding cannot tip it into
        // a neighbour: kind 1 is 1.5 / 32 = 0.046875.
        p->setParamValue(1000 + 16 * s, (kinds[s] + 0.5) / 32.0);
        p->setParamValue(1000 + 16 * s + 1, 1.0);
    }
    p->setParamValue(201, 1.0);  // gate
    p->setParamValue(400, 1.0);  // cabinet
    // VST3 fixes this order: setup while inactive, then activation, and only then process().
    ProcessSetup setup{kRealtime, kSample32, kBlock, 48000.0};
    ASSERT_EQ(p->setupProcessing(setup), kResultOk);
    ASSERT_EQ(p->setActive(true), kResultOk);

    const auto send = [&](const char* id, const std::string& json, int slot) {
        IPtr<Host::HostMessage> m = owned(new Host::HostMessage());
        m->setMessageID(id);
        // A negative slot leaves the attribute out, for messages that concern the chain as a
        // whole.
        if (slot >= 0) m->getAttributes()->setInt("slot", slot);
        // The text goes as bytes with its size, without a terminating zero.
        m->getAttributes()->setBinary("json", json.data(), static_cast<uint32>(json.size()));
        return p->notify(m.get());
    };

    Buffers b;
    long phase = 0;
    long locks = 0, allocations = 0, blocks = 0;
    Host::ParameterChanges changes(256, 4);
    // One audio block with the given changes, counted.
    const auto block = [&](std::initializer_list<std::pair<ParamID, double>> params) {
        // The changes and the input signal are prepared before the counters exist, so the test's
        // own work on this thread is not charged to process().
        changes.clear();
        for (const auto& [id, value] : params) changes.add(id, 0, value);
        // phase runs on across blocks. One period is about 314 samples, longer than a block, so
        // restarting at 0 would put a jump at each block's start.
        for (int i = 0; i < kBlock; ++i, ++phase) b.inL[i] = b.inR[i] = 0.3f * std::sin(0.02f * static_cast<float>(phase));
        // Without changes the processor gets a null pointer, a case it has to handle as well.
        b.data.inputParameterChanges = params.size() ? &changes : nullptr;
        vesh::test::LockCounter lockCounter;
        vesh::test::AllocationCounter allocationCounter;
        p->process(b.data);
        locks += lockCounter.count();
        allocations += allocationCounter.count();
        ++blocks;
    };
    // Blocks while the worker does what a change handed it.
    const auto play = [&](int n) {
        for (int i = 0; i < n; ++i) {
            block({});
            // The blocks run much faster than real time, so without pauses the worker might not
            // finish before the counting ends. The sleep comes at i = 0, 16, 32 and so on, so even
            // play(4) gives it one millisecond. It lies outside the counted part.
            if (i % 16 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    // Lets the work started by activation finish before the first change.
    play(200);

    for (int k = 0; k < 10; ++k) {
        block({{301, k % 2 == 0 ? 1.0 : 0.0}});  // quality
        play(8);
    }
    for (int k = 0; k < 4; ++k) {
        block({{300, k % 2 == 0 ? 0.75 : 0.25}});  // amp channel
        play(40);
    }
    // Codes 3 and 7, each in the middle of a sixteenth. Both microphones take the same code, and
    // the long run leaves time for the cabinet to be exchanged while blocks are counted.
    for (double code : {3.5 / 16.0, 7.5 / 16.0}) {
        block({{401, code}, {408, 1.0}, {409, code}, {416, 1.0}});  // cabinet, second mic, room
        play(300);
    }
    const std::string ref = nlohmann::json{{"path", kCapture}, {"sample_rate", 48000.0}}.dump();
    ASSERT_EQ(send(OlvarenVesh::kChainSlotMessage, ref, 0), kResultOk);
    // Loading the slot and placing it in the chain are separate messages; the order list names
    // slot 0 as the only entry.
    ASSERT_EQ(send(OlvarenVesh::kChainOrderMessage, "[0]", -1), kResultOk);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Loading happens in the background, so blocks keep running and being counted meanwhile. The
    // deadline turns a load that does not finish into a failed assertion instead of a hang.
    while (p->namChain()->slotStatus(0).state != OlvarenVesh::kSlotReady && std::chrono::steady_clock::now() < deadline)
        play(4);
    ASSERT_EQ(p->namChain()->slotStatus(0).state, OlvarenVesh::kSlotReady);
    // Now the capture itself is part of the counted signal path.
    play(100);
    // A preset: the load message, then every effect knob and the amp at once.
    IPtr<Host::HostMessage> preset = owned(new Host::HostMessage());
    preset->setMessageID(OlvarenVesh::kPresetLoadMessage);
    // The message carries only its id; the preset's values follow as parameter changes in the next
    // block.
    p->notify(preset.get());
    changes.clear();
    {
        // The list is put together at run time, which the initializer list of block() does not
        // allow, so that block's steps are repeated here. Eight slots with six knobs each and the
        // four values above make 52 changes in one process() call. The vector's allocations happen
        // before the counters start.
        std::vector<std::pair<ParamID, double>> all = {{300, 0.25}, {301, 1.0}, {302, 0.8}, {401, 5.5 / 16.0}};
        for (int s = 0; s < 8; ++s)
            for (int i = 0; i < 6; ++i) all.push_back({static_cast<ParamID>(1000 + 16 * s + 3 + i), 0.1 + 0.1 * i});
        for (const auto& [id, value] : all) changes.add(id, 0, value);
        b.data.inputParameterChanges = &changes;
        vesh::test::LockCounter lockCounter;
        vesh::test::AllocationCounter allocationCounter;
        p->process(b.data);
        locks += lockCounter.count();
        allocations += allocationCounter.count();
    }
    // Leaves time for what the preset set off to be built and taken over while the counting goes
    // on.
    play(400);

    // Checked once at the end, as sums over the whole run.
    EXPECT_EQ(locks, 0) << "locks taken on the audio thread in " << blocks << " blocks";
    EXPECT_EQ(allocations, 0) << "allocations on the audio thread in " << blocks << " blocks";
    // Shutdown mirrors the start: deactivate first, then terminate.
    p->setActive(false);
    p->terminate();
}

}  // namespace
