/*
 * Runs one plug-in instance with a real-time audio thread on one side and the callers of the
 * public methods on the other. start() loads the module, probes the processor, attaches the editor
 * to the page channel and then starts the thread. Parameter changes from the editor or from
 * setParameter() wait in pending_ until the audio thread hands them over just before the next
 * process() call. uiMutex_ covers controller and view work, changesMutex_ the queue, the delivered
 * values and the edit record, levelMutex_ the output energies; where uiMutex_ and changesMutex_
 * are held together, uiMutex_ is taken first.
 */
#include "tools/vesh-editor-bridge/bridge_host.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "plugin/bindings/kit/script_bridge.h"
#include "sdk/vst3/vst/vst_types.h"
#include "tools/vesh-editor-bridge/state_readback.h"

namespace vesh::bridge {

using namespace Steinberg;
using namespace Steinberg::Vst;

// The host's component handler: edits become changes of the next block.
class EditForwarder : public FObject, public IComponentHandler {
public:
    explicit EditForwarder(BridgeHost& host) : host_(host) {}
    tresult PLUGIN_API beginEdit(ParamID id) override {
        host_.recordEdit("beginEdit", id, 0.0);
        return kResultOk;
    }
    // The one edit call that also reaches the processor: the value is recorded for edits() and
    // queued for the next block. The begin and end calls carry no value and are recorded with 0.0.
    tresult PLUGIN_API performEdit(ParamID id, ParamValue value) override {
        host_.recordEdit("performEdit", id, value);
        host_.queueChange(id, value);
        return kResultOk;
    }
    tresult PLUGIN_API endEdit(ParamID id) override {
        host_.recordEdit("endEdit", id, 0.0);
        return kResultOk;
    }
    tresult PLUGIN_API restartComponent(int32) override { return kResultOk; }

    DEFINE_INTERFACES
    DEF_INTERFACE(IComponentHandler)
    END_DEFINE_INTERFACES(FObject)
    REFCOUNT_METHODS(FObject)

private:
    // Not owned: the host holds the forwarder and lets go of it in stop(), after closing the
    // instance.
    BridgeHost& host_;
};

// The host window around the editor: it takes every size the view asks for
// and tells the view, as a host that resizes its window does.
class BridgeFrame : public FObject, public IPlugFrame {
public:
    tresult PLUGIN_API resizeView(IPlugView* view, ViewRect* newSize) override {
        if (!view || !newSize) return kInvalidArgument;
        view->onSize(newSize);
        return kResultOk;
    }

