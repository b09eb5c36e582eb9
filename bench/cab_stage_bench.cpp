// The cabinet stage at 48 kHz in host blocks of 64: one mono pack mic; two
// pack mics with the generated room (one mix IR of about 45000 taps); and
// that mix during crossfades, when two builds render at once (the stage is
// kept crossfading: each fade is followed by a new build, built outside the
// timed blocks). "cpu_s_per_audio_s" is this thread's CPU seconds per
// second of audio, "worst_block_us" the longest single block in thread CPU
// time (budget in "budget_us"). The baseline is the fast convolver alone on
// the same IR; the table at the end gives stage / convolver.

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <time.h>

#include "bench/bench_content.h"
#include "bench/bench_support.h"
#include "dsp/conv/make_convolver.h"
#include "plugin/cab/stage/dsp_cab.h"

namespace {

constexpr int kRate = 48000;
constexpr int kBlock = 64;
constexpr float kFirstFile[5] = {0, 0, 0, 0, 0};

enum class Case { OneMic, MicsAndRoom, Crossfade };

void configure(OlvarenVesh::DspCab& cab, Case c) {
    cab.setOption(true);
    cab.setFilters(80.0f, 12000.0f, 1.0f);
    cab.setCabCode(0);
    cab.setMic1Selection(kFirstFile);
    cab.setMic1Level(0.6f, false);
    if (c != Case::OneMic) {
        cab.setMic2(true, 1, kFirstFile, 0.4f, false);
        cab.setRoom(true, 0, 1.0f, 0.3f, 20.0f, false);
    }
}

struct Timing {
    double seconds = 0.0;
    double worst = 0.0;
    template <class F>
    void block(F&& f) {
        const double start = bench::threadCpuSeconds();
        f();
        const double took = bench::threadCpuSeconds() - start;
        seconds += took;
        worst = std::max(worst, took);
    }
};

void report(benchmark::State& state, const Timing& t, size_t taps) {
    state.counters["cpu_s_per_audio_s"] = t.seconds / static_cast<double>(state.iterations());
    state.counters["worst_block_us"] = 1e6 * t.worst;
    state.counters["budget_us"] = 1e6 * kBlock / kRate;
    state.counters["taps"] = static_cast<double>(taps);
}

void benchStage(benchmark::State& state, Case c) {
    std::atomic<int64_t> nowNs{0};
    OlvarenVesh::DspCab cab(bench::demoIrFolder(), nullptr, [&] { return nowNs.load(); });
    configure(cab, c);
    cab.prepare(kRate, kBlock);
    const size_t taps = cab.irSamples(0).size();
    const std::vector<float> input = bench::guitarSecond(kRate);
    std::vector<float> left(kBlock), right(kBlock);
    size_t at = 0;
    auto next = [&] {
        cab.processStereo(input.data() + at, left.data(), right.data(), kBlock);
        at = (at + kBlock) % (input.size() - kBlock);
    };
    for (int i = 0; i < 64; ++i) next();  // first-touch page faults are not the stage's cost

    Timing timing;
    float level = 0.4f;
    bool started = false;
    for (auto _ : state) {
        double start = bench::threadCpuSeconds();
        for (int b = 0; b < kRate / kBlock; ++b) {
            if (c == Case::Crossfade && (cab.retiredFull() || !started)) {
                // Outside the timing: the worker's passes after a fade, which
                // free the old build and publish a new mix for the next block.
                timing.seconds += bench::threadCpuSeconds() - start;
                started = true;
                if (!cab.pendingFull()) {
                    level = level == 0.4f ? 0.5f : 0.4f;
                    cab.setMic2(true, 1, kFirstFile, level, false);
                }
                cab.run();
                nowNs += 50'000'000;
                cab.run();
                start = bench::threadCpuSeconds();
            }
            const double blockStart = bench::threadCpuSeconds();
            next();
            timing.worst = std::max(timing.worst, bench::threadCpuSeconds() - blockStart);
        }
        timing.seconds += bench::threadCpuSeconds() - start;
        benchmark::DoNotOptimize(left.data());
    }
    report(state, timing, taps);
    if (c == Case::Crossfade)
        state.counters["fades_per_s"] = static_cast<double>(cab.publishedBuilds()) / static_cast<double>(state.iterations());
}

void benchConvolver(benchmark::State& state, Case c) {
    OlvarenVesh::DspCab cab(bench::demoIrFolder(), nullptr);
    configure(cab, c);
    cab.prepare(kRate, kBlock);
    const std::vector<double> ir = cab.irSamples(0);
    auto convolver = vesh::dsp::makeConvolver(ir, true);
    const std::vector<float> input = bench::guitarSecond(kRate);
    std::vector<float> work(input);
    Timing timing;
    for (auto _ : state) {
        work = input;
        for (size_t pos = 0; pos + kBlock <= work.size(); pos += kBlock)
            timing.block([&] { convolver->process(work.data() + pos, kBlock); });
        benchmark::DoNotOptimize(work.data());
    }
    report(state, timing, ir.size());
}

class TableReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.error_occurred || r.iterations == 0) continue;
            // With repetitions the mean wins: it comes after the single runs.
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "mean") continue;
            for (const char* name : {"cpu_s_per_audio_s", "worst_block_us", "taps"})
                if (const auto it = r.counters.find(name); it != r.counters.end())
                    values_[r.run_name.function_name][name] = it->second.value;
        }
    }
    void printTable() {
        std::printf("\n%-16s %8s %12s %12s %12s %10s\n", "case", "taps", "stage_cpu", "conv_cpu", "stage/conv",
                    "worst_us");
        for (const char* c : {"one_mic", "mics_room", "crossfade"}) {
            auto& stage = values_[std::string("stage/") + c];
            auto& conv = values_[std::string("convolver/") + (std::string(c) == "crossfade" ? "mics_room" : c)];
            const double ratio = conv["cpu_s_per_audio_s"] > 0 ? stage["cpu_s_per_audio_s"] / conv["cpu_s_per_audio_s"] : 0;
            std::printf("%-16s %8.0f %12.5f %12.5f %12.2f %10.1f\n", c, stage["taps"], stage["cpu_s_per_audio_s"],
                        conv["cpu_s_per_audio_s"], ratio, stage["worst_block_us"]);
        }
    }

private:
    std::map<std::string, std::map<std::string, double>> values_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const std::pair<const char*, Case> cases[] = {
        {"one_mic", Case::OneMic}, {"mics_room", Case::MicsAndRoom}, {"crossfade", Case::Crossfade}};
    for (const auto& [name, c] : cases) {
        benchmark::RegisterBenchmark((std::string("stage/") + name).c_str(), benchStage, c)->Unit(benchmark::kMillisecond);
        if (c != Case::Crossfade)
            benchmark::RegisterBenchmark((std::string("convolver/") + name).c_str(), benchConvolver, c)
                ->Unit(benchmark::kMillisecond);
    }
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printTable();
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(bench::demoIrFolder(), ec);
    return 0;
}
