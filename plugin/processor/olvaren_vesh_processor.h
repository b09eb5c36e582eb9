#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "dsp/support/dry_ring.h"
#include "dsp/support/gain_ramp.h"
#include "plugin/amp/params/amp_memory.h"
#include "plugin/chain/tuner/tuner_feed.h"
#include "plugin/chain/tuner/tuner_feed_registry.h"
#include "plugin/library/file_ref.h"
#include "plugin/processor/effect_slot.h"
#include "plugin/processor/midi_curves.h"
#include "plugin/processor/param_table.h"
#include "plugin/processor/processor_services.h"
#include "sdk/vst3/helpers/audio_effect.h"
#include "sdk/vst3/helpers/bstreamer.h"

namespace OlvarenVesh {

// One installed amp channel's knobs, in catalogue order.
struct ChannelKnobRecord {
    static constexpr int kMaxKnobs = 16;
    std::int32_t count = 0;
    std::array<float, kMaxKnobs> defaults{};
};

// The audio side of one plug-in instance. Everything runs on the host's main
// thread except process(), which the host never calls at the same time as
// initialize, terminate, setupProcessing or setActive.
class OlvarenVeshProcessor : public Steinberg::Vst::AudioEffect {
public:
    using tresult = Steinberg::tresult;
    using int32 = Steinberg::int32;

    static constexpr int kEffectSlots = 8;
    static constexpr int kUserIrSlots = 3;
    static constexpr int kChainSlots = 8;
    static constexpr int kAmpKnobs = 12;
    static constexpr int kMidiActions = 50;
    static constexpr double kLowestRate = 8000.0;
    static constexpr double kHighestRate = 768000.0;
    // Read-only output parameter whose value steps whenever the latency
    // the processor reports changes while it plays.
    static constexpr Steinberg::Vst::ParamID kLatencyReportParam = kLatencyReportParamId;

    OlvarenVeshProcessor();
    explicit OlvarenVeshProcessor(ProcessorServices services);
    ~OlvarenVeshProcessor() override;
    OlvarenVeshProcessor(const OlvarenVeshProcessor&) = delete;
    OlvarenVeshProcessor& operator=(const OlvarenVeshProcessor&) = delete;

    static Steinberg::FUnknown* createInstance(void*);

    // IPluginBase, IComponent
    tresult PLUGIN_API initialize(Steinberg::FUnknown* context) override;
    tresult PLUGIN_API terminate() override;
    tresult PLUGIN_API setActive(Steinberg::TBool state) override;
    // The processor state stream "OVR1" with its "OVRL" tail.
    tresult PLUGIN_API getState(Steinberg::IBStream* state) override;
    tresult PLUGIN_API setState(Steinberg::IBStream* state) override;

    // IConnectionPoint
    tresult PLUGIN_API connect(Steinberg::Vst::IConnectionPoint* other) override;
    tresult PLUGIN_API notify(Steinberg::Vst::IMessage* message) override;

    // IAudioProcessor
    tresult PLUGIN_API setBusArrangements(Steinberg::Vst::SpeakerArrangement* inputs, int32 numIns,
                                          Steinberg::Vst::SpeakerArrangement* outputs, int32 numOuts) override;
    tresult PLUGIN_API canProcessSampleSize(int32 symbolicSampleSize) override;
    Steinberg::uint32 PLUGIN_API getLatencySamples() override;
    tresult PLUGIN_API setupProcessing(Steinberg::Vst::ProcessSetup& setup) override;
    Steinberg::uint32 PLUGIN_API getTailSamples() override;
    tresult PLUGIN_API process(Steinberg::Vst::ProcessData& data) override;

    // Parameter table: normalised values by parameter id.
    bool setParamValue(int32 id, double value);
    float paramValue(int32 id) const;
    void setDefaultParamValues();
    void setCabMicDefaults();
    void setCaptureDefaults();
    void setChainDefaults();

    // State stream: one value as a 32-bit float (0 for an id without a
    // value); a read stores only what was read in full. The counted read
    // tries only while fewer than `announced` values were read, and counts
    // every attempt.
    bool writeParamValue(Steinberg::IBStreamer& stream, int32 id) const;
    bool readParamValue(Steinberg::IBStreamer& stream, int32 id);
    bool readParamValueCounted(Steinberg::IBStreamer& stream, int32 id, int32& readSoFar, int32 announced);

    // The number of values of the state stream.
    int countParamValues() const;

    // The amp channel parameter 300 selects; -1 without installed channels.
    int32 currentAmpChannel() const;
    // The engine slot that plays the current channel with the current
    // switches; -1 when there is none.
    int32 currentAmpVariant() const;

