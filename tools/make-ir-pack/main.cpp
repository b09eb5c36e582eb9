// make-ir-pack: writes the bundled IR folder (mic_position/mics.json, three
// microphone IR packs and the synth cabinet files) with seeded synthetic IRs.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tools/make-ir-pack/ir_pack_writer.h"

namespace {

void usage() {
    std::fprintf(stderr,
                 "usage: make-ir-pack --out DIR [--rate HZ]\n"
                 "  Writes DIR/mic_position/mics.json, the packs of codes 0, 1 and 3 below\n"
                 "  DIR/mic_position and DIR/synth/*.wav: 24-bit mono WAVs at HZ (default 48000).\n");
}

}  // namespace

int main(int argc, char** argv) {
    std::filesystem::path out;
    int rate = 48000;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "--out" || arg == "--rate") && i + 1 < argc) {
            const std::string value = argv[++i];
            if (arg == "--out") {
                out = value;
            } else {
                char* end = nullptr;
                const long parsed = std::strtol(value.c_str(), &end, 10);
                if (*end != '\0' || parsed < 8000 || parsed > 768000) {
                    std::fprintf(stderr, "make-ir-pack: rate '%s' is not 8000..768000\n", value.c_str());
                    return 2;
                }
                rate = static_cast<int>(parsed);
            }
        } else {
            usage();
            return 2;
        }
    }
    if (out.empty()) {
        usage();
        return 2;
    }
    std::string error;
    if (!vesh::irpack::writeDemoIrFolder(out, rate, error)) {
        std::fprintf(stderr, "make-ir-pack: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
