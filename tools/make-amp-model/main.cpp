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
#include "tools/common/command_line.h"

namespace {

constexpr const char* kUsage =
    "usage: make-amp-model --channel-id ID [--display-name NAME] [--knobs A,B,...]\n"
    "                      [--topology T] [--eco T] [--hq T] [--film] [--seed N] [--out DIR]\n"
    "  T is small, fused3 or fused8 (defaults: eco fused3, hq fused8).\n"
    "  Writes DIR/ID.eco.nam and DIR/ID.hq.nam (DIR defaults to .).\n"
    "       make-amp-model --demo [--out DIR]\n"
    "  Writes the bundled demo amp, DIR/demo_crunch.eco.nam and .hq.nam.\n";

int usageError(const std::string& message) { return vesh::tools::usageError("make-amp-model", message, kUsage); }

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

    vesh::tools::CommandLine cl;
    std::string error;
    if (!vesh::tools::parseCommandLine(vesh::tools::argumentsOf(argc, argv),
                                       {{"--channel-id", 1},
                                        {"--display-name", 1},
                                        {"--knobs", 1},
                                        {"--topology", 1},
                                        {"--eco", 1},
                                        {"--hq", 1},
                                        {"--film", 0},
                                        {"--seed", 1},
                                        {"--demo", 0},
                                        {"--out", 1}},
                                       &cl, &error))
        return usageError(error);
    if (cl.help) return vesh::tools::showHelp(kUsage);
    if (!cl.positionals.empty()) return usageError("unexpected argument '" + cl.positionals[0] + "'");
    for (const vesh::tools::Option& o : cl.options) {
        const std::string& name = o.name;
        if (name == "--channel-id") {
            recipe.channelId = o.values[0];
        } else if (name == "--display-name") {
            recipe.displayName = o.values[0];
        } else if (name == "--knobs") {
            recipe.knobs = splitList(o.values[0]);
        } else if (name == "--topology" || name == "--eco" || name == "--hq") {
            Topology t = Topology::Fused3;
            if (!vesh::ampmodel::topologyFromName(o.values[0], &t))
                return usageError("unknown topology '" + o.values[0] + "'");
            if (name != "--hq") eco = t;
            if (name != "--eco") hq = t;
        } else if (name == "--film") {
            recipe.film = true;
        } else if (name == "--seed") {
            recipe.seed = std::strtoull(o.values[0].c_str(), nullptr, 10);
        } else if (name == "--demo") {
            demo = true;
        } else if (name == "--out") {
            outDir = o.values[0];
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
    if (recipe.channelId.empty()) return usageError("--channel-id or --demo is needed");
    if (recipe.knobs.size() > 16) return usageError("at most 16 knobs");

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
