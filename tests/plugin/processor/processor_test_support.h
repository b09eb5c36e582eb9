/*
 * Builds a processor whose engine, gate, cab and chain are fakes that a test can set up and
 * inspect. FakeWorld holds the choices and makes the services; ProcessorHandle passes these to a
 * new processor, which creates the fakes through them. Each factory leaves a raw pointer in the
 * world, so the test can reach the live fake. The services and the fakes refer back to the world,
 * which therefore has to stay in place and outlive the handle. ProcessorPeer stands at the other
 * end of the message connection and records what arrives.
 */
#pragma once

// Fakes for the processor's seams: an engine with a chosen latency and slot
// count, and stages that write every call into one shared log, so a test can
// check what the processor asked for and in which order.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>
#include <xmmintrin.h>

#include "plugin/processor/olvaren_vesh_processor.h"
#include "plugin/processor/processor_messages.h"
#include "plugin/processor/processor_services.h"
#include "sdk/vst3/host/host_application.h"
#include "tests/plugin/processor/fake_fx_effect.h"

namespace vesh::test {

using CallLog = std::vector<std::string>;

// The latency and slot count are plain fields that a test may change while the engine is in use;
// the next query returns the new number.
class FakeEngine : public vesh::AmpEngine {
public:
    FakeEngine(CallLog& log, int latency, int slots) : log(log), latency(latency), slots(slots) {}
    // The rate is cut to a whole number for the log, so 48000.0 appears as 48000.
    void prepare(double sampleRate, int maxBlock) override {
        log.push_back("engine.prepare " + std::to_string(static_cast<long>(sampleRate)) + " " + std::to_string(maxBlock));
    }
    bool loadChannel(int, const std::filesystem::path&, const std::filesystem::path&, std::string*) override {
        return true;
    }
    int slotCount() const override { return slots; }
    // There is no channel behind any slot, however many slotCount reports.
    const vesh::EngineChannel* slotAt(int) const override { return nullptr; }
    void selectSlot(int slot) override { log.push_back("engine.select " + std::to_string(slot)); }
    void setQuality(int q) override { quality = q; }
    // An index outside 0 to 15 is not stored but still counts as a call.
    void setKnob(int index, float value) override {
        if (index >= 0 && index < 16) knobs[static_cast<std::size_t>(index)] = value;
        ++knobCalls;
    }
    void setInputGainDb(float) override {}
    void snapToSelection() override { ++snaps; }
    // out = gain · in.
    void process(const float* in, float* out, int n) override {
        for (int i = 0; i < n; ++i) out[i] = gain * in[i];
    }
    int latencySamples() const override { return latency; }
    void reset() override { log.push_back("engine.reset"); }

    // A reference to the world's log, shared by all the fakes, so entries from different stages
    // keep their relative order.
    CallLog& log;
    int latency;
    int slots;
    float gain = 1.0f;
    // -1 means that no quality has been set yet.
    int quality = -1;
    std::array<float, 16> knobs{};
    int knobCalls = 0;
    int snaps = 0;
};

class FakeGate : public OlvarenVesh::IGateStage {
public:
    explicit FakeGate(CallLog& log) : log(log) {}
    void prepare(double, int) override { log.push_back("gate.prepare"); }
    void reset() override { log.push_back("gate.reset"); }
    // Not logged; the fields keep the latest values for a test to read.
    void setParams(bool isOn, float thresholdDb, float releaseMs) override {
        on = isOn;
        threshold = thresholdDb;
        release = releaseMs;
    }
    // Scales its input by `scale`; notes the MXCSR word it ran under.
    void process(float* x, int n) override {
        // Read before the possible throw, so the word is noted even in a block that fails.
        mxcsr = _mm_getcsr();
        // Throws before touching a sample, which leaves the buffer as it came in.
        if (throwInProcess) throw std::runtime_error("gate fault");
        for (int i = 0; i < n; ++i) x[i] *= scale;
    }
    int latencySamples() const override { return latency; }

