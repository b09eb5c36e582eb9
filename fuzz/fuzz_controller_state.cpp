// The controller's setState and setComponentState on arbitrary bytes; the
// first byte picks which (even: controller state, odd: processor state).
// A controller over three fake amp channels reads the rest. A controller
// state it accepts must save into one it accepts again. When
// VESH_STATE_SEEDS names a folder, the initialisation writes real states of
// both kinds there first.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "plugin/controller/olvaren_vesh_controller.h"
#include "plugin/processor/olvaren_vesh_processor.h"
#include "sdk/vst3/host/host_application.h"
#include "sdk/vst3/host/memory_stream.h"

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

// The catalogue behind the fake controller and processor. The ids come out as alpha_0, alpha_1 and
// beta_2, so one amp has two channels and the other has one. The channel list and the model are
// filled in the same loop order and must stay in step.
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
};

// Built on first use and kept for the whole run, so the references that the overrides and service
// callbacks hand out stay valid.
World& world() {
    static World w;
    return w;
}

// Replaces only the two catalogue getters; everything else that runs is the real controller code.
class FuzzController : public OlvarenVesh::OlvarenVeshController {
public:
    const std::vector<OlvarenVesh::AmpChannel>& catalogueChannels() const override { return world().channels; }
    const OlvarenVesh::AmpParamModel& catalogueModel() const override { return world().model; }
};

IPtr<Host::HostApplication>& host() {
    // A new object starts with one reference, which owned() takes over without adding another.
    static IPtr<Host::HostApplication> h = owned(new Host::HostApplication());
    return h;
}

IPtr<FuzzController> makeController() {
    IPtr<FuzzController> c = owned(new FuzzController());
    c->initialize(host()->unknownCast());
    return c;
}

std::vector<char> saveController(OlvarenVesh::OlvarenVeshController& c) {
    IPtr<Host::MemoryStream> s = owned(new Host::MemoryStream());
    c.getState(s.get());
    return s->bytes();
}

std::string& fuzzRoot() {
    static std::string root = (std::filesystem::temp_directory_path() / "vesh-fuzz-controller").string();
    return root;
}

// VESH_FACTORY_PRESETS_DIR is set to the resources folder, one level above "factory" in this path.
// The folder list in the initialisation must keep matching it.
std::string factoryPresetFile() { return fuzzRoot() + "/resources/factory/Clean/Glass.veshpreset"; }

// Each seed is a kind byte followed by the saved state, the same layout the fuzz entry reads: 0
// leads to setState, 1 to setComponentState. The environment variables and the factory preset file
// must be in place before this runs.
void writeSeeds(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    const auto put = [&](const char* name, char kind, const std::vector<char>& bytes) {
        std::ofstream out(folder / name, std::ios::binary);
        out.put(kind);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    };
    auto c = makeController();
    put("controller-defaults", 0, saveController(*c));
    c->presets().presetName = "Lead";
    c->presets().presetCategory = "High Gain";
    c->presets().presetPath = "/presets/High Gain/Lead.veshpreset";
    // Braced pairs that start with a string become JSON objects, so this is {"amp": {"channel":
    // "alpha_0"}, "cab": {}}. The channel id is the first one World builds.
    c->presets().presetReference = {{"amp", {{"channel", "alpha_0"}}}, {"cab", nlohmann::json::object()}};
    c->presets().dormantAmp = {{"package_id", "pkg"}};
    c->presets().missingAmp = "Pkg Amp";
    c->presets().presetNotes = {"one", "two"};
    // Three entries, as many as World has channels.
    c->amp().usedChannels = {true, false, true};
    put("controller-preset", 0, saveController(*c));
    // Only the path and program index change here; the name, notes and other fields set above
    // carry over into this third seed.
    c->presets().presetPath = factoryPresetFile();
    c->presets().programIndex = 0;
    put("controller-factory", 0, saveController(*c));
    c->terminate();

    OlvarenVesh::ProcessorServices services;
    // The spelled-out reference return types matter: without them the lambdas would deduce a value
    // and copy the catalogue on each call.
    services.ampChannels = []() -> const std::vector<OlvarenVesh::AmpChannel>& { return world().channels; };
    services.ampParamModel = []() -> const OlvarenVesh::AmpParamModel& { return world().model; };
    services.variantSlotForSwitches = [](int, const int*) { return 0; };
    IPtr<OlvarenVesh::OlvarenVeshProcessor> p = owned(new OlvarenVesh::OlvarenVeshProcessor(services));
    p->initialize(host()->unknownCast());
    // Each call saves into a fresh stream, so the second seed holds one complete state and not the
    // first with another appended.
    const auto processorState = [&] {
        IPtr<Host::MemoryStream> s = owned(new Host::MemoryStream());
        p->getState(s.get());
        return s->bytes();
    };
    put("processor-defaults", 1, processorState());
    p->setParamValue(300, 1.0);
    p->setUserIr(1, "/irs/cab one.wav", nullptr);
    OlvarenVesh::FileRef capture;
    capture.path = "/captures/lead.nam";
    capture.sample_rate = 44100.0;
    p->setChainSlot(2, capture);
    p->setChainOrder({2, 0});
    put("processor-configured", 1, processorState());
    p->terminate();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Empty library, IR and user preset folders, one factory preset and a
    // private settings file: only the factory entry resolves, and nothing
    // of the user's is touched.
    const std::string& root = fuzzRoot();
    for (const char* sub : {"/library", "/ir", "/presets", "/resources/factory/Clean"})
        std::filesystem::create_directories(root + sub);
    // The temporary stream closes at the end of this statement, so the preset is on disk before a
    // controller can look for it.
    std::ofstream(factoryPresetFile()) << "{}";
    // The final 1 overwrites a value already set in the environment; with 0, a developer's own
    // folders would stay in use.
    setenv("VESH_LIBRARY_DIR", (root + "/library").c_str(), 1);
    setenv("VESH_IR_DIR", (root + "/ir").c_str(), 1);
    setenv("VESH_PRESETS_DIR", (root + "/presets").c_str(), 1);
    setenv("VESH_FACTORY_PRESETS_DIR", (root + "/resources").c_str(), 1);
    setenv("VESH_SETTINGS_FILE", (root + "/settings.json").c_str(), 1);
    // Comes after the setenv calls because writeSeeds creates a controller and a processor, which
    // must already see the private folders.
    if (const char* seeds = std::getenv("VESH_STATE_SEEDS")) writeSeeds(seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // One controller serves all inputs, so what an earlier input loaded is still in place when the
    // next arrives.
    static IPtr<FuzzController> c = makeController();
    if (size == 0) return 0;
    // The empty input has returned by now, so skipping the kind byte stays in range; a one-byte
    // input gives an empty state.
    const std::vector<char> bytes(reinterpret_cast<const char*>(data) + 1, reinterpret_cast<const char*>(data) + size);
    IPtr<Host::MemoryStream> in = owned(new Host::MemoryStream(bytes));
    // Processor states are only read, with no round trip, and the result is ignored because
    // refusing arbitrary bytes is a valid outcome.
    if (data[0] & 1) {
        c->setComponentState(in.get());
        return 0;
    }
    if (c->setState(in.get()) != kResultOk) return 0;
    IPtr<Host::MemoryStream> again = owned(new Host::MemoryStream(saveController(*c)));
    if (c->setState(again.get()) != kResultOk) {
        std::fprintf(stderr, "a saved controller state was refused\n");
        std::abort();
    }
    return 0;
}
