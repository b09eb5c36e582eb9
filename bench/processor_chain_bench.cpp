// The whole processor at 48 kHz, block 64, stereo: gate on; EQ and
// compressor before the amp, delay and hall reverb after the cabinet; one
// standard WaveNet capture in chain slot 1; the hq model (8-channel fused
// topology) of a generated amp channel; the cabinet with both microphones
// on the demo IR packs and the room. "cpu_s_per_audio_s" is this thread's
// CPU seconds per second of audio (target at most 0.10), "worst_block" the
// longest block in thread CPU time as a fraction of the block's duration
// (target at most 0.5). Work the background worker does (capture loading,
// cabinet builds) happens before the timed blocks.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <stdlib.h>
#include <time.h>

#include "bench/bench_content.h"
#include "bench/bench_support.h"
#include "engine/amp/amp_engine.h"
#include "plugin/cab/stage/cab_stage.h"
#include "plugin/chain/nam_chain.h"
#include "plugin/fx/fx_effect.h"
#include "plugin/processor/olvaren_vesh_processor.h"
#include "plugin/processor/processor_messages.h"
#include "sdk/vst3/host/host_application.h"
#include "sdk/vst3/host/host_message.h"

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

constexpr int kRate = 48000;
constexpr int kBlock = 64;
const std::string kCapture = std::string(VESH_TESTDATA_DIR) + "/nam/models/core_wavenet_a1_standard.nam";

// One installed channel with the generated model pair.
struct BenchWorld {
    std::vector<OlvarenVesh::AmpChannel> channels;
    OlvarenVesh::AmpParamModel model;

    BenchWorld() {
        OlvarenVesh::AmpChannel channel;
        channel.channelId = "bench";
        for (const char* name : {"gain", "bass", "treble"}) {
            vesh::KnobInfo knob;
            knob.name = name;
            channel.knobs.push_back(knob);
        }
        channels.push_back(channel);
        model = OlvarenVesh::AmpParamModel::build({channel});
    }

    OlvarenVesh::ProcessorServices services() {
        OlvarenVesh::ProcessorServices s;
        s.buildAmpEngine = [] {
            auto engine = vesh::createAmpEngine();
            std::string error;
            if (!engine->loadChannelFromMemory(0, bench::fusedModelText("eco", 1), bench::fusedModelText("hq", 2), "bench.eco.nam",
                                               "bench.hq.nam", &error)) {
                std::fprintf(stderr, "amp model: %s\n", error.c_str());
                return std::unique_ptr<vesh::AmpEngine>();
            }
            return engine;
        };
        s.ampChannels = [this]() -> const std::vector<OlvarenVesh::AmpChannel>& { return channels; };
        s.ampParamModel = [this]() -> const OlvarenVesh::AmpParamModel& { return model; };
        s.variantSlotForSwitches = [](int, const int*) { return 0; };
        s.makeGateStage = [] { return OlvarenVesh::makeGateStage(); };
        s.makeCabStage = [](const std::string&) { return OlvarenVesh::makeCabStage(bench::demoIrFolder()); };
        s.makeNamChain = [] { return OlvarenVesh::makeNamChain(); };
        s.makeFxSlot = [](int kind) { return OlvarenVesh::makeFxSlot(kind); };
        return s;
    }
};

void setSlot(OlvarenVesh::OlvarenVeshProcessor& p, int slot, int kind) {
    const int base = 1000 + 16 * slot;
    p.setParamValue(base, (kind + 0.5) / 32.0);
    p.setParamValue(base + 1, 1.0);
}

struct HostBuffers {
    std::vector<float> inL, inR, outL, outR;
    float* in[2];
    float* out[2];
    AudioBusBuffers inBus, outBus;
    ProcessData data;

    HostBuffers() : inL(kBlock), inR(kBlock), outL(kBlock), outR(kBlock) {
        in[0] = inL.data();
        in[1] = inR.data();
        out[0] = outL.data();
        out[1] = outR.data();
        inBus.numChannels = 2;
        inBus.channelBuffers32 = in;
        outBus.numChannels = 2;
        outBus.channelBuffers32 = out;
        data.numSamples = kBlock;
        data.numInputs = 1;
        data.numOutputs = 1;
        data.inputs = &inBus;
        data.outputs = &outBus;
    }
};

