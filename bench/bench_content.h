#pragma once

// Content the benchmark programs play: the bundled demo IR folder and
// generated amp models.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include <stdlib.h>

#include <memory>

#include <benchmark/benchmark.h>

#include "engine/amp/amp_engine.h"
#include "sdk/nam/dense_kernel.h"
#include "tools/amp_model_maker/amp_model_maker.h"
#include "tools/make-ir-pack/ir_pack_writer.h"

namespace bench {

// The demo IR folder at 48 kHz, written once per program into a temporary
// folder; the program removes it at the end.
inline const std::string& demoIrFolder() {
    static const std::string folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "vesh-bench-ir-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) return std::string();
        std::string error;
        if (!vesh::irpack::writeDemoIrFolder(pattern, 48000, error)) std::fprintf(stderr, "%s\n", error.c_str());
        return pattern;
    }();
    return folder;
}

// A fused amp model of the given size ("eco" or "hq") with three knobs.
inline std::string fusedModelText(const char* size, std::uint64_t seed) {
    vesh::ampmodel::ModelSpec recipe;
    recipe.channelId = "bench";
    recipe.knobs = {"gain", "bass", "treble"};
    recipe.topology = vesh::ampmodel::Topology::Fused8;
    recipe.film = true;
    recipe.size = size;
    recipe.seed = seed;
    return vesh::ampmodel::makeModelDocument(recipe).dump();
}

// The benchmark channel (eco and hq fused models) in slot 0 of an engine
// built as the plug-in builds it: fused kernels enabled before the load.
// With fused false the generic graph plays, as a baseline. Null when the
// channel does not load.
inline std::unique_ptr<vesh::AmpEngine> benchAmpEngine(bool fused) {
    auto engine = vesh::createAmpEngine();
    if (fused) engine->enableFusedKernels();
    std::string error;
    if (!engine->loadChannelFromMemory(0, fusedModelText("eco", 1), fusedModelText("hq", 2), "bench.eco.nam",
                                       "bench.hq.nam", &error)) {
        std::fprintf(stderr, "amp model: %s\n", error.c_str());
        return nullptr;
    }
    return engine;
}

// Set when a row measured something other than what the plug-in plays; the
// program then exits with 1.
inline bool& measuredTheWrongKernel() {
    static bool wrong = false;
    return wrong;
}

// A row that expects the fused kernel fails unless the playing model has it,
// on a processor that can run it and without VESH_DISABLE_FUSED.
inline bool checkFusedPlays(benchmark::State& state, const vesh::AmpEngine& engine) {
    const bool expected = nam::kernel::cpuHasAvx2Fma() && std::getenv("VESH_DISABLE_FUSED") == nullptr;
    if (!expected || engine.status().fusedKernel) return true;
    measuredTheWrongKernel() = true;
    state.SkipWithError("the fused kernel is not attached: this row would measure the generic graph");
    return false;
}

}  // namespace bench