    CallLog& log;
    int latency = 0;
    float scale = 1.0f;
    bool throwInProcess = false;
    unsigned mxcsr = 0;
    bool on = false;
    float threshold = 0.0f;
    float release = 0.0f;
};

// Keeps only the settings that have a field below and ignores the other arguments. User IR paths
// and the option go to the log instead, where their order can be checked.
class FakeCab : public OlvarenVesh::ICabStage {
public:
    FakeCab(CallLog& log, std::string folder) : log(log), folder(std::move(folder)) {}
    void prepare(double, int) override { log.push_back("cab.prepare"); }
    void reset() override { log.push_back("cab.reset"); }
    void setEnabled(bool on) override { enabled = on; }
    void setCabCode(int c) override { code = c; }
    void setMic1Selection(const float*) override {}
    void setUserIrPath(int slot, const std::string& path) override {
        log.push_back("cab.userIr " + std::to_string(slot) + " " + path);
        // Runs after the entry is logged, so anything the callback causes comes later in the log.
        // The test for an empty function is needed because calling one throws.
        if (onUserIr) onUserIr();
    }
    void setMic1Level(float, bool) override {}
    void setMic2(bool, int c, const float*, float, bool) override { mic2Code = c; }
    void setRoom(bool, int type, float, float, float predelay, bool) override {
        roomType = type;
        roomPredelayMs = predelay;
    }
    void setFilters(float low, float high, float) override {
        lowCutHz = low;
        highCutHz = high;
    }
    // left = leftGain · mono, right = rightGain · mono.
    std::vector<double> irSamples(int) override { return {}; }
    // Leaves the samples as they are; the gains apply only to the stereo path.
    void processMono(float*, int) override {}
    void processStereo(const float* mono, float* left, float* right, int n) override {
        for (int i = 0; i < n; ++i) {
            left[i] = leftGain * mono[i];
            right[i] = rightGain * mono[i];
        }
    }
    int latencySamples() const override { return latency; }
    void setOption(bool option) override { log.push_back("cab.option " + std::to_string(option ? 1 : 0)); }

    CallLog& log;
    std::string folder;
    int latency = 0;
    // Called from setUserIrPath: a stage that calls back into its owner.
    std::function<void()> onUserIr;
    float leftGain = 1.0f;
    float rightGain = 1.0f;
    bool enabled = false;
    // This and the two -1 values below mark a code or type that has not been set.
    int code = -1;
    int mic2Code = -1;
    int roomType = -1;
    float roomPredelayMs = -1.0f;
    float lowCutHz = 0.0f;
    float highCutHz = 0.0f;
};

class FakeChain : public OlvarenVesh::INamChain {
public:
    explicit FakeChain(CallLog& log) : log(log) {}
    void prepare(double, int) override { log.push_back("chain.prepare"); }
    void reset() override { log.push_back("chain.reset"); }
    // Writes "chain.load slot path rate", with " any" added when `arbitrary` is set. Tests compare
    // the whole text, for example "chain.load 1 /caps/w.nam 0", so changing the format breaks
    // them.
    void loadSlot(int slot, const std::string& path, double rate, bool arbitrary) override {
        log.push_back("chain.load " + std::to_string(slot) + " " + path + " " +
                      std::to_string(static_cast<long>(rate)) + (arbitrary ? " any" : ""));
    }
    std::string slotPath(int) const override { return {}; }
    // Logs only how many slots are in the order, not which ones.
    void setOrder(const int*, int count) override { log.push_back("chain.order " + std::to_string(count)); }
    // Slots outside 0 to 7 are ignored without an entry.
    void setSlotSettings(int slot, const OlvarenVesh::ChainSlotSettings& s) override {
        if (slot >= 0 && slot < 8) settings[static_cast<std::size_t>(slot)] = s;
    }
    void setHighQuality(bool hq) override { highQuality = hq ? 1 : 0; }
    void setCalibration(float input, float output) override {
        inputDbu = input;
        outputDbu = output;
        log.push_back("chain.calibration");
    }
    // Scales by `gain` and notes the first 16 chunk lengths.
    void process(float* x, int count) override {
        // Only the lengths are limited to 16; the count goes on. After 20 calls chunkCount is 20
        // and `chunks` holds the first 16 lengths.
        if (chunkCount < static_cast<int>(chunks.size())) chunks[static_cast<std::size_t>(chunkCount)] = count;
        ++chunkCount;
        for (int i = 0; i < count; ++i) x[i] *= gain;
    }
    int totalLatency() const override { return latency; }
    OlvarenVesh::ChainSlotStatus slotStatus(int) const override { return {}; }
    float cpuLoad() const override { return 0.0f; }
    bool isReady() const override { return true; }

