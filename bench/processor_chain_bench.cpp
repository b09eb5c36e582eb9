// The whole processor, stereo, at 44.1, 48, 96 and 192 kHz in blocks of 16,
// 64 and 512. The chains:
//   default  gate on; EQ and compressor before the amp, delay and hall reverb
//            (its default "Hall" mode) after the cabinet; one standard
//            WaveNet capture in chain slot 1; the hq model (8-channel fused
//            topology) of a generated amp channel with the fused kernels the
//            plug-in plays; the cabinet with both microphones on the demo IR
//            packs and the room;
//   hall     amp, cabinet (one microphone) and the hall reverb alone;
//   shimmer  the same with the hall reverb in "Shimmer".
// The fused:0 row is the default chain at 48 kHz/64 with the amp's generic
// graph, the baseline of the kernels. "cpu_s_per_audio_s" is this thread's
// CPU seconds per second of audio (targets at most 0.10 at 48 kHz/64 and
// 0.20 at 192 kHz/64), "worst_block" the longest block in thread CPU time as
// a fraction of the block's duration (target at most 0.5 for blocks of 64
// and more), "p999_block" the 99.9th percentile of the same, which a single
// preemption-like outlier on a busy machine does not move. Work the
// background worker does (capture loading, cabinet builds) happens before
// the timed blocks. A row whose amp does not play
// the fused kernel where it should fails, and the program exits with 1.
// The machine row times a fixed piece of work (about 40 us of arithmetic
// over a 256 KiB buffer) as often as the 192 kHz/64 row has blocks: what its
// worst and 99.9th percentile exceed its median by is what the machine
// itself adds to a worst block, whatever the plug-in does.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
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

    // fused: the amp engine as the plug-in builds it.
    OlvarenVesh::ProcessorServices services(bool fused) {
        OlvarenVesh::ProcessorServices s;
        s.buildAmpEngine = [fused] { return bench::benchAmpEngine(fused); };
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

    explicit HostBuffers(int block) : inL(block), inR(block), outL(block), outR(block) {
        in[0] = inL.data();
        in[1] = inR.data();
        out[0] = outL.data();
        out[1] = outR.data();
        inBus.numChannels = 2;
        inBus.channelBuffers32 = in;
        outBus.numChannels = 2;
        outBus.channelBuffers32 = out;
        data.numSamples = block;
        data.numInputs = 1;
        data.numOutputs = 1;
        data.inputs = &inBus;
        data.outputs = &outBus;
    }
};

enum Chain { kDefault, kHall, kShimmer };

// VESH_BENCH_BLOCK_LOG=path appends every timed block of each row to path:
// the row, the block's index, its start and end on CLOCK_MONOTONIC (the clock
// `perf record -k CLOCK_MONOTONIC` stamps its samples with) and its thread
// CPU time, to find which blocks are slow and what runs in them.
struct BlockLogEntry {
    double start, end, cpu;
};

double monotonicSeconds() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void writeBlockLog(const char* path, const std::string& row, const std::vector<BlockLogEntry>& log) {
    FILE* f = std::fopen(path, "a");
    if (!f) return;
    for (std::size_t i = 0; i < log.size(); ++i)
        std::fprintf(f, "%s %zu %.9f %.9f %.9f\n", row.c_str(), i, log[i].start, log[i].end, log[i].cpu);
    std::fclose(f);
}

