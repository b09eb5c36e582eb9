// setState on arbitrary bytes. A processor of three fake amp channels (no
// stages) reads the input; whatever it accepts must save again into a state
// that it accepts in turn. When VESH_STATE_SEEDS names a folder, the
// initialisation writes getState output of a few configurations there first,
// so the run starts from valid streams.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "plugin/processor/olvaren_vesh_processor.h"
#include "sdk/vst3/host/host_application.h"
#include "sdk/vst3/host/memory_stream.h"

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

struct World {
    std::vector<OlvarenVesh::AmpChannel> channels;
    OlvarenVesh::AmpParamModel model;

    World() {
        std::vector<vesh::ChannelInfo> infos;
        for (int i = 0; i < 3; ++i) {
            OlvarenVesh::AmpChannel channel;
            channel.ampId = i < 2 ? "alpha" : "beta";
            channel.channelId = channel.ampId + "_" + std::to_string(i);
            for (const char* name : {"gain", "bass", "treble"}) {
                vesh::KnobInfo knob;
                knob.name = name;
                channel.knobs.push_back(knob);
            }
            channels.push_back(channel);
            infos.push_back(channel);
        }
        model = OlvarenVesh::AmpParamModel::build(infos);
    }

    OlvarenVesh::ProcessorServices services() {
        OlvarenVesh::ProcessorServices s;
        s.ampChannels = [this]() -> const std::vector<OlvarenVesh::AmpChannel>& { return channels; };
        s.ampParamModel = [this]() -> const OlvarenVesh::AmpParamModel& { return model; };
        s.variantSlotForSwitches = [](int, const int*) { return 0; };
        return s;
    }
};

World& world() {
    static World w;
    return w;
}

IPtr<OlvarenVesh::OlvarenVeshProcessor> makeProcessor() {
    static IPtr<Host::HostApplication> host = owned(new Host::HostApplication());
    IPtr<OlvarenVesh::OlvarenVeshProcessor> p = owned(new OlvarenVesh::OlvarenVeshProcessor(world().services()));
    p->initialize(host->unknownCast());
    return p;
}

std::vector<char> save(OlvarenVesh::OlvarenVeshProcessor& p) {
    IPtr<Host::MemoryStream> s = owned(new Host::MemoryStream());
    p.getState(s.get());
    return s->bytes();
}

tresult load(OlvarenVesh::OlvarenVeshProcessor& p, std::vector<char> bytes) {
    IPtr<Host::MemoryStream> s = owned(new Host::MemoryStream(std::move(bytes)));
    return p.setState(s.get());
}

void writeSeeds(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    const auto put = [&](const char* name, const std::vector<char>& bytes) {
        std::ofstream(folder / name, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    };
    auto p = makeProcessor();
    put("defaults", save(*p));
    p->setParamValue(300, 1.0);
    p->setParamValue(1000, 5.0 / 31.0);
    p->setUserIr(1, "/irs/cab one.wav", nullptr);
    OlvarenVesh::FileRef capture;
    capture.path = "/captures/lead.nam";
    capture.sample_rate = 44100.0;
    p->setChainSlot(2, capture);
    p->setChainOrder({2, 0});
    put("configured", save(*p));
    p->setParamValue(300, 0.0);
    p->setParamValue(327, 1.0);
    p->setChainOrder({});
    put("bypassed", save(*p));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Empty library and IR folders: file references resolve nowhere, and no
    // cabinet pack converts old selectors.
    static const std::string root = (std::filesystem::temp_directory_path() / "vesh-fuzz-state").string();
    std::filesystem::create_directories(root + "/library");
    std::filesystem::create_directories(root + "/ir");
    setenv("VESH_LIBRARY_DIR", (root + "/library").c_str(), 1);
    setenv("VESH_IR_DIR", (root + "/ir").c_str(), 1);
    if (const char* seeds = std::getenv("VESH_STATE_SEEDS")) writeSeeds(seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static IPtr<OlvarenVesh::OlvarenVeshProcessor> p = makeProcessor();
    const std::vector<char> bytes(reinterpret_cast<const char*>(data), reinterpret_cast<const char*>(data) + size);
    if (load(*p, bytes) != kResultOk) return 0;
    // What the processor saves it must be able to read back.
    if (load(*p, save(*p)) != kResultOk) {
        std::fprintf(stderr, "a saved state was refused\n");
        std::abort();
    }
    return 0;
}