    DEFINE_INTERFACES
    DEF_INTERFACE(IPlugFrame)
    END_DEFINE_INTERFACES(FObject)
    REFCOUNT_METHODS(FObject)
};

BridgeHost::BridgeHost() = default;

// A std::thread that is still joinable must not be destroyed, so stop() runs here too. After an
// explicit stop() it finds running_ false and the pointers null, and does nothing more.
BridgeHost::~BridgeHost() {
    stop();
}

bool BridgeHost::start(const std::string& bundle, AudioSource source, std::string& error) {
    // Taken over before the audio thread exists; from then on only that thread calls fill(), so
    // the source needs no lock.
    source_ = std::move(source);
    module_ = Host::Module::load(bundle, error);
    if (!module_) return false;
    const Host::ClassRecord* processorClass = module_->findClass(kVstAudioEffectClass);
    if (!processorClass) {
        error = bundle + ": the factory has no audio processor class";
        return false;
    }
    instance_ = Host::PluginInstance::create(*module_, processorClass->cid, error);
    if (!instance_) return false;
    if (!instance_->prepare(kSampleRate, kBlock, error)) return false;
    forwarder_ = owned(new EditForwarder(*this));
    instance_->controller()->setComponentHandler(forwarder_);
    // The probe calls process() itself, so it has to come before the audio thread starts.
    processorTakesChanges_ = probeProcessorIntake();

    {
        std::lock_guard<std::mutex> lock(uiMutex_);
        view_ = owned(instance_->controller()->createView(kEditor));
        if (!view_) {
            error = "the controller made no editor view";
            return false;
        }
        frame_ = owned(new BridgeFrame());
        // Set before attached(), so a resize the view asks for while it attaches already finds the
        // frame.
        view_->setFrame(frame_);
        if (view_->isPlatformTypeSupported(VESH_SCRIPT_BRIDGE_TYPE) != kResultTrue) {
            error = "the editor view does not take the script bridge";
            return false;
        }
        if (view_->attached(&page_.bridge(), VESH_SCRIPT_BRIDGE_TYPE) != kResultOk) {
            error = "attaching the editor view failed";
            return false;
        }
    }
    // Set before the thread is created: runAudio() tests it first and would otherwise return at
    // once.
    running_ = true;
    audio_ = std::thread([this] { runAudio(); });
    return true;
}

void BridgeHost::stop() {
    // The audio thread uses instance_ without uiMutex_, so it must have ended before anything
    // below is taken down. The exchange lets only one caller get to the join.
    if (running_.exchange(false) && audio_.joinable()) audio_.join();
    std::lock_guard<std::mutex> lock(uiMutex_);
    if (view_) {
        // Teardown runs from the user to the used: view, frame, instance, handler, factory, and
        // the module last, because the code of the others lives in it or was made through it.
        view_->removed();
        view_->setFrame(nullptr);
        view_ = nullptr;
    }
    frame_ = nullptr;
    if (instance_) instance_->close();
    instance_.reset();
    forwarder_ = nullptr;
    if (module_) module_->releaseFactory();
    module_.reset();
}

std::string BridgeHost::deliver(const std::string& text) {
    std::lock_guard<std::mutex> lock(uiMutex_);
    return page_.deliver(text);
}

bool BridgeHost::setParameter(ParamID id, double value) {
    std::lock_guard<std::mutex> lock(uiMutex_);
    // A value the controller refuses is not queued, so the processor gets no change that the
    // controller did not take.
    if (!instance_ || instance_->controller()->setParamNormalized(id, value) != kResultOk) return false;
    queueChange(id, value);
    return true;
}

nlohmann::json BridgeHost::controllerValue(ParamID id) {
    std::lock_guard<std::mutex> lock(uiMutex_);
    IEditController* controller = instance_ ? instance_->controller() : nullptr;
    if (!controller) return nullptr;
    // Only the interface crosses the module boundary: the id is looked up
    // in the parameter list.
    for (int32 i = 0, n = controller->getParameterCount(); i < n; ++i) {
        ParameterInfo info{};
        if (controller->getParameterInfo(i, info) == kResultOk && info.id == id)
            return controller->getParamNormalized(id);
    }
    return nullptr;
}

std::optional<float> BridgeHost::storedValue(ParamID id) {
    std::vector<char> state;
    std::string error;
    if (!instance_ || !instance_->saveState(state, error)) return std::nullopt;
    return storedParameter(state, id);
}

nlohmann::json BridgeHost::processorValue(ParamID id) {
    nlohmann::json answer = nlohmann::json::object();
    // The lambda holds uiMutex_ just for the state read and drops it before changesMutex_ is
    // taken, so the audio thread's handChanges() does not have to wait while the state is saved.
    const std::optional<float> stored = [&] {
        std::lock_guard<std::mutex> lock(uiMutex_);
        return storedValue(id);
    }();
    answer["table"] = stored ? nlohmann::json(*stored) : nlohmann::json();
    std::lock_guard<std::mutex> lock(changesMutex_);
    const auto it = delivered_.find(id);
    answer["delivered"] = it == delivered_.end() ? nlohmann::json() : nlohmann::json(it->second);
    return answer;
}

nlohmann::json BridgeHost::viewState() {
    std::lock_guard<std::mutex> lock(uiMutex_);
    ViewRect rect;
    if (view_) view_->getSize(&rect);
    return {{"height", rect.getHeight()}, {"open", page_.isOpen()}, {"width", rect.getWidth()},
            {"zoom", page_.zoom()}};
}

nlohmann::json BridgeHost::edits() {
    std::lock_guard<std::mutex> lock(changesMutex_);
    return edits_;
}

void BridgeHost::recordEdit(const char* call, ParamID id, double value) {
    std::lock_guard<std::mutex> lock(changesMutex_);
    edits_.push_back({{"call", call}, {"id", id}, {"value", value}});
}

void BridgeHost::queueChange(ParamID id, double value) {
    std::lock_guard<std::mutex> lock(changesMutex_);
    pending_.emplace_back(id, value);
}

// Runs on the audio thread between filling the input and process(). Changes go over in the order
// they were queued, so if one id was queued as 0.2 and then 0.6, delivered_ ends at 0.6.
void BridgeHost::handChanges() {
    std::lock_guard<std::mutex> lock(changesMutex_);
    for (const auto& [id, value] : pending_) {
        instance_->inputChanges().add(id, 0, value);
        delivered_[id] = value;
    }
    pending_.clear();
}

// Finds out whether a change given to process() shows up in the saved state: it stores a probe
// value, reads it back, then restores the old one with a second block. False as well when the
// state yields no value for the probe id. These changes bypass pending_, so they appear neither in
// delivered_ nor in edits_.
bool BridgeHost::probeProcessorIntake() {
    constexpr ParamID kProbe = 900;
    const std::optional<float> stored = storedValue(kProbe);
    if (!stored) return false;
    const float before = *stored;
    // The probe lies at least 0.25 from the stored value, so an unchanged table cannot pass: 0.5
    // is probed with 0.75, 0.8 with 0.25. Both probes are exact as floats, which allows the tight
    // tolerance below.
    const double probe = before > 0.5f ? 0.25 : 0.75;
    instance_->inputChanges().add(kProbe, 0, probe);
    instance_->process(kBlock);
    const std::optional<float> after = storedValue(kProbe);
    const bool taken = after && std::fabs(*after - probe) < 1e-6;
    instance_->inputChanges().add(kProbe, 0, before);
    instance_->process(kBlock);
    return taken;
}

nlohmann::json BridgeHost::outputLevel() {
    std::lock_guard<std::mutex> lock(levelMutex_);
    nlohmann::json rms = nlohmann::json::array();
    // The ring has 48000 / 256 = 187 slots, rounded down, or 47872 samples. Until it is full just
    // the played blocks count: after 10 blocks the sum is divided by 2560. Before the first block
    // the level is 0.0 instead of a division by zero.
    const std::size_t filled = std::min<std::uint64_t>(blocksPlayed_, kLevelBlocks);
    for (const std::vector<double>& channel : blockEnergy_) {
        double sum = 0.0;
        for (std::size_t i = 0; i < filled; ++i) sum += channel[i];
        rms.push_back(filled ? std::sqrt(sum / static_cast<double>(filled * kBlock)) : 0.0);
    }
    return {{"blocks", blocksPlayed_}, {"rms", rms}};
}

void BridgeHost::recordOutput() {
    std::lock_guard<std::mutex> lock(levelMutex_);
    // The channel count is not asked for: the loop ends at the first index without a buffer. A
    // channel seen for the first time gets a row of zeros.
    for (int32 ch = 0; const float* out = instance_->output(0, ch); ++ch) {
        if (blockEnergy_.size() <= static_cast<std::size_t>(ch)) blockEnergy_.emplace_back(kLevelBlocks, 0.0);
        double sum = 0.0;
        for (int i = 0; i < kBlock; ++i) sum += static_cast<double>(out[i]) * out[i];
        blockEnergy_[static_cast<std::size_t>(ch)][levelNext_] = sum;
    }
    // Moved on once per block, after the loop, because the channels share one slot index.
    levelNext_ = (levelNext_ + 1) % kLevelBlocks;
    ++blocksPlayed_;
}

void BridgeHost::runAudio() {
    using clock = std::chrono::steady_clock;
    // 256 / 48000 s is about 5.33 ms per block.
    const auto period =
        std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(kBlock / kSampleRate));
    auto next = clock::now();
    std::vector<float> block(kBlock);
    while (running_.load(std::memory_order_relaxed)) {
        source_.fill(block.data(), kBlock);
        // The mono block is copied to each input channel, up to the first index without a buffer.
        for (int32 ch = 0; float* in = instance_->input(0, ch); ++ch) std::copy(block.begin(), block.end(), in);
        handChanges();
        instance_->process(kBlock);
        recordOutput();
        // The deadline advances from the previous deadline, not from the current time, so small
        // delays do not add up. After a late block sleep_until() returns at once until the loop
        // has caught up.
        next += period;
        std::this_thread::sleep_until(next);
    }
}

}  // namespace vesh::bridge