    // Controller-facing records and messages.
    std::string userIrPath(int32 slot) const;
    // The capture calibration levels of the settings document to the chain.
    void applyCaptureSettings();
    // Tells the connected controller the tuner feed's registry key.
    void sendTunerFeed();
    // Message handlers: the records under the chain-state mutex, then the
    // stage with the mutex released. Slots out of range are ignored.
    void setUserIr(int32 slot, const std::string& utf8Path, const FileRef* ref);
    void setChainSlot(int32 slot, const FileRef& ref);
    // Entries 0..7 at their first occurrence.
    void setChainOrder(const std::vector<int32>& slots);
    void applyAmpMemory(const std::string& json);
    FileRef userIrRecord(int32 slot) const;
    FileRef chainSlotRecord(int32 slot) const;
    std::vector<int32> chainSlotOrder() const;

    // Read-only views for the state stream, the editor and tests.
    bool isPrepared() const { return prepared; }
    double sampleRate() const { return rate; }
    int32 maxBlock() const { return maximumBlock; }
    int32 engineLatency() const { return engineLatencySamples; }
    std::size_t dryRingSize() const { return dryRing.size(); }
    std::size_t workBufferSize() const { return monoBuffer.size(); }
    bool ampOn() const { return ampOnFlag; }
    float ampMix() const { return ampMixValue; }
    float ampMixStep() const { return ampMixStepValue; }
    float muteStep() const { return muteStepValue; }
    float inputGainPrevious() const { return inputRamp.gain(); }
    float outputGainPrevious() const { return outputRamp.gain(); }
    bool dirty() const { return params.isDirty(); }
    const std::vector<ChannelKnobRecord>& channelKnobRecords() const { return channelKnobs; }
    const AmpMemory& ampMemory() const { return memory; }
    int32 memoryChannel() const { return memoryChannelIndex.load(std::memory_order_acquire); }
    int32 appliedEngineSlot() const { return appliedSlot; }
    const std::shared_ptr<TunerFeed>& tunerFeed() const { return feed; }
    TunerFeedKey tunerFeedKey() const { return feedKey; }
    vesh::AmpEngine* ampEngine() const { return engine.get(); }
    IGateStage* gateStage() const { return gate.get(); }
    ICabStage* cabStage() const { return cabinet.get(); }
    INamChain* namChain() const { return chain.get(); }

    OBJ_METHODS(OlvarenVeshProcessor, AudioEffect)

    const EffectSlot& effectSlot(int32 k) const { return effectSlots[static_cast<std::size_t>(k)]; }
    float inputGain() const { return inputGainTarget; }
    float outputGain() const { return outputGainTarget; }

    // Stage settings from the parameter table: the audio thread after a
    // block changed a parameter, the main thread from setupProcessing and
    // setActive.
    void applyParameters();
    // Ties the amp knob and switch parameters to the amp memory when the
    // amp channel parameter moved.
    void switchAmpChannel();
    // Stores knobs the amp-memory message left for a channel other than the
    // one playing.
    void flushPendingAmpKnobs();

    // One chunk of the chain: the mono buffer in, the left and right
    // buffers out; n is 1 .. maximum block.
    void processBlock(int32 n);
    // Mono, in place: the engine with its latency-aligned dry path.
    void processAmpStage(float* io, int32 n);

    // MIDI proxies (2000-2329) on the audio thread: true when a table value
    // changed. Reports go out through reportMidiActivity.
    bool applyMidiProxyParam(Steinberg::Vst::IParamValueQueue* queue, int32 id);
    void reportMidiActivity(Steinberg::Vst::IParameterChanges* outputs);
    // Main thread: a new curve table from its JSON; false, keeping the old
    // one, for text that is not a JSON array.
    bool setMidiCurves(const std::string& text);
    // Audio thread: takes a newly published curve table.
    void pullMidiCurves();
    const MidiCurveTable& audioCurveTable() const { return audioCurves; }
    bool midiActivityPending() const { return midiActivity; }

    double cpuLoadPercent() const { return cpuLoad; }
    int32 presetLoadWindowSamples() const { return presetLoadWindow; }
    float muteGainValue() const { return muteGain; }
    // Main thread: opens the preset-load window at the next block.
    void requestPresetLoadWindow() { presetLoadFlag.store(true, std::memory_order_release); }

protected:
    friend class ProcessMeter;
    using uint32 = Steinberg::uint32;

    void processInScope(Steinberg::Vst::ProcessData& data);
    bool takeParameterChanges(Steinberg::Vst::IParameterChanges* changes);
    void processAudio(Steinberg::Vst::ProcessData& data);
    // Offline blocks: the stages' pending work done on this thread.
    void completeOffline();
    // Every stage, ramp and delay line back to silence at the current
    // settings; not concurrently with process() on another thread.
    void restartChain();
    // The part of restartChain that allocates nothing and never waits: the
    // engine, the gate, ramps and the amp stage's delay line.
    void restartRealtimeParts();
    // The sum getLatencySamples answers, asked of every stage.
    uint32 latencySum() const;
    // Audio thread: keeps the latency sum and reports a change on 103.
    void trackLatency(Steinberg::Vst::IParameterChanges* outputs);
    std::int64_t nowNanoseconds() const;
    const AmpParamModel* stateParamModel() const;
    std::string channelIdForState() const;
    void updateMeter(std::int64_t start, int32 samples) noexcept;
    void meterBlock(std::int64_t start, int32 samples);


