// make-amp-model: writes the eco and hq amp model files of one channel with
// seeded weights, for test fixtures and the demo amp.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/amp_model_maker/amp_model_maker.h"
#include "tools/amp_model_maker/demo_amp_model.h"

namespace {

void usage() {
    std::fprintf(stderr,
                 "usage: make-amp-model --channel-id ID [--display-name NAME] [--knobs A,B,...]\n"
                 "                      [--topology T] [--eco T] [--hq T] [--film] [--seed N] [--out DIR]\n"
                 "  T is small, fused3 or fused8 (defaults: eco fused3, hq fused8).\n"
                 "  Writes DIR/ID.eco.nam and DIR/ID.hq.nam (DIR defaults to .).\n"
                 "       make-amp-model --demo [--out DIR]\n"
                 "  Writes the bundled demo amp, DIR/demo_crunch.eco.nam and .hq.nam.\n");
}

std::vector<std::string> splitList(const std::string& s) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= s.size()) {
        std::size_t comma = s.find(',', start);
        if (comma == std::string::npos) comma = s.size();
        if (comma > start) out.push_back(s.substr(start, comma - start));
        start = comma + 1;
    }
    return out;
}

bool writeFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    using vesh::ampmodel::Topology;
    vesh::ampmodel::ModelSpec recipe;
    Topology eco = Topology::Fused3;
    Topology hq = Topology::Fused8;
    std::filesystem::path outDir = ".";
    bool demo = false;

    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "make-amp-model: %s needs a value\n", arg.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        auto topology = [&](Topology* t) {
            const std::string name = value();
            if (!vesh::ampmodel::topologyFromName(name, t)) {
                std::fprintf(stderr, "make-amp-model: unknown topology '%s'\n", name.c_str());
                std::exit(2);
            }
        };
        if (arg == "--channel-id") {
            recipe.channelId = value();
        } else if (arg == "--display-name") {
            recipe.displayName = value();
        } else if (arg == "--knobs") {
            recipe.knobs = splitList(value());
        } else if (arg == "--topology") {
            topology(&eco);
            hq = eco;
        } else if (arg == "--eco") {
            topology(&eco);
        } else if (arg == "--hq") {
            topology(&hq);
        } else if (arg == "--film") {
            recipe.film = true;
        } else if (arg == "--seed") {
            recipe.seed = std::strtoull(value(), nullptr, 10);
        } else if (arg == "--demo") {
            demo = true;
        } else if (arg == "--out") {
            outDir = value();
        } else if (arg == "--help" || arg == "-h") {
            usage();
            return 0;
        } else {
            std::fprintf(stderr, "make-amp-model: unknown argument '%s'\n", arg.c_str());
            usage();
            return 2;
        }
    }
    if (demo) {
        std::error_code ec;
        std::filesystem::create_directories(outDir, ec);
        for (const char* size : {"eco", "hq"}) {
            const std::filesystem::path path = outDir / (std::string("demo_crunch.") + size + ".nam");
            if (!writeFile(path, vesh::ampmodel::makeDemoAmpDocument(size).dump())) {
                std::fprintf(stderr, "make-amp-model: cannot write %s\n", path.string().c_str());
                return 1;
            }
            std::printf("%s\n", path.string().c_str());
        }
        return 0;
    }
    if (recipe.channelId.empty()) {
        usage();
        return 2;
    }
    if (recipe.knobs.size() > 16) {
        std::fprintf(stderr, "make-amp-model: at most 16 knobs\n");
        return 2;
    }

    std::error_code ec;
    std::filesystem::create_directories(outDir, ec);
    const std::uint64_t baseSeed = recipe.seed;
    struct Variant {
        const char* size;
        Topology topology;
        std::uint64_t seed;
    };
    for (const Variant& v : {Variant{"eco", eco, baseSeed}, Variant{"hq", hq, baseSeed + 1}}) {
        recipe.size = v.size;
        recipe.topology = v.topology;
        recipe.seed = v.seed;
        const std::filesystem::path path = outDir / (recipe.channelId + "." + v.size + ".nam");
        if (!writeFile(path, vesh::ampmodel::makeModelDocument(recipe).dump())) {
            std::fprintf(stderr, "make-amp-model: cannot write %s\n", path.string().c_str());
            return 1;
        }
        std::printf("%s\n", path.string().c_str());
    }
    return 0;
}
