#pragma once

// Content the benchmark programs play: the bundled demo IR folder and
// generated amp models.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include <stdlib.h>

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

}  // namespace bench