    // The engine's latency when an amp is installed and playable, else 0.
    int32 playableEngineLatency() const;

    ProcessorServices services;
    ParamTable params;

    std::unique_ptr<vesh::AmpEngine> engine;
    std::vector<ChannelKnobRecord> channelKnobs;
    int32 appliedSlot = -1;
    const AmpParamModel* paramModel = nullptr;
    AmpMemory memory;
    // Written by the audio thread's channel switch and read by message
    // handlers on the main thread.
    std::atomic<int32> memoryChannelIndex{-1};
    // Set once the amp memory and switches hold real values: from the first
    // initialize or a restored state. A later initialize keeps them, so a
    // host that restores before initialize, or restarts the component, does
    // not lose the channels that are not playing.
    bool ampMemoryHeld = false;

    std::unique_ptr<IGateStage> gate;
    std::unique_ptr<ICabStage> cabinet;
    std::unique_ptr<INamChain> chain;

    bool ampOnFlag = true;
    float ampMixValue = 1.0f;
    float ampMixStepValue = 1.0f;
    int32 engineLatencySamples = 0;
    std::vector<float> dryScratch;
    vesh::dsp::DryRing dryRing;

    std::array<EffectSlot, kEffectSlots> effectSlots{};

    // Guards the five records below; taken only on the main thread and never
    // held while a stage is called.
    mutable std::mutex chainStateMutex;
    std::array<std::string, kUserIrSlots> userIrPaths{};
    std::array<FileRef, kUserIrSlots> userIrRecords{};
    std::array<FileRef, kChainSlots> chainSlotRecords{};
    std::vector<int32> chainOrder;
    std::string ampStateText;
    // Main thread: a restored amp channel id that is not installed, and the
    // value of 300 the restore left; the id is saved again until 300 moves.
    std::string restoredChannelId;
    float restoredChannelValue = 0.0f;

    // The trim and output levels the parameters ask for; each block ramps
    // its gain from where the last one ended to them.
    float inputGainTarget = 1.0f;
    float outputGainTarget = 1.0f;
    vesh::dsp::GainRamp inputRamp;
    vesh::dsp::GainRamp outputRamp;  // both output channels

    double rate = 48000.0;
    int32 maximumBlock = 1024;
    bool prepared = false;
    // No audio processed since the last start (setupProcessing, setActive).
    bool freshStart = true;
    // The mode of the last block; -1 before the first.
    int32 lastProcessMode = -1;
    // Set by a state restore: the next block starts the chain over.
    std::atomic<bool> restartRequested{false};
    std::vector<float> monoBuffer;
    std::vector<float> leftBuffer;
    std::vector<float> rightBuffer;

    std::shared_ptr<TunerFeed> feed;
    TunerFeedKey feedKey = 0;
    float muteGain = 1.0f;
    float muteStepValue = 1.0f;

    std::atomic<bool> presetLoadFlag{false};
    int32 presetLoadWindow = 0;
    // Published by the amp-memory message: channel -1, the knobs, then the
    // channel (release); the audio thread reads the channel first (acquire).
    std::atomic<int32> pendingKnobChannel{-1};
    std::array<std::atomic<float>, kAmpKnobs> pendingKnobs{};

    double cpuLoad = 0.0;

    // Written by setupProcessing, setActive and the audio thread; read by
    // getLatencySamples on the main thread.
    std::atomic<uint32> latencyTotal{0};

    // MIDI proxies, audio thread only.
    std::array<float, kMidiActions> lastActionValue{};
    std::array<int32, kMidiActions> pressCounter{};
    std::array<bool, kMidiActions> pressDirty{};
    int32 learnProbe = -1;
    int32 learnToggle = 0;
    bool learnDirty = false;
    bool midiActivity = false;
    std::array<float, kMidiCurveSlots> curveOutput{};
    std::array<bool, kMidiCurveSlots> curveOutputDirty{};
    MidiCurveTable audioCurves{};
    std::uint32_t lastCurveSequence = 0;
    // The curve table as the message thread publishes it: relaxed atomic
    // entries between the two steps of a sequence count; writers serialise
    // on the mutex, the audio thread never takes it.
    struct WriterCurve {
        std::atomic<int32> target{-1};
        std::atomic<float> minimum{0.0f};
        std::atomic<float> maximum{1.0f};
        std::atomic<float> shape{0.5f};
        std::atomic<int32> curve{0};
    };
    std::mutex curveMutex;
    std::array<WriterCurve, kMidiCurveSlots> writerCurves{};
    std::atomic<std::uint32_t> curveSequence{0};
    int32 latencyCounter = 0;
    bool latencyReportPending = false;
};

}  // namespace OlvarenVesh
