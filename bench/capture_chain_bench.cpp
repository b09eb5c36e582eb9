// The capture chain full: eight slots of the standard WaveNet capture in
// order, host blocks of 64, at 48 and 44.1 kHz (the second through the rate
// bridge). "cpu_s_per_audio_s" is CPU seconds per second of host audio
// (lower is better; 1.0 is exactly real time), "worst_block_us" the longest
// single block seen (wall clock; the budget of a block is in "budget_us").
// The baseline is eight lone capture models in series on the same signal;
// after the runs a table gives chain / models per rate.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/bench_support.h"
#include "engine/capture/capture_model.h"
#include "plugin/chain/nam_chain.h"

namespace {

constexpr int kBlock = 64;
constexpr int kSlots = 8;
const std::string kModel = std::string(VESH_TESTDATA_DIR) + "/nam/models/core_wavenet_a1_standard.nam";

// Plays one second per iteration through processBlock(data, n).
template <class F>
void runSecond(benchmark::State& state, int rate, F&& processBlock) {
    const std::vector<float> signal = bench::guitarSecond(rate);
    std::vector<float> work(signal.size());
    double worst = 0.0;
    for (auto _ : state) {
        work = signal;
        for (size_t pos = 0; pos < work.size(); pos += kBlock) {
            const int n = static_cast<int>(std::min<size_t>(kBlock, work.size() - pos));
            const auto start = std::chrono::steady_clock::now();
            processBlock(work.data() + pos, n);
            const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
            worst = std::max(worst, took.count());
        }
        benchmark::DoNotOptimize(work.data());
    }
    state.counters["cpu_s_per_audio_s"] =
        benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["worst_block_us"] = worst;
    state.counters["budget_us"] = 1e6 * kBlock / rate;
}

void benchChain(benchmark::State& state, int rate) {
    auto chain = OlvarenVesh::makeNamChain();
    int order[kSlots];
    for (int s = 0; s < kSlots; ++s) {
        chain->loadSlot(s, kModel, 48000, false);
        OlvarenVesh::ChainSlotSettings settings;  // Raw, 0 dB, flat tone
        chain->setSlotSettings(s, settings);
        order[s] = s;
    }
    chain->setOrder(order, kSlots);
    chain->prepare(rate, kBlock);
    for (int s = 0; s < kSlots; ++s)
        if (chain->slotStatus(s).state != OlvarenVesh::kSlotReady) {
            state.SkipWithError("a slot did not load");
            return;
        }
    runSecond(state, rate, [&](float* x, int n) { chain->process(x, n); });
    state.counters["latency_samples"] = chain->totalLatency();
}

void benchModels(benchmark::State& state, const std::string& text, int rate) {
    std::vector<std::unique_ptr<vesh::CaptureModel>> models;
    for (int s = 0; s < kSlots; ++s) {
        std::string error;
        models.push_back(vesh::CaptureModel::create(text, rate, kBlock, 1.0f, &error));
        if (!models.back()) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    runSecond(state, rate, [&](float* x, int n) {
        for (auto& m : models) m->process(x, x, n);
    });
}

std::string caseName(int rate) { return std::to_string(rate) + "/block64"; }

void printRatios(const bench::CpuSecondsReporter& reporter, const std::vector<int>& rates) {
    std::printf("\n%-16s %16s %16s %14s\n", "case", "chain cpu s/s", "models cpu s/s", "chain/models");
    for (int rate : rates) {
        const double c = reporter.seconds("capture_chain/8x/" + caseName(rate));
        const double m = reporter.seconds("lone_models/8x/" + caseName(rate));
        if (c <= 0.0 || m <= 0.0) continue;
        std::printf("%-16s %16.5f %16.5f %13.3fx\n", caseName(rate).c_str(), c, m, c / m);
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const std::string text = bench::readText(kModel);
    if (text.empty()) {
        std::fprintf(stderr, "capture_chain_bench: no capture at %s\n", kModel.c_str());
        return 0;
    }
    const std::vector<int> rates = {48000, 44100};
    for (int rate : rates) {
        benchmark::RegisterBenchmark(("capture_chain/8x/" + caseName(rate)).c_str(),
                                     [rate](benchmark::State& s) { benchChain(s, rate); })
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("lone_models/8x/" + caseName(rate)).c_str(),
                                     [text, rate](benchmark::State& s) { benchModels(s, text, rate); })
            ->Unit(benchmark::kMillisecond);
    }
    bench::CpuSecondsReporter reporter("cpu_s_per_audio_s");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printRatios(reporter, rates);
    benchmark::Shutdown();
    return 0;
}
