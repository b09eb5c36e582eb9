#pragma once
// One plug-in instance as a host drives it: processor and controller made
// through the factory, initialized with the host context, connected, the
// controller given the processor's state, then prepared and processed with
// buffers of a chosen block size and rate.

#include <memory>
#include <string>
#include <vector>

#include "sdk/vst3/host/component_handler.h"
#include "sdk/vst3/host/event_list.h"
#include "sdk/vst3/host/host_application.h"
#include "sdk/vst3/host/module.h"
#include "sdk/vst3/host/parameter_changes.h"
#include "sdk/vst3/vst/interfaces.h"

namespace Steinberg::Vst::Host {

class PluginInstance {
public:
    // Null with a message on any failure; what was made is torn down.
    static std::unique_ptr<PluginInstance> create(Module& module, const FUID& processorClass, std::string& error);
    // The same over a factory the host already holds (an in-process one).
    static std::unique_ptr<PluginInstance> create(IPluginFactory* factory, const FUID& processorClass,
                                                  std::string& error);
    ~PluginInstance();
    PluginInstance(const PluginInstance&) = delete;
    PluginInstance& operator=(const PluginInstance&) = delete;

    IComponent* component() const { return comp; }
    IAudioProcessor* processor() const { return proc; }
    IEditController* controller() const { return ctrl; }
    HostApplication& host() { return *hostApp; }
    ComponentHandler& handler() { return *componentHandler; }

    // kRealtime (the default) or kOffline, as a host's export sets it: used
    // by the next prepare and by every later process call.
    void setProcessMode(int32 mode) { processMode = mode; }
    // setupProcessing with 32-bit samples, every bus activated, setActive,
    // setProcessing. Buffers follow the buses' channel counts.
    bool prepare(double sampleRate, int32 maxBlock, std::string& error);
    int32 maxBlock() const { return blockSize; }

    float* input(int32 bus, int32 channel);
    float* output(int32 bus, int32 channel);
    ParameterChanges& inputChanges() { return *inChanges; }
    ParameterChanges& outputChanges() { return *outChanges; }
    EventList& inputEvents() { return *inEvents; }
    ProcessContext& processContext() { return context; }

    // One process call over numSamples (at most maxBlock). The edits the
    // controller performed since the last call join the input changes at
    // offset 0; after the call the last point of every output queue goes
    // to the controller's setParamNormalized, as hosts deliver them.
    // Output changes are cleared before the call, input changes and
    // events after it.
    tresult process(int32 numSamples);

    // The processor's latency as last read: at prepare and whenever the
    // controller asks for a restart with kLatencyChanged.
    uint32 latencySamples() const { return latency; }
    // How often getLatencySamples was asked since prepare.
    int32 latencyReads() const { return latencyReadCount; }

    // Processor state as bytes; restoring hands the bytes to both the
    // processor and the controller, as hosts do.
    bool saveState(std::vector<char>& bytes, std::string& error);
    bool restoreState(const std::vector<char>& bytes, std::string& error);

    // What the final release() of each object answered: 0 means destroyed.
    struct ReleaseReport {
        uint32 component = 0;
        uint32 controller = 0;
    };
    // Stops processing, disconnects, terminates and releases both objects.
    ReleaseReport close();

private:
    PluginInstance();
    bool setUp(IPluginFactory* factory, const FUID& processorClass, std::string& error);

    struct BusBuffers {
        std::vector<std::vector<float>> channels;
        std::vector<float*> pointers;
    };

    IPtr<HostApplication> hostApp;
    IPtr<IPluginFactory3> factory3;  // told our host context; cleared on close
    IPtr<ComponentHandler> componentHandler;
    IPtr<IComponent> comp;
    IPtr<IAudioProcessor> proc;
    IPtr<IEditController> ctrl;
    IPtr<IConnectionPoint> compConnection;
    IPtr<IConnectionPoint> ctrlConnection;
    bool singleComponent = false;
    bool compInitialized = false;
    bool ctrlInitialized = false;
    bool active = false;
    bool processing = false;
    bool closed = false;

    void readLatency();

    int32 blockSize = 0;
    int32 processMode = kRealtime;
    uint32 latency = 0;
    int32 latencyReadCount = 0;
    std::vector<BusBuffers> inputBuses;
    std::vector<BusBuffers> outputBuses;
    std::vector<AudioBusBuffers> inputBusData;
    std::vector<AudioBusBuffers> outputBusData;
    IPtr<ParameterChanges> inChanges;
    IPtr<ParameterChanges> outChanges;
    IPtr<EventList> inEvents;
    ProcessContext context{};
};

}  // namespace Steinberg::Vst::Host
