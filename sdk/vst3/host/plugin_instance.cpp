#include "sdk/vst3/host/plugin_instance.h"

#include "sdk/vst3/host/controller_checks.h"
#include "sdk/vst3/host/memory_stream.h"

namespace Steinberg::Vst::Host {

namespace {

std::string resultText(tresult r) {
    return "result " + std::to_string(r);
}

}  // namespace

PluginInstance::PluginInstance()
    : hostApp(owned(new HostApplication())),
      componentHandler(owned(new ComponentHandler())),
      inChanges(owned(new ParameterChanges())),
      outChanges(owned(new ParameterChanges())),
      inEvents(owned(new EventList())) {
    context.sampleRate = 48000.0;
    context.tempo = 120.0;
    context.timeSigNumerator = 4;
    context.timeSigDenominator = 4;
    context.state = ProcessContext::kTempoValid | ProcessContext::kTimeSigValid;
}

PluginInstance::~PluginInstance() {
    close();
}

std::unique_ptr<PluginInstance> PluginInstance::create(Module& module, const FUID& processorClass,
                                                       std::string& error) {
    return create(module.factory(), processorClass, error);
}

std::unique_ptr<PluginInstance> PluginInstance::create(IPluginFactory* factory, const FUID& processorClass,
                                                       std::string& error) {
    std::unique_ptr<PluginInstance> instance(new PluginInstance());
    if (!instance->setUp(factory, processorClass, error)) return nullptr;
    return instance;
}

bool PluginInstance::setUp(IPluginFactory* factory, const FUID& processorClass, std::string& error) {
    if (!factory) {
        error = "the module has no factory";
        return false;
    }
    factory3 = FUnknownPtr<IPluginFactory3>(factory);
    if (factory3) factory3->setHostContext(hostApp->unknownCast());

    void* obj = nullptr;
    tresult r = factory->createInstance(processorClass.data, IComponent::iid.data, &obj);
    if (r != kResultOk || !obj) {
        error = "cannot create the processor class: " + resultText(r);
        return false;
    }
    comp = owned(static_cast<IComponent*>(obj));

    r = comp->initialize(hostApp->unknownCast());
    if (r != kResultOk) {
        error = "the processor's initialize failed: " + resultText(r);
        return false;
    }
    compInitialized = true;

    proc = FUnknownPtr<IAudioProcessor>(comp);
    if (!proc) {
        error = "the processor class has no IAudioProcessor";
        return false;
    }

    if (FUnknownPtr<IEditController> same(comp); same) {
        ctrl = same;
        singleComponent = true;
    } else {
        TUID controllerCid;
        if (comp->getControllerClassId(controllerCid) != kResultOk) {
            error = "the processor names no controller class";
            return false;
        }
        obj = nullptr;
        r = factory->createInstance(controllerCid, IEditController::iid.data, &obj);
        if (r != kResultOk || !obj) {
            error = "cannot create the controller class: " + resultText(r);
            return false;
        }
        ctrl = owned(static_cast<IEditController*>(obj));
        r = ctrl->initialize(hostApp->unknownCast());
        if (r != kResultOk) {
            error = "the controller's initialize failed: " + resultText(r);
            return false;
        }
        ctrlInitialized = true;
    }
    componentHandler->setRestartListener([this](int32 flags) {
        if ((flags & kLatencyChanged) != 0 && active) readLatency();
    });
    ctrl->setComponentHandler(componentHandler);
    if (!checkController(ctrl, error)) {
        error = "the controller's records are broken: " + error;
        return false;
    }

    if (!singleComponent) {
        compConnection = FUnknownPtr<IConnectionPoint>(comp);
        ctrlConnection = FUnknownPtr<IConnectionPoint>(ctrl);
        if (compConnection && ctrlConnection) {
            if ((r = compConnection->connect(ctrlConnection)) != kResultOk ||
                (r = ctrlConnection->connect(compConnection)) != kResultOk) {
                error = "connecting processor and controller failed: " + resultText(r);
                return false;
            }
        }
    }

    std::vector<char> state;
    std::string why;
    if (saveState(state, why)) {
        IPtr<MemoryStream> stream = owned(new MemoryStream(state));
        ctrl->setComponentState(stream);
    }
    return true;
}

bool PluginInstance::prepare(double sampleRate, int32 maxBlockSize, std::string& error) {
    if (!proc) {
        error = "no processor";
        return false;
    }
    if (proc->canProcessSampleSize(kSample32) != kResultTrue) {
        error = "the processor cannot process 32-bit samples";
        return false;
    }
    ProcessSetup setup{processMode, kSample32, maxBlockSize, sampleRate};
    tresult r = proc->setupProcessing(setup);
    if (r != kResultOk) {
        error = "setupProcessing failed: " + resultText(r);
        return false;
    }
    blockSize = maxBlockSize;
    context.sampleRate = sampleRate;

    auto makeBuses = [&](BusDirection dir, std::vector<BusBuffers>& buses, std::vector<AudioBusBuffers>& data) {
        int32 count = comp->getBusCount(kAudio, dir);
        buses.assign(static_cast<size_t>(count > 0 ? count : 0), {});
        data.assign(buses.size(), AudioBusBuffers());
        for (int32 b = 0; b < count; ++b) {
            BusInfo info{};
            if (comp->getBusInfo(kAudio, dir, b, info) != kResultTrue || info.mediaType != kAudio ||
                info.direction != dir || info.channelCount < 0 || info.channelCount > 64) {
                error = "bus " + std::to_string(b) + " has inconsistent information";
                return false;
            }
            comp->activateBus(kAudio, dir, b, true);
            auto& bus = buses[static_cast<size_t>(b)];
            bus.channels.assign(static_cast<size_t>(info.channelCount),
                                std::vector<float>(static_cast<size_t>(maxBlockSize), 0.0f));
            for (auto& ch : bus.channels) bus.pointers.push_back(ch.data());
            data[static_cast<size_t>(b)].numChannels = info.channelCount;
            data[static_cast<size_t>(b)].channelBuffers32 = bus.pointers.data();
        }
        return true;
    };
    if (!makeBuses(kInput, inputBuses, inputBusData) || !makeBuses(kOutput, outputBuses, outputBusData)) return false;
    for (int32 b = 0; b < comp->getBusCount(kEvent, kInput); ++b) comp->activateBus(kEvent, kInput, b, true);

    if ((r = comp->setActive(true)) != kResultOk) {
        error = "setActive failed: " + resultText(r);
        return false;
    }
    active = true;
    r = proc->setProcessing(true);
    // The base class answers kNotImplemented, which hosts accept.
    if (r != kResultOk && r != kNotImplemented) {
        error = "setProcessing failed: " + resultText(r);
        return false;
    }
    processing = true;
    latencyReadCount = 0;
    readLatency();
    return true;
}

void PluginInstance::readLatency() {
    if (!proc) return;
    latency = proc->getLatencySamples();
    ++latencyReadCount;
}

float* PluginInstance::input(int32 bus, int32 channel) {
    if (bus < 0 || bus >= static_cast<int32>(inputBuses.size())) return nullptr;
    auto& b = inputBuses[static_cast<size_t>(bus)];
    return channel >= 0 && channel < static_cast<int32>(b.pointers.size()) ? b.pointers[static_cast<size_t>(channel)]
                                                                            : nullptr;
}

float* PluginInstance::output(int32 bus, int32 channel) {
    if (bus < 0 || bus >= static_cast<int32>(outputBuses.size())) return nullptr;
    auto& b = outputBuses[static_cast<size_t>(bus)];
    return channel >= 0 && channel < static_cast<int32>(b.pointers.size()) ? b.pointers[static_cast<size_t>(channel)]
                                                                            : nullptr;
}

tresult PluginInstance::process(int32 numSamples) {
    if (!proc || !processing || numSamples < 0 || numSamples > blockSize) return kInvalidArgument;
    outChanges->clear();
    for (auto& [id, value] : componentHandler->takePendingEdits()) inChanges->add(id, 0, value);
    ProcessData data;
    data.processMode = processMode;
    data.symbolicSampleSize = kSample32;
    data.numSamples = numSamples;
    data.numInputs = static_cast<int32>(inputBusData.size());
    data.numOutputs = static_cast<int32>(outputBusData.size());
    data.inputs = inputBusData.empty() ? nullptr : inputBusData.data();
    data.outputs = outputBusData.empty() ? nullptr : outputBusData.data();
    data.inputParameterChanges = inChanges;
    data.outputParameterChanges = outChanges;
    data.inputEvents = inEvents;
    data.processContext = &context;
    tresult r = proc->process(data);
    if (ctrl) {
        for (int32 i = 0; i < outChanges->getParameterCount(); ++i) {
            IParamValueQueue* queue = outChanges->getParameterData(i);
            int32 points = queue ? queue->getPointCount() : 0;
            int32 offset = 0;
            ParamValue value = 0;
            if (points > 0 && queue->getPoint(points - 1, offset, value) == kResultOk)
                ctrl->setParamNormalized(queue->getParameterId(), value);
        }
    }
    inChanges->clear();
    inEvents->clear();
    context.projectTimeSamples += numSamples;
    return r;
}

bool PluginInstance::saveState(std::vector<char>& bytes, std::string& error) {
    IPtr<MemoryStream> stream = owned(new MemoryStream());
    tresult r = comp->getState(stream);
    if (r != kResultOk) {
        error = "getState failed: " + resultText(r);
        return false;
    }
    bytes = stream->bytes();
    return true;
}

bool PluginInstance::restoreState(const std::vector<char>& bytes, std::string& error) {
    IPtr<MemoryStream> stream = owned(new MemoryStream(bytes));
    tresult r = comp->setState(stream);
    if (r != kResultOk) {
        error = "the processor's setState failed: " + resultText(r);
        return false;
    }
    stream->rewind();
    r = ctrl->setComponentState(stream);
    if (r != kResultOk) {
        error = "the controller's setComponentState failed: " + resultText(r);
        return false;
    }
    return true;
}

PluginInstance::ReleaseReport PluginInstance::close() {
    ReleaseReport report;
    if (closed) return report;
    closed = true;
    if (processing && proc) proc->setProcessing(false);
    processing = false;
    if (active && comp) comp->setActive(false);
    active = false;
    if (compConnection && ctrlConnection) {
        compConnection->disconnect(ctrlConnection);
        ctrlConnection->disconnect(compConnection);
    }
    compConnection.reset();
    ctrlConnection.reset();
    componentHandler->setRestartListener({});
    if (ctrl) ctrl->setComponentHandler(nullptr);
    if (ctrlInitialized) ctrl->terminate();
    if (compInitialized) comp->terminate();
    proc.reset();
    if (singleComponent) ctrl.reset();
    if (ctrl) report.controller = ctrl.take()->release();
    if (comp) report.component = comp.take()->release();
    if (factory3) factory3->setHostContext(nullptr);
    factory3.reset();
    return report;
}

}  // namespace Steinberg::Vst::Host
