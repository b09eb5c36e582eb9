#pragma once

// Shared by the pedal benchmark programs: a plucked-note phrase with pauses
// as input, and a runner that measures an effect over one audio second per
// iteration in blocks, reporting
//   cpu_s_per_audio_s  thread CPU seconds spent per second of audio,
//   worst_block_us     the slowest single block (wall clock: on a busy
//                      machine it includes preemption and interrupts; a
//                      per-block CPU clock would cost a system call per
//                      block and blur the first figure), against
//   budget_us          the real-time budget of one block.
// Add a row with registerEffect(name, rate, block, make) where make returns
// a std::unique_ptr to a vesh::dsp::Effect.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "dsp/pedals/effect.h"

namespace vesh::bench {

inline constexpr double kBenchRate = 48000.0;
inline constexpr int kBenchBlock = 64;

// Guitar-like input: a note every 0.5 s (a decaying sum of harmonics lasting
// 0.3 s) followed by 0.2 s of exact silence, so effects that sleep on
// silence or open a gate are measured in both states. With sustained, each
// note rings until the next one and the input is never silent.
inline std::vector<float> pluckedPhrase(double rate, double seconds, unsigned seed, bool sustained = false) {
    const int total = static_cast<int>(rate * seconds);
    const int period = static_cast<int>(0.5 * rate);
    const int sounding = sustained ? period : static_cast<int>(0.3 * rate);
    static constexpr double kNotes[] = {82.41, 110.0, 146.83, 196.0, 246.94, 329.63, 220.0, 164.81};
    std::vector<float> out(static_cast<std::size_t>(total), 0.0f);
    for (int start = 0, note = static_cast<int>(seed % 8); start < total; start += period, ++note) {
        const double f = kNotes[note % 8];
        for (int i = 0; i < sounding && start + i < total; ++i) {
            const double t = i / rate;
            double v = 0.0;
            for (int h = 1; h <= 5; ++h) v += std::sin(2.0 * std::numbers::pi * f * h * t) / (h * h) * std::exp(-t * (4.0 + h));
            out[static_cast<std::size_t>(start + i)] = static_cast<float>(0.5 * v);
        }
    }
    return out;
}

inline double threadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

// Runs process(left, right, n) over one second of audio per iteration; right
// is null when stereo is false.
template <class Process>
void runBlocks(benchmark::State& state, double rate, int block, bool stereo, Process&& process, bool sustained = false) {
    const int second = static_cast<int>(rate);
    const auto inLeft = pluckedPhrase(rate, 4.0, 0, sustained);
    const auto inRight = pluckedPhrase(rate, 4.0, 3, sustained);
    std::vector<float> left(static_cast<std::size_t>(block)), right(static_cast<std::size_t>(block));
    std::size_t offset = 0;
    double worst = 0.0;
    double cpu = 0.0;
    long long audioSamples = 0;
    for (auto _ : state) {
        const double cpuStart = threadCpuSeconds();
        for (int t = 0; t < second; t += block) {
            const int n = std::min(block, second - t);
            std::copy_n(inLeft.begin() + static_cast<std::ptrdiff_t>(offset), n, left.begin());
            std::copy_n(inRight.begin() + static_cast<std::ptrdiff_t>(offset), n, right.begin());
            offset = (offset + static_cast<std::size_t>(n)) % (inLeft.size() - static_cast<std::size_t>(block));
            const auto begin = std::chrono::steady_clock::now();
            process(left.data(), stereo ? right.data() : nullptr, n);
            const auto end = std::chrono::steady_clock::now();
            worst = std::max(worst, std::chrono::duration<double, std::micro>(end - begin).count());
        }
        cpu += threadCpuSeconds() - cpuStart;
        audioSamples += second;
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
        benchmark::ClobberMemory();
    }
    const double audioSeconds = static_cast<double>(audioSamples) / rate;
    state.counters["cpu_s_per_audio_s"] = audioSeconds > 0.0 ? cpu / audioSeconds : 0.0;
    state.counters["worst_block_us"] = worst;
    state.counters["budget_us"] = 1e6 * block / rate;
}

inline void runEffect(benchmark::State& state, dsp::Effect& fx, double rate = kBenchRate, int block = kBenchBlock) {
    fx.prepare(rate, block);
    runBlocks(state, rate, block, true, [&](float* l, float* r, int n) { fx.process(l, r, n); });
}

// Registers one row. make() runs once per row, before timing; it returns the
// effect set up as the row wants (parameters, tempo).
inline void registerEffect(const std::string& name, std::function<std::unique_ptr<dsp::Effect>()> make,
                           double rate = kBenchRate, int block = kBenchBlock) {
    benchmark::RegisterBenchmark(name.c_str(),
                                 [make, rate, block](benchmark::State& state) {
                                     auto fx = make();
                                     runEffect(state, *fx, rate, block);
                                 })
        ->Unit(benchmark::kMillisecond);
}

}  // namespace vesh::bench
