// CPU time of the cabinet convolvers per second of 48 kHz audio: one
// iteration convolves one second of white noise in host-sized blocks, so the
// reported CPU time is CPU seconds per audio second. Fast, built-in (Std) and
// a naive direct convolution run by IR length and block size; the table at
// the end gives fast/Std from this run and the worst single block time
// beside the block's own duration (the fast engine spreads its far stage's
// products over the 64-sample blocks; the built-in one computes each
// partition on the sample that completes it), measured as this thread's CPU
// time.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <time.h>

#include "bench/bench_support.h"
#include "dsp/conv/cab_convolver.h"
#include "dsp/conv/cpu_support.h"
#include "dsp/conv/fast_convolver.h"
#include "dsp/conv/std_convolver.h"

namespace {

constexpr int kRate = 48000;
constexpr int kTapCounts[] = {512, 4096, 48000, 192000};
constexpr int kBlocks[] = {64, 512};

// The textbook form: one dot product over the whole IR per sample.
class DirectConvolver final : public vesh::dsp::CabConvolver {
public:
    explicit DirectConvolver(const std::vector<double>& ir)
        : taps_(ir.rbegin(), ir.rend()), history_(2 * ir.size(), 0.0f) {}

    void process(float* io, int n) override {
        const std::size_t length = taps_.size();
        for (int i = 0; i < n; ++i) {
            history_[position_] = io[i];
            history_[position_ + length] = io[i];
            position_ = (position_ + 1) % length;
            // history_[position_ .. position_ + length) is oldest .. newest.
            const float* x = history_.data() + position_;
            float sum = 0.0f;
            for (std::size_t k = 0; k < length; ++k) sum += taps_[k] * x[k];
            io[i] = sum;
        }
    }

private:
    std::vector<float> taps_;  // reversed
    std::vector<float> history_;
    std::size_t position_ = 0;
};

std::vector<double> makeIr(int taps) {
    std::mt19937 rng(1);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    std::vector<double> ir(static_cast<std::size_t>(taps));
    for (int i = 0; i < taps; ++i) ir[static_cast<std::size_t>(i)] = dist(rng) * std::exp(-5.0 * i / taps);
    return ir;
}

const std::vector<float>& noiseSecond() {
    static const std::vector<float> noise = [] {
        std::mt19937 rng(2);
        std::uniform_real_distribution<float> dist(-0.5f, 0.5f);
        std::vector<float> x(kRate);
        for (auto& v : x) v = dist(rng);
        return x;
    }();
    return noise;
}

enum class Kind { Fast, Std, Direct };

std::unique_ptr<vesh::dsp::CabConvolver> make(Kind kind, const std::vector<double>& ir) {
    switch (kind) {
        case Kind::Fast: return std::make_unique<vesh::dsp::cab_detail::FastConvolver>(ir);
        case Kind::Std: return std::make_unique<vesh::dsp::cab_detail::StdConvolver>(ir);
        case Kind::Direct: return std::make_unique<DirectConvolver>(ir);
    }
    return nullptr;
}

void runSecond(benchmark::State& state, Kind kind, int taps, int block) {
    const auto ir = makeIr(taps);
    auto conv = make(kind, ir);
    std::vector<float> buffer(static_cast<std::size_t>(block));
    const auto& noise = noiseSecond();
    // Warm-up over the first far blocks: first-touch page faults are not
    // the convolver's steady cost.
    for (int t = 0; t < 2048; t += block) {
        std::copy(noise.begin() + t, noise.begin() + t + block, buffer.begin());
        conv->process(buffer.data(), block);
    }
    double worst = 0.0;
    for (auto _ : state) {
        for (int t = 0; t < kRate; t += block) {
            const int n = std::min(block, kRate - t);
            std::copy(noise.begin() + t, noise.begin() + t + n, buffer.begin());
            const double start = bench::threadCpuSeconds() * 1e6;
            conv->process(buffer.data(), n);
            worst = std::max(worst, bench::threadCpuSeconds() * 1e6 - start);
            benchmark::DoNotOptimize(buffer.data());
        }
        benchmark::ClobberMemory();
    }
    state.counters["worst_block_us"] = worst;
    state.counters["block_us"] = 1e6 * block / kRate;
}

std::string caseName(int taps, int block) {
    return "taps:" + std::to_string(taps) + "/block:" + std::to_string(block);
}

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.error_occurred || r.iterations == 0) continue;
            const std::string name = r.run_name.function_name;
            if (r.run_type == Run::RT_Aggregate) {
                if (r.aggregate_name == "mean") seconds_[name] = r.cpu_accumulated_time;
                continue;
            }
            seconds_[name] = r.cpu_accumulated_time / static_cast<double>(r.iterations);
            const auto w = r.counters.find("worst_block_us");
            if (w != r.counters.end()) worst_[name] = std::max(worst_[name], w->second.value);
        }
    }

    void printTable() const {
        std::printf("\nCPU seconds per audio second at %d Hz; worst block time in microseconds\n", kRate);
        std::printf("%-24s %10s %10s %10s %9s %8s %10s %10s %10s\n", "case", "fast", "std", "direct", "fast/std",
                    "block_us", "worst_fast", "worst_std", "worst_dir");
        for (int taps : kTapCounts) {
            for (int block : kBlocks) {
                const std::string c = caseName(taps, block);
                const double f = get(seconds_, "fast/" + c), s = get(seconds_, "std/" + c), d = get(seconds_, "direct/" + c);
                std::printf("%-24s %10.5f %10.5f %10.5f %9.3f %8.0f %10.0f %10.0f %10.0f\n", c.c_str(), f, s, d,
                            s > 0.0 ? f / s : 0.0, 1e6 * block / kRate, get(worst_, "fast/" + c), get(worst_, "std/" + c),
                            get(worst_, "direct/" + c));
            }
        }
    }

private:
    static double get(const std::map<std::string, double>& m, const std::string& key) {
        const auto it = m.find(key);
        return it == m.end() ? 0.0 : it->second;
    }

    std::map<std::string, double> seconds_;
    std::map<std::string, double> worst_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const bool fast = vesh::dsp::cpuSupportsFastConvolver();
    if (!fast) std::printf("CPU without AVX2/FMA: the fast convolver is not measured\n");
    for (int taps : kTapCounts) {
        for (int block : kBlocks) {
            const std::string c = caseName(taps, block);
            if (fast) {
                benchmark::RegisterBenchmark(("fast/" + c).c_str(), runSecond, Kind::Fast, taps, block)
                    ->Unit(benchmark::kMillisecond);
            }
            benchmark::RegisterBenchmark(("std/" + c).c_str(), runSecond, Kind::Std, taps, block)
                ->Unit(benchmark::kMillisecond);
            auto* direct = benchmark::RegisterBenchmark(("direct/" + c).c_str(), runSecond, Kind::Direct, taps, block)
                               ->Unit(benchmark::kMillisecond);
            // A second of audio at 192000 taps is billions of multiply-adds.
            if (taps >= 48000) direct->Iterations(taps >= 192000 ? 1 : 2);
        }
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printTable();
    benchmark::Shutdown();
    return 0;
}
