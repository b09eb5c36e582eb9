#pragma once

// A controller over the small test catalogue whose host handler and
// processor stand-in write into one log, so a test sees the order of edits
// and messages across both; and a load that restates the current sound.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "plugin/controller/olvaren_vesh_controller.h"
#include "plugin/presets/preset_sections.h"
#include "sdk/vst3/helpers/component_base.h"
#include "tests/plugin/controller/catalogue_controller_support.h"

namespace vesh::test {

using SequenceLog = std::vector<std::string>;

// "begin 302", "perform 302", "end 302", "restart 20", "dirty 1",
// "group start", "group finish".
class SequenceHandler : public Steinberg::FObject,
                        public Steinberg::Vst::IComponentHandler,
                        public Steinberg::Vst::IComponentHandler2 {
public:
    using tresult = Steinberg::tresult;
    using ParamID = Steinberg::Vst::ParamID;
    explicit SequenceHandler(SequenceLog& log) : log(log) {}

    tresult PLUGIN_API beginEdit(ParamID id) override { return note("begin " + std::to_string(id)); }
    tresult PLUGIN_API performEdit(ParamID id, Steinberg::Vst::ParamValue v) override {
        performed[id] = v;
        return note("perform " + std::to_string(id));
    }
    tresult PLUGIN_API endEdit(ParamID id) override { return note("end " + std::to_string(id)); }
    tresult PLUGIN_API restartComponent(Steinberg::int32 flags) override {
        return note("restart " + std::to_string(flags));
    }
    tresult PLUGIN_API setDirty(Steinberg::TBool state) override { return note(state ? "dirty 1" : "dirty 0"); }
    tresult PLUGIN_API requestOpenEditor(Steinberg::FIDString) override { return Steinberg::kResultOk; }
    tresult PLUGIN_API startGroupEdit() override { return note("group start"); }
    tresult PLUGIN_API finishGroupEdit() override { return note("group finish"); }

    std::map<ParamID, double> performed;

    OBJ_METHODS(SequenceHandler, FObject)
    DEFINE_INTERFACES
    DEF_INTERFACE(IComponentHandler)
    DEF_INTERFACE(IComponentHandler2)
    END_DEFINE_INTERFACES(FObject)
    REFCOUNT_METHODS(FObject)

private:
    tresult note(std::string entry) {
        log.push_back(std::move(entry));
        return Steinberg::kResultOk;
    }
    SequenceLog& log;
};

// "msg <id>" in the log; the "json" and "slot" of each message kept by id.
class SequencePeer : public Steinberg::Vst::ComponentBase {
public:
    explicit SequencePeer(SequenceLog& log) : log(log) {}
    struct Received {
        std::string id;
        std::string json;
        Steinberg::int64 slot = -1;
    };
    Steinberg::tresult PLUGIN_API notify(Steinberg::Vst::IMessage* message) override {
        if (!message) return Steinberg::kInvalidArgument;
        Received r;
        if (message->getMessageID()) r.id = message->getMessageID();
        if (auto* attributes = message->getAttributes()) {
            attributes->getInt("slot", r.slot);
            const void* data = nullptr;
            Steinberg::uint32 size = 0;
            if (attributes->getBinary("json", data, size) == Steinberg::kResultOk && data)
                r.json.assign(static_cast<const char*>(data), size);
        }
        log.push_back("msg " + r.id);
        received.push_back(r);
        return Steinberg::kResultOk;
    }
    std::vector<Received> named(const std::string& id) const {
        std::vector<Received> out;
        for (const auto& r : received)
            if (r.id == id) out.push_back(r);
        return out;
    }
    std::vector<Received> received;

private:
    SequenceLog& log;
};

// An initialised controller over the test catalogue (channels one_Clean,
// one_Lead, two_Solo), connected to the peer, with the sequence handler.
class PresetApplyTest : public ControllerWithCatalogue {
protected:
    void SetUp() override {
        ControllerWithCatalogue::SetUp();
        start(true);
        ASSERT_EQ(controller->setComponentHandler(sequence), Steinberg::kResultOk);
        ASSERT_EQ(controller->connect(peer), Steinberg::kResultOk);
        clearLog();
    }
    void clearLog() {
        log.clear();
        peer->received.clear();
        sequence->performed.clear();
    }

    // What the load command makes of a preset that restates the current
    // sound with its amp installed.
    OlvarenVesh::PresetLoad currentLoad() {
        OlvarenVesh::PresetLoad load;
        load.state = controller->presets().capturePresetState();
        load.ampMatched = true;
        load.chainRead = true;
        load.ampChannel = controller->currentAmpChannel();
        const auto& model = controller->catalogueModel();
        const int group = model.groupOfSlot(load.ampChannel);
        if (group >= 0) load.ampChannelsRead = model.groups[static_cast<std::size_t>(group)].slots;
        return load;
    }
    std::vector<std::string> apply(const OlvarenVesh::PresetLoad& load) {
        std::vector<std::string> warnings;
        controller->presets().applyPresetState(load, warnings);
        return warnings;
    }
    // The sections of the current sound, as a load or save keeps them.
    nlohmann::json currentSections() {
        return OlvarenVesh::writePresetSections(controller->presets().capturePresetState(), controller->presets().ampSectionContext(),
                                                controller->presets().dormantAmp);
    }

    SequenceLog log;
    Steinberg::IPtr<SequenceHandler> sequence = Steinberg::owned(new SequenceHandler(log));
    Steinberg::IPtr<SequencePeer> peer = Steinberg::owned(new SequencePeer(log));
    ScopedEnv library{"VESH_LIBRARY_DIR", (dir / "library").string()};
};

// "begin id", "perform id", "end id" for each id.
inline std::vector<std::string> editsOf(const std::vector<Steinberg::Vst::ParamID>& ids) {
    std::vector<std::string> out;
    for (auto id : ids)
        for (const char* kind : {"begin ", "perform ", "end "}) out.push_back(kind + std::to_string(id));
    return out;
}

}  // namespace vesh::test
