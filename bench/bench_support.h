#pragma once

// Helpers shared by the benchmark programs.

#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>
#include <time.h>

namespace bench {

// CPU time of the calling thread: what a block costs, not a preemption by
// another process on a busy machine.
inline double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

inline std::string readText(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// One second at the given rate: a guitar-like tone over a little noise.
inline std::vector<float> guitarSecond(int rate) {
    std::vector<float> x(static_cast<size_t>(rate));
    unsigned seed = 1;
    for (size_t i = 0; i < x.size(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        const double t = static_cast<double>(i) / rate;
        x[i] = static_cast<float>(0.5 * std::sin(2.0 * 3.141592653589793 * 110.0 * t) +
                                  0.05 * (static_cast<double>(seed >> 8) / 8388608.0 - 1.0));
    }
    return x;
}

// Prints the usual console output and keeps, by benchmark name, each run's
// value of one rate counter (CPU seconds per second of audio), for a ratio
// table after the runs. With repetitions the mean aggregate wins: it comes
// after the single runs.
class CpuSecondsReporter : public benchmark::ConsoleReporter {
public:
    explicit CpuSecondsReporter(std::string counter) : counter_(std::move(counter)) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.error_occurred || r.iterations == 0) continue;
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "mean") continue;
            const auto it = r.counters.find(counter_);
            if (it != r.counters.end()) seconds_[r.run_name.function_name] = it->second.value;
        }
    }
    // The counter's value for a benchmark; 0 when it did not run.
    double seconds(const std::string& name) const {
        const auto it = seconds_.find(name);
        return it == seconds_.end() ? 0.0 : it->second;
    }

private:
    std::string counter_;
    std::map<std::string, double> seconds_;
};

}  // namespace bench