    CallLog& log;
    int latency = 0;
    float inputDbu = 0.0f;
    float outputDbu = 0.0f;
    std::array<OlvarenVesh::ChainSlotSettings, 8> settings{};
    float gain = 1.0f;
    std::array<int, 16> chunks{};
    int chunkCount = 0;
    // -1 until it is set, then 0 or 1, so "never asked" can be told from "off".
    int highQuality = -1;
};

// What a test chooses for the processor's world. The fakes the processor
// builds stay owned by it; the pointers here see them while it lives.
struct FakeWorld {
    CallLog log;
    // Latency and slot count are read when the engine is built. A later change here affects only
    // the next engine; to change the present one, go through `engine`.
    int engineLatency = 0;
    int engineSlots = 1;
    // This and withStages are read in services(), so they have to be set before the handle is
    // made.
    bool withEngine = true;
    bool withStages = true;
    std::vector<OlvarenVesh::AmpChannel> channels;
    OlvarenVesh::AmpParamModel model;
    // Null until the processor asks for the part. If it asks again, the pointer moves on to the
    // newest fake.
    FakeEngine* engine = nullptr;
    FakeGate* gate = nullptr;
    FakeCab* cab = nullptr;
    FakeChain* chain = nullptr;
    std::string cabFolder;
    // What variantSlotForSwitches answers, and what it was last asked.
    int variantSlot = 0;
    int askedChannel = -1;
    std::array<int, 4> askedOptions{-1, -1, -1, -1};
    // Effect objects the effect slots asked for and got.
    int fxMade = 0;
    // When set, the effect slots get these fakes instead of the real effects.
    std::shared_ptr<FakeFxMaker> fakeFx;
    // When set, the meter's clock.
    std::function<std::int64_t()> clock;

    // n channels with three knobs each (defaults 0.1, 0.2, 0.3), one amp
    // per channel.
    void installChannels(int n) {
        channels.clear();
        // The parameter model is built from the same channels in the same order, so an index means
        // the same in both.
        std::vector<vesh::ChannelInfo> infos;
        for (int i = 0; i < n; ++i) {
            OlvarenVesh::AmpChannel channel;
            channel.channelId = "amp" + std::to_string(i) + "_clean";
            channel.displayName = "Amp " + std::to_string(i);
            for (int k = 0; k < 3; ++k) {
                vesh::KnobInfo knob;
                knob.name = "knob" + std::to_string(k);
                // k = 0, 1, 2 gives 0.1, 0.2, 0.3.
                knob.defaultValue = 0.1f * static_cast<float>(k + 1);
                channel.knobs.push_back(knob);
            }
            channels.push_back(channel);
            infos.push_back(channel);
        }
        model = OlvarenVesh::AmpParamModel::build(infos);
    }

