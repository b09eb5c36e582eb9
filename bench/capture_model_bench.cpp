// Real-time factor of the standard WaveNet capture played through the capture
// model at host blocks of 64: CPU seconds per second of host audio
// ("cpu_s_per_audio_s", lower is better; 1.0 means exactly real time). The
// baseline is the same network through plain sdk/nam at its own 48 kHz with
// the same blocks, so the rows show what the bridge and the model add.
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "bench/bench_support.h"
#include "engine/capture/capture_model.h"
#include "sdk/nam/model_factory.h"

namespace {

constexpr int kBlock = 64;
const std::string kModel = std::string(VESH_TESTDATA_DIR) + "/nam/models/core_wavenet_a1_standard.nam";

void setRate(benchmark::State& state) {
    state.counters["cpu_s_per_audio_s"] =
        benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void rawNetwork(benchmark::State& state, const std::string& text) {
    std::unique_ptr<nam::DSP> dsp = nam::createDsp(nlohmann::json::parse(text), {.prewarmOnReset = true});
    dsp->reset(48000.0, kBlock);
    std::vector<float> in = bench::guitarSecond(48000), out(in.size());
    for (auto _ : state) {
        for (size_t pos = 0; pos < in.size(); pos += kBlock) {
            float* i = in.data() + pos;
            float* o = out.data() + pos;
            dsp->process(&i, &o, static_cast<int>(std::min<size_t>(kBlock, in.size() - pos)));
        }
        benchmark::DoNotOptimize(out.data());
    }
    setRate(state);
}

void captureModel(benchmark::State& state, const std::string& text, int hostRate) {
    std::string error;
    auto model = vesh::CaptureModel::create(text, hostRate, kBlock, 1.0f, &error);
    if (!model) {
        state.SkipWithError(error.c_str());
        return;
    }
    std::vector<float> in = bench::guitarSecond(hostRate), out(in.size());
    for (auto _ : state) {
        for (size_t pos = 0; pos < in.size(); pos += kBlock)
            model->process(in.data() + pos, out.data() + pos, static_cast<int>(std::min<size_t>(kBlock, in.size() - pos)));
        benchmark::DoNotOptimize(out.data());
    }
    setRate(state);
    state.counters["latency_samples"] = model->latencySamples();
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const std::string text = bench::readText(kModel);
    if (text.empty()) {
        std::fprintf(stderr, "capture_model_bench: no capture at %s\n", kModel.c_str());
        return 0;
    }
    benchmark::RegisterBenchmark("baseline_sdk_nam/48000/block64", [text](benchmark::State& s) { rawNetwork(s, text); })
        ->Unit(benchmark::kMillisecond);
    for (int rate : {44100, 48000, 96000})
        benchmark::RegisterBenchmark(("capture_model/" + std::to_string(rate) + "/block64").c_str(),
                                     [text, rate](benchmark::State& s) { captureModel(s, text, rate); })
            ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
