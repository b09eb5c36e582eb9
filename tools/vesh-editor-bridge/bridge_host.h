#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "sdk/vst3/base/plug_view.h"
#include "sdk/vst3/helpers/plugin_factory.h"
#include "sdk/vst3/host/plugin_instance.h"
#include "tools/vesh-editor-bridge/audio_source.h"
#include "tools/vesh-editor-bridge/page_channel.h"

namespace vesh::bridge {

class EditForwarder;

// One plug-in instance as the bridge drives it: processor and controller
// from an in-process factory, created, connected and initialised by the
// host library, processed in real time (48 kHz, blocks of 256) on its own
// thread, its editor attached through the script bridge. Every call into
// the controller or the view runs under one lock: that lock's holder is
// the plug-in's UI thread.
class BridgeHost {
public:
    static constexpr double kSampleRate = 48000.0;
    static constexpr int kBlock = 256;

    BridgeHost();
    ~BridgeHost();

    bool start(AudioSource source, std::string& error);
    void stop();

    PageChannel& page() { return page_; }

    // A text the page posted; answers the scripts to run in the page.
    std::string deliver(const std::string& text);
    // Host automation: the controller's value and a change for the processor.
    bool setParameter(Steinberg::Vst::ParamID id, double value);
    nlohmann::json controllerValue(Steinberg::Vst::ParamID id);
    // The processor's stored value, and the last value the host handed to
    // process() for the id (null before any).
    nlohmann::json processorValue(Steinberg::Vst::ParamID id);
    // Whether the processor's table takes the changes handed to process().
    bool processorTakesChanges() const { return processorTakesChanges_; }
    nlohmann::json viewState();

    // Called by the edit forwarder: a change for the next block.
    void queueChange(Steinberg::Vst::ParamID id, double value);

private:
    void runAudio();
    void handChanges();
    bool probeProcessorIntake();

    PageChannel page_;
    std::mutex uiMutex_;
    std::unique_ptr<Steinberg::CPluginFactory, void (*)(Steinberg::CPluginFactory*)> factory_;
    std::unique_ptr<Steinberg::Vst::Host::PluginInstance> instance_;
    Steinberg::IPtr<EditForwarder> forwarder_;
    Steinberg::IPtr<Steinberg::IPlugView> view_;
    AudioSource source_;

    std::mutex changesMutex_;
    std::vector<std::pair<Steinberg::Vst::ParamID, double>> pending_;
    std::map<Steinberg::Vst::ParamID, double> delivered_;

    std::atomic<bool> running_{false};
    std::thread audio_;
    bool processorTakesChanges_ = false;
};

}  // namespace vesh::bridge