void BM_ProcessorChain(benchmark::State& state) {
    if (!std::filesystem::exists(kCapture)) {
        state.SkipWithError(("capture not found: " + kCapture).c_str());
        return;
    }
    BenchWorld world;
    IPtr<Host::HostApplication> host = owned(new Host::HostApplication());
    IPtr<OlvarenVesh::OlvarenVeshProcessor> p = owned(new OlvarenVesh::OlvarenVeshProcessor(world.services()));
    if (p->initialize(host->unknownCast()) != kResultOk || !p->ampEngine()) {
        state.SkipWithError("the processor did not initialise with its amp");
        return;
    }
    p->setParamValue(201, 1.0);  // gate on
    p->setParamValue(301, 1.0);  // hq
    setSlot(*p, 0, 2);           // EQ
    setSlot(*p, 1, 1);           // compressor
    setSlot(*p, 4, 5);           // delay
    setSlot(*p, 5, 7);           // hall reverb
    p->setParamValue(400, 1.0);  // cabinet on
    p->setParamValue(408, 1.0);  // microphone 2
    p->setParamValue(409, 1.5 / 16.0);
    p->setParamValue(416, 1.0);  // room

    ProcessSetup setup{kRealtime, kSample32, kBlock, static_cast<double>(kRate)};
    if (p->setupProcessing(setup) != kResultOk || !p->isPrepared() || p->setActive(true) != kResultOk) {
        state.SkipWithError("setup failed");
        return;
    }
    // The capture arrives as the controller sends it.
    const auto send = [&](const char* id, const std::string& json, int slot) {
        IPtr<Host::HostMessage> m = owned(new Host::HostMessage());
        m->setMessageID(id);
        if (slot >= 0) m->getAttributes()->setInt("slot", slot);
        m->getAttributes()->setBinary("json", json.data(), static_cast<uint32>(json.size()));
        return p->notify(m.get());
    };
    const std::string ref = nlohmann::json{{"path", kCapture}, {"sample_rate", 48000.0}}.dump();
    if (send(OlvarenVesh::kChainSlotMessage, ref, 0) != kResultOk ||
        send(OlvarenVesh::kChainOrderMessage, "[0]", -1) != kResultOk) {
        state.SkipWithError("the chain messages were refused");
        return;
    }
    OlvarenVesh::INamChain* chain = p->namChain();

    const std::vector<float> input = bench::guitarSecond(kRate);
    HostBuffers host_;
    std::size_t at = 0;
    const auto next = [&] {
        std::copy(input.begin() + static_cast<long>(at), input.begin() + static_cast<long>(at + kBlock), host_.inL.begin());
        std::copy(host_.inL.begin(), host_.inL.end(), host_.inR.begin());
        p->process(host_.data);
        at = (at + kBlock) % (input.size() - kBlock);
    };
    // Until the capture plays and the cabinet builds have settled.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (chain->slotStatus(0).state != OlvarenVesh::kSlotReady && std::chrono::steady_clock::now() < deadline) {
        next();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (chain->slotStatus(0).state != OlvarenVesh::kSlotReady) {
        state.SkipWithError("the capture did not load");
        return;
    }
    for (int i = 0; i < 4 * kRate / kBlock; ++i) {
        next();
        if (i % 64 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }

    double seconds = 0.0;
    double worst = 0.0;
    for (auto _ : state) {
        for (int b = 0; b < kRate / kBlock; ++b) {
            const double start = bench::threadCpuSeconds();
            next();
            const double took = bench::threadCpuSeconds() - start;
            seconds += took;
            worst = std::max(worst, took);
        }
        benchmark::DoNotOptimize(host_.outL.data());
    }
    state.counters["cpu_s_per_audio_s"] = seconds / static_cast<double>(state.iterations());
    state.counters["worst_block"] = worst / (static_cast<double>(kBlock) / kRate);
    state.counters["latency"] = p->getLatencySamples();
    p->setActive(false);
    p->terminate();
}

}  // namespace

BENCHMARK(BM_ProcessorChain)->Unit(benchmark::kMillisecond)->MinTime(3.0);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(bench::demoIrFolder(), ec);
    return 0;
}
