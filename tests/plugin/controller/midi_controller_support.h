/*
 * Lets a test drive a real controller and see everything it sends out. MidiControllerTest points
 * the settings, map and preset paths into a temporary folder, and open() then builds a
 * MidiInstance and starts it. From there, requests to the host land in ReentrantHandler, messages
 * to the connected peer in RecordingPeer, and preset and channel actions in vectors on
 * MidiTestController. Instances opened in one test share the map store, so an edit made through
 * one can show up in the logs of another.
 */
#pragma once

// Controllers with a few sound parameters of their own, a test amp model
// and recording stand-ins for the preset loader and channel selection, on
// a MIDI map file of their own; instances that a host would run side by
// side.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "plugin/amp/params/amp_param_model.h"
#include "plugin/controller/olvaren_vesh_controller.h"
#include "plugin/midi/midi_map_store.h"
#include "sdk/vst3/helpers/string_convert.h"
#include "sdk/vst3/host/component_handler.h"
#include "sdk/vst3/host/host_application.h"
#include "tests/plugin/controller/controller_test_support.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace vesh::test {

// Only the parameters, the amp model and the preset and channel actions are replaced; the MIDI
// handling is inherited unchanged.
class MidiTestController : public OlvarenVesh::OlvarenVeshController {
public:
    using OlvarenVeshController::parameters;

    MidiTestController() {
        ampModel.slots.resize(4);
        // Slots 0 and 1 give group 0, slots 2 and 3 give group 1. This must agree with the slot
        // lists of the groups below.
        for (int s = 0; s < 4; ++s) ampModel.slots[static_cast<std::size_t>(s)].group = s / 2;
        ampModel.groups.resize(2);
        ampModel.groups[0].key = "amp-a";
        ampModel.groups[0].label = "Amp A";
        ampModel.groups[0].slots = {0, 1};
        ampModel.groups[1].key = "amp-b";
        ampModel.groups[1].label = "Amp B";
        ampModel.groups[1].slots = {2, 3};
    }

    // One parameter of each sort the MIDI rules tell apart: on / off, stepped, continuous and
    // read-only. Tests refer to these ids and titles literally.
    void registerSoundParameters() override {
        add(201, "Gate", 1);
        add(300, "Amp Channel", 3);
        add(327, "Amp Bypass", 1);
        add(900, "Output Level", 0);
        add(901, "Read Only Level", 0, Steinberg::Vst::ParameterInfo::kIsReadOnly);
    }
    // Each parameter starts at 0.0, which the toggle tests count on. A test may also call this
    // after initialize to add one more.
    void add(ParamID id, const std::string& title, int32 steps,
             int32 flags = Steinberg::Vst::ParameterInfo::kCanAutomate) {
        const std::u16string text = Steinberg::Vst::StringConvert::convert(title);
        parameters.addParameter(text.c_str(), nullptr, steps, 0.0, flags, static_cast<int32>(id));
    }

    bool selectAmpChannel(int index) override {
        selected.push_back(index);
        return true;
    }
    // Reads no file: it notes the path, takes over the preset name as a load would, and gives the
    // prepared answer.
    nlohmann::json loadPresetFile(const std::filesystem::path& file) override {
        loaded.push_back(file);
        presets().presetName = file.stem().string();
        return loadAnswer;
    }
    nlohmann::json presetCall(const std::string& fn, const nlohmann::json& args) override {
        presetCalls.push_back(fn + " " + args.dump());
        return nlohmann::json{{"ok", true}};
    }
    const OlvarenVesh::AmpParamModel& midiAmpModel() override { return ampModel; }

    OlvarenVesh::AmpParamModel ampModel;
    std::vector<int> selected;
    std::vector<std::filesystem::path> loaded;
    std::vector<std::string> presetCalls;
    nlohmann::json loadAnswer = nlohmann::json{{"ok", true}};
};

// Can run a test's action inside the next restartComponent, as a host that
// tears an instance down from there would.
class ReentrantHandler : public Steinberg::Vst::Host::ComponentHandler {
public:
    Steinberg::tresult PLUGIN_API restartComponent(Steinberg::int32 flags) override {
        // The base class records the call first, so restarts() counts it even when the action
        // below closes an instance.
        const Steinberg::tresult result = ComponentHandler::restartComponent(flags);
        if (onRestart) {
            // Moved out and cleared before it runs, so a restart caused by the action itself does
            // not run it again.
            auto action = std::move(onRestart);
            onRestart = nullptr;
            action();
        }
        return result;
    }
    int restarts(Steinberg::int32 flag) const {
        int n = 0;
        // Flags are bits, so one call that carries two of them counts for each.
        for (const auto& call : calls())
            if (call.kind == Steinberg::Vst::Host::HandlerCall::kRestartComponent && (call.flags & flag)) ++n;
        return n;
    }
    std::function<void()> onRestart;
};

struct MidiInstance {
    Steinberg::IPtr<MidiTestController> controller = Steinberg::owned(new MidiTestController());
    Steinberg::IPtr<ReentrantHandler> handler = Steinberg::owned(new ReentrantHandler());
    Steinberg::IPtr<RecordingPeer> peer = Steinberg::owned(new RecordingPeer());
    // Set by a test that ends the controller itself, so stop() neither terminates twice nor
    // touches a controller already released.
    bool terminated = false;

    void start(Steinberg::FUnknown* host) {
        controller->initialize(host);
        controller->setComponentHandler(handler);
        controller->connect(peer);
        // Emptied last, so the logs hold only what the test causes, not the traffic of starting
        // up.
        handler->clear();
        peer->received.clear();
    }
    void stop() {
        if (!terminated) controller->terminate();
        terminated = true;
    }
    // Runs before the members are released, so the handler and peer still exist while the
    // controller terminates.
    ~MidiInstance() { stop(); }
};

// A MIDI map file of the test's own, read by the shared store afresh.
class MidiControllerTest : public ::testing::Test {
protected:
    // Declared first because the paths below are built from it; it is also destroyed after them.
    TempDir dir;
    ScopedEnv settingsFile{"VESH_SETTINGS_FILE", (dir / "settings.json").string()};
    ScopedEnv midiFile{"VESH_MIDI_FILE", (dir / "map.veshmidimap").string()};
    ScopedEnv presetsDir{"VESH_PRESETS_DIR", (dir / "presets").string()};
    ScopedEnv factoryDir{"VESH_FACTORY_PRESETS_DIR", (dir / "resources").string()};
    Steinberg::IPtr<Steinberg::Vst::Host::HostApplication> host =
        Steinberg::owned(new Steinberg::Vst::Host::HostApplication());

    std::unique_ptr<MidiInstance> open() {
        auto instance = std::make_unique<MidiInstance>();
        instance->start(host->unknownCast());
        return instance;
    }
    static OlvarenVesh::MidiMapStore& store() { return OlvarenVesh::midiMapStore(); }
};

}  // namespace vesh::test
