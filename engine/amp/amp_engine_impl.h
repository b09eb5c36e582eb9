#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/amp/amp_engine.h"
#include "engine/bridge/biquad_section.h"
#include "engine/model/model_info.h"
#include "engine/bridge/rate_bridge.h"

namespace vesh {

class AmpEngineImpl;

// The 48000 Hz side handed to the bridge. It holds only the engine pointer,
// so the copy the bridge takes per call allocates nothing.
struct AmpEngineInnerDsp {
    AmpEngineImpl* engine = nullptr;
    void operator()(float** in, float** out, int n) const;
};

class AmpEngineImpl final : public AmpEngine {
public:
    static constexpr double kCoreRate = 48000.0;
    static constexpr int kMaxHostChunk = 8192;
    static constexpr int kMinCoreBlock = 32;
    static constexpr int kMaxCoreBlock = 512;
    static constexpr int kRampSubBlock = 32;
    // Core input samples kept for replaying into a path that takes over.
    static constexpr std::uint64_t kHistoryLength = 16384;

    AmpEngineImpl();
    ~AmpEngineImpl() override;
    AmpEngineImpl(const AmpEngineImpl&) = delete;
    AmpEngineImpl& operator=(const AmpEngineImpl&) = delete;

    void prepare(double sampleRate, int maxBlock) override;
    bool loadChannel(int slot, const std::filesystem::path& eco, const std::filesystem::path& hq,
                     std::string* error) override;
    bool loadChannelFromMemory(int slot, const std::string& ecoJson, const std::string& hqJson,
                               const std::string& ecoName, const std::string& hqName, std::string* error) override;
    int slotCount() const override { return static_cast<int>(slots_.size()); }
    const EngineChannel* slotAt(int slot) const override;
    void selectSlot(int slot) override;
    void setQuality(int quality) override;
    void setKnob(int index, float value) override;
    void setInputGainDb(float dB) override;
    void snapToSelection() override;
    void process(const float* in, float* out, int n) override;
    int latencySamples() const override;
    void reset() override;
    void enableFusedKernels() override;
    void enableKernelSwitching() override;
    void setKernelMode(unsigned mode) override;
    EngineStatus status() const override;
    void enableChannelExport(bool on) override;
    bool exportChannel(int slot, const std::string& key, std::string* blob, std::string* error) override;
    bool importChannel(int slot, const std::string& blob, const std::string& key, std::string* error) override;
    std::string engineStamp() const override;

    // Export and import against a given engine stamp; an empty stamp stands
    // for a build without a commit id.
    bool exportChannelStamped(int slot, const std::string& key, const std::string& stamp, std::string* blob,
                              std::string* error);
    bool importChannelStamped(int slot, const std::string& blob, const std::string& key, const std::string& stamp,
                              std::string* error);

    // Read-only views for diagnostics and tests.
    double hostRate() const { return hostRate_; }
    int maxBlock() const { return maxBlock_; }
    int hostChunk() const { return hostChunk_; }
    int bridgeBlock() const { return bridgeBlock_; }
    int coreBlock() const { return coreBlock_; }
    bool passThrough() const { return passThrough_; }
    bool hasBridge() const { return bridge_ != nullptr; }
    bool antiAliasOn() const { return antiAliasOn_; }
    const BiquadSection* antiAlias() const { return antiAlias_; }
    int knobRampLength() const { return knobRampLength_; }
    int switchLength() const { return switchLength_; }
    int gainRampLength() const { return gainRampLength_; }
    float gain() const { return gain_; }
    float gainTarget() const { return gainTarget_; }
    int gainRampRemaining() const { return gainRampRemaining_; }
    ModelRef current() const { return current_; }
    ModelRef incoming() const { return incoming_; }
    bool switching() const { return switching_; }
    std::uint64_t faultCount() const { return faultCount_; }
    std::uint32_t lastMxcsr() const { return lastMxcsr_; }
    unsigned requestedMode() const { return requestedMode_; }
    unsigned currentMode() const { return currentMode_; }
    // 0 idle, 1 replaying the history, 2 crossfading modes.
    int modeState() const { return modeState_; }
    std::uint64_t historyCount() const { return historyCount_; }
    std::uint64_t replayPos() const { return replayPos_; }
    const std::vector<float>& history() const { return history_; }

