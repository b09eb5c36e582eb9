#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "sdk/vst3/base/plug_view.h"
#include "sdk/vst3/host/module.h"
#include "sdk/vst3/host/plugin_instance.h"
#include "tools/vesh-editor-bridge/audio_source.h"
#include "tools/vesh-editor-bridge/page_channel.h"

namespace vesh::bridge {

class EditForwarder;
class BridgeFrame;

// One plug-in instance as the bridge drives it: processor and controller
// from the factory of the built module, created, connected and initialised
// by the host library, processed in real time (48 kHz, blocks of 256) on
// its own thread, its editor attached through the script bridge. Every
// call into the controller or the view runs under one lock: that lock's
// holder is the plug-in's UI thread.
class BridgeHost {
public:
    static constexpr double kSampleRate = 48000.0;
    static constexpr int kBlock = 256;

    BridgeHost();
    ~BridgeHost();

    // bundle: the built Name.vst3 folder (or its module file).
    bool start(const std::string& bundle, AudioSource source, std::string& error);
    void stop();

    PageChannel& page() { return page_; }

    // A text the page posted; answers the scripts to run in the page.
    std::string deliver(const std::string& text);
    // Host automation: the controller's value and a change for the processor.
    bool setParameter(Steinberg::Vst::ParamID id, double value);
    nlohmann::json controllerValue(Steinberg::Vst::ParamID id);
    // The processor's stored value as its saved state holds it, and the
    // last value the host handed to process() for the id (null before any).
    nlohmann::json processorValue(Steinberg::Vst::ParamID id);
    // The edits the controller reported to the host, oldest first: objects
    // {"call": "beginEdit" | "performEdit" | "endEdit", "id", "value"}.
    nlohmann::json edits();
    // Whether the processor's table takes the changes handed to process().
    bool processorTakesChanges() const { return processorTakesChanges_; }
    nlohmann::json viewState();
    // The output as played over the last second: {"rms": per channel, "blocks"}.
    nlohmann::json outputLevel();

    // Called by the edit forwarder: a change for the next block, and the
    // record of every edit call.
    void queueChange(Steinberg::Vst::ParamID id, double value);
    void recordEdit(const char* call, Steinberg::Vst::ParamID id, double value);

private:
    void runAudio();
    void handChanges();
    bool probeProcessorIntake();
    std::optional<float> storedValue(Steinberg::Vst::ParamID id);

    PageChannel page_;
    std::mutex uiMutex_;
    // Declared first so it is unloaded after everything made from it.
    std::unique_ptr<Steinberg::Vst::Host::Module> module_;
    std::unique_ptr<Steinberg::Vst::Host::PluginInstance> instance_;
    Steinberg::IPtr<EditForwarder> forwarder_;
    Steinberg::IPtr<BridgeFrame> frame_;
    Steinberg::IPtr<Steinberg::IPlugView> view_;
    AudioSource source_;

    std::mutex changesMutex_;
    std::vector<std::pair<Steinberg::Vst::ParamID, double>> pending_;
    std::map<Steinberg::Vst::ParamID, double> delivered_;
    nlohmann::json edits_ = nlohmann::json::array();

    // Sums of squares of the last second's blocks, per output channel.
    static constexpr std::size_t kLevelBlocks = static_cast<std::size_t>(kSampleRate) / kBlock;
    void recordOutput();
    std::mutex levelMutex_;
    std::vector<std::vector<double>> blockEnergy_;
    std::size_t levelNext_ = 0;
    std::uint64_t blocksPlayed_ = 0;

    std::atomic<bool> running_{false};
    std::thread audio_;
    bool processorTakesChanges_ = false;
};

}  // namespace vesh::bridge