    OlvarenVesh::ProcessorServices services() {
        OlvarenVesh::ProcessorServices s;
        if (withEngine)
            s.buildAmpEngine = [this] {
                // The raw pointer is taken before ownership moves into the returned pointer, which
                // is left empty by the move.
                auto e = std::make_unique<FakeEngine>(log, engineLatency, engineSlots);
                engine = e.get();
                return std::unique_ptr<vesh::AmpEngine>(std::move(e));
            };
        // The return type has to be spelled out: without it the lambda would return a copy, not
        // the world's own list. As a reference, it lets a later installChannels show at once.
        s.ampChannels = [this]() -> const std::vector<OlvarenVesh::AmpChannel>& { return channels; };
        s.ampParamModel = [this]() -> const OlvarenVesh::AmpParamModel& { return model; };
        // Copies the four options during the call, so the test can check them after the caller's
        // array is gone. The answer is read on each call and can be changed between calls.
        s.variantSlotForSwitches = [this](int channel, const int* options) {
            askedChannel = channel;
            for (int i = 0; i < 4; ++i) askedOptions[static_cast<std::size_t>(i)] = options[i];
            return variantSlot;
        };
        if (withStages) {
            s.makeGateStage = [this] {
                auto g = std::make_unique<FakeGate>(log);
                gate = g.get();
                return std::unique_ptr<OlvarenVesh::IGateStage>(std::move(g));
            };
            s.makeCabStage = [this](const std::string& folder) {
                auto c = std::make_unique<FakeCab>(log, folder);
                cab = c.get();
                cabFolder = folder;
                return std::unique_ptr<OlvarenVesh::ICabStage>(std::move(c));
            };
            s.makeNamChain = [this] {
                auto c = std::make_unique<FakeChain>(log);
                chain = c.get();
                return std::unique_ptr<OlvarenVesh::INamChain>(std::move(c));
            };
        }
        // Copied here, so a clock must be set before the handle is made; without one it stays
        // empty.
        s.clockNanoseconds = clock;
        // Looks at `fakeFx` on each request, unlike the clock. Only requests that yield an object
        // are counted.
        s.makeFxSlot = [this](int kind) {
            auto fx = fakeFx ? (*fakeFx)(kind) : OlvarenVesh::makeFxSlot(kind);
            if (fx) ++fxMade;
            return fx;
        };
        return s;
    }
};

// A controller stand-in that keeps what the processor sends it.
class ProcessorPeer : public Steinberg::FObject, public Steinberg::Vst::IConnectionPoint {
public:
    struct Received {
        std::string id;
        Steinberg::int64 key = 0;
        bool hasKey = false;
    };

    Steinberg::tresult PLUGIN_API connect(Steinberg::Vst::IConnectionPoint*) override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API disconnect(Steinberg::Vst::IConnectionPoint*) override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API notify(Steinberg::Vst::IMessage* message) override {
        Received r;
        // A message without an id is kept as an empty string, because a std::string must not be
        // built from a null pointer.
        r.id = message->getMessageID() ? message->getMessageID() : "";
        // Without attributes, or without the key among them, hasKey stays false. The message
        // itself is not kept, only these copied values.
        if (Steinberg::Vst::IAttributeList* a = message->getAttributes())
            r.hasKey = a->getInt(OlvarenVesh::kTunerFeedKeyAttribute, r.key) == Steinberg::kResultOk;
        received.push_back(r);
        return Steinberg::kResultOk;
    }

    std::vector<Received> received;

    // FObject supplies the reference count; the macros below make queryInterface answer for
    // IConnectionPoint as well.
    OBJ_METHODS(ProcessorPeer, Steinberg::FObject)
    DEFINE_INTERFACES
    DEF_INTERFACE(Steinberg::Vst::IConnectionPoint)
    END_DEFINE_INTERFACES(Steinberg::FObject)
    REFCOUNT_METHODS(Steinberg::FObject)
};

// A processor of the world, initialised with a host context; released by
// its unique_ptr-like holder.
struct ProcessorHandle {
    // Declared before the processor so that it is destroyed after it. `owned` takes over the
    // reference that the new object starts with and adds none.
    Steinberg::IPtr<Steinberg::Vst::Host::HostApplication> host =
        Steinberg::owned(new Steinberg::Vst::Host::HostApplication());
    Steinberg::IPtr<OlvarenVesh::OlvarenVeshProcessor> processor;

    // Only constructs the processor. The world's services are taken here, and initialize is left
    // to the test, so the state before it can be checked too.
    explicit ProcessorHandle(FakeWorld& world)
        : processor(Steinberg::owned(new OlvarenVesh::OlvarenVeshProcessor(world.services()))) {}

    OlvarenVesh::OlvarenVeshProcessor* operator->() const { return processor.get(); }

    Steinberg::tresult initialize() { return processor->initialize(host->unknownCast()); }

    Steinberg::tresult setup(double rate, int maxBlock, int sampleSize = Steinberg::Vst::kSample32) {
        // The fields go in the struct's order, mode, sample size, block length and rate, which is
        // not the order of this method's arguments.
        Steinberg::Vst::ProcessSetup setup{Steinberg::Vst::kRealtime, sampleSize, maxBlock, rate};
        return processor->setupProcessing(setup);
    }
};

}  // namespace vesh::test