// Arguments: rate, block, chain, fused (0 or 1).
void BM_ProcessorChain(benchmark::State& state) {
    const int rate = static_cast<int>(state.range(0));
    const int block = static_cast<int>(state.range(1));
    const auto chainKind = static_cast<Chain>(state.range(2));
    const bool fused = state.range(3) != 0;
    const bool full = chainKind == kDefault;
    if (full && !std::filesystem::exists(kCapture)) {
        state.SkipWithError(("capture not found: " + kCapture).c_str());
        return;
    }
    BenchWorld world;
    IPtr<Host::HostApplication> host = owned(new Host::HostApplication());
    IPtr<OlvarenVesh::OlvarenVeshProcessor> p = owned(new OlvarenVesh::OlvarenVeshProcessor(world.services(fused)));
    if (p->initialize(host->unknownCast()) != kResultOk || !p->ampEngine()) {
        state.SkipWithError("the processor did not initialise with its amp");
        return;
    }
    p->setParamValue(301, 1.0);  // hq
    p->setParamValue(400, 1.0);  // cabinet on
    setSlot(*p, 5, 7);           // hall reverb
    if (chainKind == kShimmer) p->setParamValue(1000 + 16 * 5 + 3 + 2, 0.9);  // mode knob: "Shimmer"
    if (full) {
        p->setParamValue(201, 1.0);  // gate on
        setSlot(*p, 0, 2);           // EQ
        setSlot(*p, 1, 1);           // compressor
        setSlot(*p, 4, 5);           // delay
        p->setParamValue(408, 1.0);  // microphone 2
        p->setParamValue(409, 1.5 / 16.0);
        p->setParamValue(416, 1.0);  // room
    }

    ProcessSetup setup{kRealtime, kSample32, block, static_cast<double>(rate)};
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
    OlvarenVesh::INamChain* chain = p->namChain();
    if (full) {
        const std::string ref = nlohmann::json{{"path", kCapture}, {"sample_rate", 48000.0}}.dump();
        if (send(OlvarenVesh::kChainSlotMessage, ref, 0) != kResultOk ||
            send(OlvarenVesh::kChainOrderMessage, "[0]", -1) != kResultOk) {
            state.SkipWithError("the chain messages were refused");
            return;
        }
    }

    const std::vector<float> input = bench::guitarSecond(rate);
    HostBuffers host_(block);
    std::size_t at = 0;
    const auto next = [&] {
        std::copy(input.begin() + static_cast<long>(at), input.begin() + static_cast<long>(at + block), host_.inL.begin());
        std::copy(host_.inL.begin(), host_.inL.end(), host_.inR.begin());
        p->process(host_.data);
        at = (at + block) % (input.size() - block);
    };
    // Until the capture plays and the cabinet builds have settled.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (full && chain->slotStatus(0).state != OlvarenVesh::kSlotReady && std::chrono::steady_clock::now() < deadline) {
        next();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (full && chain->slotStatus(0).state != OlvarenVesh::kSlotReady) {
        state.SkipWithError("the capture did not load");
        return;
    }
    const int settle = 2 * rate / block;
    for (int i = 0; i < settle; ++i) {
        next();
        if (i % 64 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (fused && !bench::checkFusedPlays(state, *p->ampEngine())) return;

    double seconds = 0.0;
    double worst = 0.0;
    const int blocks = rate / block;
    std::vector<double> times;
    times.reserve(static_cast<std::size_t>(blocks) * 64);
    std::vector<BlockLogEntry> log;
    const char* logPath = std::getenv("VESH_BENCH_BLOCK_LOG");
    if (logPath) log.reserve(static_cast<std::size_t>(blocks) * 64);
    for (auto _ : state) {
        for (int b = 0; b < blocks; ++b) {
            const double wallStart = logPath ? monotonicSeconds() : 0.0;
            const double start = bench::threadCpuSeconds();
            next();
            const double took = bench::threadCpuSeconds() - start;
            seconds += took;
            worst = std::max(worst, took);
            times.push_back(took);
            if (logPath) log.push_back({wallStart, monotonicSeconds(), took});
        }
        benchmark::DoNotOptimize(host_.outL.data());
    }
    if (logPath) writeBlockLog(logPath, std::to_string(rate) + "/" + std::to_string(block) + "/" + std::to_string(state.range(2)), log);
    const double audio = static_cast<double>(blocks) * block / rate * static_cast<double>(state.iterations());
    state.counters["cpu_s_per_audio_s"] = seconds / audio;
    state.counters["worst_block"] = worst / (static_cast<double>(block) / rate);
    if (!times.empty()) {
        const auto at = times.begin() + static_cast<long>(times.size() / 1000);
        std::nth_element(times.begin(), at, times.end(), std::greater<>());
        state.counters["p999_block"] = *at / (static_cast<double>(block) / rate);
    }
    state.counters["latency"] = p->getLatencySamples();
    p->setActive(false);
    p->terminate();
}

// The same fixed work in every "block", timed like the chain's blocks.
void BM_MachineNoise(benchmark::State& state) {
    std::vector<float> buffer(1 << 16, 1.0f);
    const auto once = [&] {
        float acc = 0.0f;
        for (int r = 0; r < 8; ++r)
            for (std::size_t i = 0; i < buffer.size(); i += 16) {
                acc += buffer[i];
                buffer[i] = acc * 0.5f;
            }
        benchmark::DoNotOptimize(acc);
    };
    // Scaled so that one piece takes about 40 us on this machine.
    constexpr int kProbe = 256;
    for (int k = 0; k < kProbe; ++k) once();
    const double probeStart = bench::threadCpuSeconds();
    for (int k = 0; k < kProbe; ++k) once();
    const double each = (bench::threadCpuSeconds() - probeStart) / kProbe;
    const int repeat = std::max(1, static_cast<int>(std::lround(40e-6 / each)));
    std::vector<double> times;
    constexpr int kPieces = 192000 / 64;
    for (auto _ : state) {
        for (int b = 0; b < kPieces; ++b) {
            const double start = bench::threadCpuSeconds();
            for (int k = 0; k < repeat; ++k) once();
            times.push_back(bench::threadCpuSeconds() - start);
        }
    }
    std::sort(times.begin(), times.end());
    const double median = times[times.size() / 2];
    state.counters["median_us"] = median * 1e6;
    state.counters["p999_us"] = times[times.size() - 1 - times.size() / 1000] * 1e6;
    state.counters["worst_us"] = times.back() * 1e6;
}

void rows(benchmark::internal::Benchmark* b) {
    for (int chain : {kDefault, kHall, kShimmer})
        for (int rate : {44100, 48000, 96000, 192000})
            for (int block : {16, 64, 512}) b->Args({rate, block, chain, 1});
    b->Args({48000, 64, kDefault, 0});
}

}  // namespace

BENCHMARK(BM_ProcessorChain)
    ->ArgNames({"rate", "block", "chain", "fused"})
    ->Apply(rows)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
BENCHMARK(BM_MachineNoise)->Unit(benchmark::kMillisecond)->MinTime(2.0);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(bench::demoIrFolder(), ec);
    return bench::measuredTheWrongKernel() ? 1 : 0;
}
