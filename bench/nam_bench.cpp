// Real-time factor of every capture in the shared test data (and every slimmable size): CPU seconds per
// second of 48 kHz audio ("cpu_s_per_audio_s", lower is better; 1.0 means exactly real time), at host
// blocks of 64 and 512, on the generic path (VESH_DISABLE_FAST_NAM set while the model is built) and on
// each kernel path the CPU has for the model's shape (AVX2, AVX-512). --captures=DIR adds every .nam file
// of DIR (scripts/bench_captures.py writes the common shapes the test data lacks). A table at the end
// gives every path and its gain over the generic one.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "sdk/nam/dense_kernel.h"
#include "sdk/nam/fast_kernels.h"
#include "sdk/nam/model_factory.h"
#include "sdk/nam/slimmable.h"

namespace {

const std::string kDir = std::string(VESH_TESTDATA_DIR) + "/nam/";
constexpr const char* kDisable = "VESH_DISABLE_FAST_NAM";

std::string readText(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Built with the kernel path capped at `path` (VESH_NAM_KERNELS while the model is built).
std::unique_ptr<nam::DSP> build(const nlohmann::json& doc, nam::KernelPath path, double size) {
    setenv("VESH_NAM_KERNELS", nam::kernelPathName(path), 1);
    std::unique_ptr<nam::DSP> dsp = nam::createDsp(doc, {.prewarmOnReset = true});
    unsetenv("VESH_NAM_KERNELS");
    if (auto* slim = dynamic_cast<nam::SlimmableModel*>(dsp.get()); slim && size >= 0.0) slim->setSlimmableSize(size);
    return dsp;
}

void runModel(benchmark::State& state, const nlohmann::json& doc, nam::KernelPath path, double size, int block) {
    std::unique_ptr<nam::DSP> dsp = build(doc, path, size);
    dsp->reset(48000.0, block);
    if (dsp->kernelPath() != path) state.SkipWithError("this shape has no kernel on that path");
    // One second of the test input per iteration.
    std::vector<float> in(48000), out(48000);
    const std::string raw = readText(kDir + "input_48k.f32");
    std::copy(raw.data(), raw.data() + std::min(raw.size(), in.size() * sizeof(float)), reinterpret_cast<char*>(in.data()));
    for (auto _ : state) {
        for (size_t pos = 0; pos < in.size(); pos += static_cast<size_t>(block)) {
            const int n = static_cast<int>(std::min<size_t>(static_cast<size_t>(block), in.size() - pos));
            float* i = in.data() + pos;
            float* o = out.data() + pos;
            dsp->process(&i, &o, n);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["cpu_s_per_audio_s"] =
        benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The layer product of the standard WaveNet (16 channels, kernel 3, plus the input mixin) on 512 frames,
// with the baseline (SSE2) and the AVX2/FMA kernel: the ratio of the two is the gain of the dispatch.
void denseLayer(benchmark::State& state, bool avx2) {
    const int rows = 16, n = 512;
    std::vector<float> w(static_cast<size_t>(nam::kernel::paddedRows(rows)) * 16, 0.01f), x(16 * (n + 8), 0.5f),
        mix(16, 0.2f), cond(n, 0.1f), bias(rows, 0.0f), out(static_cast<size_t>(rows) * n);
    const nam::kernel::MatTerm terms[4] = {{w.data(), 16, x.data(), 16},
                                           {w.data(), 16, x.data() + 16 * 4, 16},
                                           {w.data(), 16, x.data() + 16 * 8, 16},
                                           {mix.data(), 1, cond.data(), 1}};
    const auto fn = avx2 ? &nam::kernel::denseForwardAvx2 : &nam::kernel::denseForwardBaseline;
    for (auto _ : state) {
        fn(rows, n, terms, 4, bias.data(), nullptr, 0, out.data(), rows);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["frames_per_s"] = benchmark::Counter(n, benchmark::Counter::kIsIterationInvariantRate);
}

// The console output plus, at the end, one row per model and block: every path and its gain.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            // With repetitions, the median stands for the runs; otherwise the single run.
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median") continue;
            const auto c = r.counters.find("cpu_s_per_audio_s");
            if (c == r.counters.end() || r.error_occurred) continue;
            std::string name = r.run_name.function_name;  // model[/sizeS]/path/blockN
            const size_t blockAt = name.rfind('/');
            const size_t pathAt = name.rfind('/', blockAt - 1);
            const std::string path = name.substr(pathAt + 1, blockAt - pathAt - 1);
            const std::string key = name.substr(0, pathAt) + name.substr(blockAt);
            rows_[key][path] = c->second.value;
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n%-46s %10s %10s %10s %7s %7s\n", "cpu_s_per_audio_s", "generic", "avx2", "avx512", "gain2",
                    "gain512");
        for (auto& [key, row] : rows_) {
            const double g = row["generic"], a = row["avx2"], b = row["avx512"];
            if (g <= 0.0 || (a <= 0.0 && b <= 0.0)) continue;
            std::printf("%-46s %10.5f %10.5f %10.5f %6.2fx %6.2fx\n", key.c_str(), g, a, b, a > 0 ? g / a : 0.0,
                        b > 0 ? g / b : 0.0);
        }
    }

private:
    std::map<std::string, std::map<std::string, double>> rows_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    std::ifstream indexFile(kDir + "index.json");
    if (!indexFile) {
        std::fprintf(stderr, "nam_bench: no test data at %s\n", kDir.c_str());
        return 0;
    }
    const nam::KernelPath top = nam::fastKernelPath();
    if (top == nam::KernelPath::Generic)
        std::fprintf(stderr, "nam_bench: specialised kernels off (no AVX2/FMA or %s set)\n", kDisable);
    std::vector<nam::KernelPath> paths = {nam::KernelPath::Generic};
    if (top >= nam::KernelPath::Avx2) paths.push_back(nam::KernelPath::Avx2);
    if (top >= nam::KernelPath::Avx512) paths.push_back(nam::KernelPath::Avx512);
    const nlohmann::json index = nlohmann::json::parse(indexFile);
    nlohmann::json cases = index.at("cases");
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--captures=", 11) == 0)
            for (const auto& e : std::filesystem::directory_iterator(argv[i] + 11))
                if (e.path().extension() == ".nam") cases.push_back({{"model", e.path().string()}});
    for (const auto& c : cases) {
        const std::string model = c.at("model").get<std::string>();
        const std::string path = model.front() == '/' ? model : kDir + model;
        auto doc = std::make_shared<nlohmann::json>(nlohmann::json::parse(readText(path)));
        try {
            nam::createDsp(*doc);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "nam_bench: skipping %s: %s\n", model.c_str(), e.what());
            continue;
        }
        std::string stem = model.substr(model.rfind('/') + 1);
        stem = stem.substr(0, stem.rfind('.'));
        std::vector<std::pair<std::string, double>> sizes = {{stem, -1.0}};
        if (c.contains("slimmable_sizes")) {
            sizes.clear();
            for (const auto& [size, ref] : c.at("slimmable_sizes").items()) sizes.push_back({stem + "/size" + size, std::stod(size)});
        }
        for (const auto& [name, size] : sizes)
            for (int block : {64, 512})
                for (nam::KernelPath kp : paths) {
                    if (build(*doc, kp, size)->kernelPath() != kp) continue;
                    const std::string label = name + "/" + nam::kernelPathName(kp) + "/block" + std::to_string(block);
                    benchmark::RegisterBenchmark(label.c_str(), [doc, kp, size, block](benchmark::State& s) {
                        runModel(s, *doc, kp, size, block);
                    })->Unit(benchmark::kMillisecond);
                }
    }
    benchmark::RegisterBenchmark("DenseKernel/baseline_sse2", [](benchmark::State& s) { denseLayer(s, false); });
    if (nam::kernel::cpuHasAvx2Fma())
        benchmark::RegisterBenchmark("DenseKernel/avx2_fma", [](benchmark::State& s) { denseLayer(s, true); });
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
