#include "tools/vesh-editor-bridge/bridge_host.h"

#include <chrono>
#include <cmath>

#include "plugin/controller/olvaren_vesh_controller.h"
#include "plugin/editor/kit/script_bridge.h"
#include "plugin/entry/plugin_ids.h"
#include "plugin/processor/olvaren_vesh_processor.h"
#include "sdk/vst3/vst/vst_types.h"
#include "tools/vesh-editor-bridge/stand_in_parameters.h"

namespace vesh::bridge {

using namespace Steinberg;
using namespace Steinberg::Vst;

// The host's component handler: edits become changes of the next block.
class EditForwarder : public FObject, public IComponentHandler {
public:
    explicit EditForwarder(BridgeHost& host) : host_(host) {}
    tresult PLUGIN_API beginEdit(ParamID) override { return kResultOk; }
    tresult PLUGIN_API performEdit(ParamID id, ParamValue value) override {
        host_.queueChange(id, value);
        return kResultOk;
    }
    tresult PLUGIN_API endEdit(ParamID) override { return kResultOk; }
    tresult PLUGIN_API restartComponent(int32) override { return kResultOk; }

    DEFINE_INTERFACES
    DEF_INTERFACE(IComponentHandler)
    END_DEFINE_INTERFACES(FObject)
    REFCOUNT_METHODS(FObject)

private:
    BridgeHost& host_;
};

namespace {

void releaseFactory(CPluginFactory* factory) {
    if (factory) factory->release();
}

CPluginFactory* makeFactory() {
    static const PFactoryInfo info("Olvaren", "", "", PFactoryInfo::kUnicode);
    static const PClassInfo2 processor(OlvarenVesh::ProcessorUID.data, PClassInfo::kManyInstances,
                                       kVstAudioEffectClass, "Olvaren Vesh", kDistributable, "Fx", "", "1.0.0.0",
                                       kVstVersionString);
    static const PClassInfo2 controller(OlvarenVesh::ControllerUID.data, PClassInfo::kManyInstances,
                                        kVstComponentControllerClass, "Olvaren Vesh Controller", 0, "", "",
                                        "1.0.0.0", kVstVersionString);
    auto* factory = new CPluginFactory(info);
    factory->registerClass(&processor, OlvarenVesh::OlvarenVeshProcessor::createInstance);
    factory->registerClass(&controller, createBridgeController);
    return factory;
}

}  // namespace

BridgeHost::BridgeHost() : factory_(nullptr, &releaseFactory) {}

BridgeHost::~BridgeHost() {
    stop();
}

bool BridgeHost::start(AudioSource source, std::string& error) {
    source_ = std::move(source);
    factory_.reset(makeFactory());
    instance_ = Host::PluginInstance::create(factory_.get(), OlvarenVesh::ProcessorUID, error);
    if (!instance_) return false;
    if (!instance_->prepare(kSampleRate, kBlock, error)) return false;
    forwarder_ = owned(new EditForwarder(*this));
    instance_->controller()->setComponentHandler(forwarder_);
    processorTakesChanges_ = probeProcessorIntake();

    {
        std::lock_guard<std::mutex> lock(uiMutex_);
        view_ = owned(instance_->controller()->createView(kEditor));
        if (!view_) {
            error = "the controller made no editor view";
            return false;
        }
        if (view_->isPlatformTypeSupported(VESH_SCRIPT_BRIDGE_TYPE) != kResultTrue) {
            error = "the editor view does not take the script bridge";
            return false;
        }
        if (view_->attached(&page_.bridge(), VESH_SCRIPT_BRIDGE_TYPE) != kResultOk) {
            error = "attaching the editor view failed";
            return false;
        }
    }
    running_ = true;
    audio_ = std::thread([this] { runAudio(); });
    return true;
}

void BridgeHost::stop() {
    if (running_.exchange(false) && audio_.joinable()) audio_.join();
    std::lock_guard<std::mutex> lock(uiMutex_);
    if (view_) {
        view_->removed();
        view_ = nullptr;
    }
    if (instance_) instance_->close();
    instance_.reset();
    forwarder_ = nullptr;
}

std::string BridgeHost::deliver(const std::string& text) {
    std::lock_guard<std::mutex> lock(uiMutex_);
    return page_.deliver(text);
}

bool BridgeHost::setParameter(ParamID id, double value) {
    std::lock_guard<std::mutex> lock(uiMutex_);
    if (!instance_ || instance_->controller()->setParamNormalized(id, value) != kResultOk) return false;
    queueChange(id, value);
    return true;
}

nlohmann::json BridgeHost::controllerValue(ParamID id) {
    std::lock_guard<std::mutex> lock(uiMutex_);
    ParameterInfo info{};
    auto* controller = dynamic_cast<EditController*>(instance_ ? instance_->controller() : nullptr);
    if (!controller || controller->getParameterInfoByTag(id, info) != kResultTrue) return nullptr;
    return controller->getParamNormalized(id);
}

nlohmann::json BridgeHost::processorValue(ParamID id) {
    nlohmann::json answer = nlohmann::json::object();
    auto* processor = instance_ ? dynamic_cast<OlvarenVesh::OlvarenVeshProcessor*>(instance_->component()) : nullptr;
    answer["table"] = processor ? nlohmann::json(processor->paramValue(static_cast<int32>(id))) : nlohmann::json();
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

void BridgeHost::queueChange(ParamID id, double value) {
    std::lock_guard<std::mutex> lock(changesMutex_);
    pending_.emplace_back(id, value);
}

void BridgeHost::handChanges() {
    std::lock_guard<std::mutex> lock(changesMutex_);
    for (const auto& [id, value] : pending_) {
        instance_->inputChanges().add(id, 0, value);
        delivered_[id] = value;
    }
    pending_.clear();
}

bool BridgeHost::probeProcessorIntake() {
    auto* processor = dynamic_cast<OlvarenVesh::OlvarenVeshProcessor*>(instance_->component());
    if (!processor) return false;
    constexpr ParamID kProbe = 900;
    const float before = processor->paramValue(kProbe);
    const double probe = before > 0.5f ? 0.25 : 0.75;
    instance_->inputChanges().add(kProbe, 0, probe);
    instance_->process(kBlock);
    const bool taken = std::fabs(processor->paramValue(kProbe) - probe) < 1e-6;
    instance_->inputChanges().add(kProbe, 0, before);
    instance_->process(kBlock);
    return taken;
}

void BridgeHost::runAudio() {
    using clock = std::chrono::steady_clock;
    const auto period = std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(kBlock / kSampleRate));
    auto next = clock::now();
    std::vector<float> block(kBlock);
    while (running_.load(std::memory_order_relaxed)) {
        source_.fill(block.data(), kBlock);
        for (int32 ch = 0; float* in = instance_->input(0, ch); ++ch) std::copy(block.begin(), block.end(), in);
        handChanges();
        instance_->process(kBlock);
        next += period;
        std::this_thread::sleep_until(next);
    }
}

}  // namespace vesh::bridge
