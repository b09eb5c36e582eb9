#pragma once

// A controller wired to a recording host for the chain tests: the host's
// component handler (with or without IComponentHandler2) records every
// call, and the processor stand-in keeps each message with its attributes.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "plugin/chain/tuner/tuner_feed.h"
#include "plugin/chain/tuner/tuner_feed_registry.h"
#include "plugin/controller/olvaren_vesh_controller.h"
#include "sdk/vst3/helpers/component_base.h"
#include "sdk/vst3/host/component_handler.h"
#include "sdk/vst3/host/host_application.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace vesh::test {

// A handler that offers IComponentHandler only, as some hosts do.
class PlainHandler : public Steinberg::FObject, public Steinberg::Vst::IComponentHandler {
public:
    using tresult = Steinberg::tresult;
    using ParamID = Steinberg::Vst::ParamID;
    tresult PLUGIN_API beginEdit(ParamID id) override { return note("begin", id, 0); }
    tresult PLUGIN_API performEdit(ParamID id, Steinberg::Vst::ParamValue v) override { return note("perform", id, v); }
    tresult PLUGIN_API endEdit(ParamID id) override { return note("end", id, 0); }
    tresult PLUGIN_API restartComponent(Steinberg::int32 flags) override { return note("restart", 0, flags); }

    struct Call {
        std::string kind;
        ParamID id;
        double value;
    };
    std::vector<Call> calls;

    OBJ_METHODS(PlainHandler, FObject)
    DEFINE_INTERFACES
    DEF_INTERFACE(IComponentHandler)
    END_DEFINE_INTERFACES(FObject)
    REFCOUNT_METHODS(FObject)

private:
    tresult note(const char* kind, ParamID id, double value) {
        calls.push_back({kind, id, value});
        return Steinberg::kResultOk;
    }
};

// Keeps every message: its id, "slot" and "json".
class ChainPeer : public Steinberg::Vst::ComponentBase {
public:
    struct Received {
        std::string id;
        bool hasSlot = false;
        Steinberg::int64 slot = 0;
        std::string json;
    };
    Steinberg::tresult PLUGIN_API notify(Steinberg::Vst::IMessage* message) override {
        if (!message) return Steinberg::kInvalidArgument;
        Received r;
        if (message->getMessageID()) r.id = message->getMessageID();
        if (auto* attributes = message->getAttributes()) {
            r.hasSlot = attributes->getInt("slot", r.slot) == Steinberg::kResultOk;
            const void* data = nullptr;
            Steinberg::uint32 size = 0;
            if (attributes->getBinary("json", data, size) == Steinberg::kResultOk && data)
                r.json.assign(static_cast<const char*>(data), size);
        }
        received.push_back(r);
        return Steinberg::kResultOk;
    }
    // The chain messages only, without the MIDI curves sent on connect.
    std::vector<Received> chainMessages() const {
        std::vector<Received> out;
        for (const auto& r : received)
            if (r.id == "VeshChainSlot" || r.id == "VeshChainOrder") out.push_back(r);
        return out;
    }
    std::vector<Received> received;
};

class ChainController : public OlvarenVesh::OlvarenVeshController {
public:
    using OlvarenVeshController::parameters;
    bool hasAmpChannels() override { return ampInstalled; }
    bool ampInstalled = true;
};

// Settings and library in a temporary folder; an initialised controller
// connected to the peer, with the recording handler installed.
struct ChainRig {
    explicit ChainRig(bool withHandler2 = true) {
        std::filesystem::create_directories(library());
        controller->initialize(host->unknownCast());
        controller->connect(peer.get());
        if (withHandler2)
            controller->setComponentHandler(handler.get());
        else
            controller->setComponentHandler(plain.get());
    }
    ~ChainRig() {
        controller->terminate();
        if (feedKey) OlvarenVesh::unregisterTunerFeed(feedKey);
    }
    std::filesystem::path library() const { return dir / "lib" / "Captures"; }

    // Registers a feed and hands its key to the controller as the processor would.
    std::shared_ptr<OlvarenVesh::TunerFeed> link() {
        auto feed = std::make_shared<OlvarenVesh::TunerFeed>();
        feedKey = OlvarenVesh::registerTunerFeed(feed);
        controller->tuner().tunerFeedId = static_cast<std::int64_t>(feedKey);
        return feed;
    }

    TempDir dir;
    ScopedEnv settings{"VESH_SETTINGS_FILE", (dir / "settings.json").string()};
    ScopedEnv libraryDir{"VESH_LIBRARY_DIR", (dir / "lib").string()};
    Steinberg::IPtr<Steinberg::Vst::Host::HostApplication> host = Steinberg::owned(new Steinberg::Vst::Host::HostApplication());
    Steinberg::IPtr<ChainController> controller = Steinberg::owned(new ChainController());
    Steinberg::IPtr<ChainPeer> peer = Steinberg::owned(new ChainPeer());
    Steinberg::IPtr<Steinberg::Vst::Host::ComponentHandler> handler =
        Steinberg::owned(new Steinberg::Vst::Host::ComponentHandler());
    Steinberg::IPtr<PlainHandler> plain = Steinberg::owned(new PlainHandler());
    OlvarenVesh::TunerFeedKey feedKey = 0;
};

// Keys of a JSON object, sorted.
inline std::vector<std::string> keysOf(const nlohmann::json& object) {
    std::vector<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
    return keys;
}

// A playable capture: the identity Linear network at the given rate.
inline std::string linearCapture(double rate) {
    return nlohmann::json{{"version", "0.5.4"},
                          {"architecture", "Linear"},
                          {"config", {{"receptive_field", 1}, {"bias", false}}},
                          {"weights", {1.0}},
                          {"sample_rate", rate}}
        .dump();
}

// A small WaveNet of the shared test data at the given rate; it runs through
// a rate bridge away from its rate, unlike the Linear network.
inline std::filesystem::path waveNetFixturePath() {
    return std::filesystem::path(VESH_TESTDATA_DIR) / "nam/models/trainer_identity_wavenet_minimal.nam";
}
inline bool haveWaveNetFixture() { return std::filesystem::exists(waveNetFixturePath()); }
inline std::string wavenetCapture(double rate) {
    nlohmann::json document = nlohmann::json::parse(readFile(waveNetFixturePath()));
    document["sample_rate"] = rate;
    return document.dump();
}

}  // namespace vesh::test