    bool checkSlotIndex(int slot, const bool present[2], std::string* error) const;
    static bool checkModelPair(const ModelInfo infos[2], const bool present[2], std::string* error);
    std::unique_ptr<EngineChannel> buildChannel(ModelInfo infos[2], const bool present[2], bool prewarmFused,
                                                std::string* error);
    void prepareChannel(EngineChannel& channel);
    void installChannel(int slot, std::unique_ptr<EngineChannel> channel);
    // The four kernel-switching buffers become coreBlock zeros.
    void sizeScratch();

private:
    friend struct AmpEngineInnerDsp;

    // Loading: the common tail of both loaders once the records are read.
    bool finishLoad(int slot, ModelInfo infos[2], const bool present[2], std::string* error);
    void startKnobRamp(EngineChannel& channel);

    // Preparing.
    void configureRates();
    void prepareModels();

    // Processing.
    void renderInner(float* in, float* out, int n);
    void processCore(const float* in, float* out, int n);
    ModelRef resolveSelection() const;
    bool playable(const ModelRef& ref) const;
    void startPlay(const ModelRef& ref);
    void startSwitch(const ModelRef& incoming, bool slotChanged);
    void restartSelection();
    void openKnobBlock(EngineChannel& channel, int k);
    void closeKnobBlock(EngineChannel& channel, int k);
    void renderKernelMode(const ModelRef& ref, const float* in, float* scaled, float* out, int k);
    static constexpr int kGenericPath = 1;
    static constexpr int kFusedPath = 2;
    void runPaths(const ModelRef& ref, const float* in, float* scaled, float* genericOut, float* fusedOut, int k,
                  int paths);
    void startKernelSwitch();
    void replayHistory(int k);
    void crossfadeKernelModes(const float* in, float* out, int k);
    void writeHistory(const float* in, int k);
    ParametricWaveNet& modelAt(const ModelRef& ref) const;
    void runGeneric(const ModelRef& ref, const float* in, float* scaled, float* out, int k);
    void startModelFresh(const ModelRef& ref);

    double hostRate_ = kCoreRate;
    int maxBlock_ = 512;
    int hostChunk_ = 512;
    int bridgeBlock_ = 512;
    int latency_ = 0;
    bool passThrough_ = false;
    bool antiAliasOn_ = false;
    BiquadSection antiAlias_[kAntiAliasSections];
    int coreBlock_ = 512;
    int knobRampLength_ = 1440;
    int switchLength_ = 1200;
    int gainRampLength_ = 1440;
    std::vector<std::unique_ptr<EngineChannel>> slots_;
    int requestedSlot_ = 0;
    float knobValue_[kEngineMaxKnobs] = {};
    bool knobSet_[kEngineMaxKnobs] = {};
    int requestedQuality_ = 0;
    ModelRef current_;
    ModelRef incoming_;
    bool switching_ = false;
    int switchPos_ = 0;
    float gain_ = 1.0f;
    float gainTarget_ = 1.0f;
    float gainStep_ = 0.0f;
    int gainRampRemaining_ = 0;
    std::uint64_t faultCount_ = 0;
    std::uint32_t lastMxcsr_ = 0;
    std::vector<float> hostScratch_;
    std::vector<float> currentIn_;
    std::vector<float> incomingIn_;
    std::vector<float> currentOut_;
    std::vector<float> incomingOut_;
    bool exportEnabled_ = false;
    // Kernel modes: 0 generic graph, 1 fused kernel, 2 fused minus generic.
    bool kernelSwitching_ = false;
    bool fusedEnabled_ = false;
    unsigned requestedMode_ = 0;
    unsigned currentMode_ = 0;
    int modeState_ = 0;
    unsigned fromMode_ = 0;
    unsigned toMode_ = 0;
    int incomingFused_ = 0;  // the path the replay brings up to date is the fused kernel
    std::uint64_t replayPos_ = 0;
    std::uint64_t historyCount_ = 0;
    int modePos_ = 0;
    int modeLength_ = 720;
    std::vector<float> history_;
    std::vector<float> replayIn_;
    std::vector<float> replayOut_;
    std::vector<float> genericOut_;
    std::vector<float> fusedOut_;
    std::unique_ptr<RateBridge> bridge_;
    AmpEngineInnerDsp innerDsp_;
};

}  // namespace vesh
