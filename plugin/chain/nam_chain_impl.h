#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "dsp/support/dry_ring.h"
#include "dsp/support/gain_ramp.h"
#include "dsp/support/hand_over.h"
#include "engine/capture/capture_model.h"
#include "plugin/chain/background_task.h"
#include "plugin/chain/chain_order.h"
#include "plugin/chain/nam_chain.h"
#include "plugin/chain/tone_stack.h"

namespace OlvarenVesh {

// The capture chain. Threads and what they own:
// - main thread: requests (paths under the request mutex), order, settings
//   before processing starts, prepare and reset (under the state mutex);
// - background worker: run(), which reads files and builds models under the
//   state mutex and hands them over through each slot's pending pointer;
// - audio thread: process(), which owns the current and incoming models and
//   gives used ones back through the retired pointer. It never frees memory,
//   never waits and takes no lock.
class NamChain final : public INamChain, public IBackgroundTask {
public:
    // Smallest dry delay every slot ring holds, whatever the rate.
    static constexpr int kMinRingDelay = 4096;
    // Lowest capture rate inspection accepts; its bridge delay is the longest
    // a slot can report at a given host rate.
    static constexpr double kLowestCaptureRate = 1000.0;

    // One built model on its way to, in and back from the audio thread.
    struct LoadedModel {
        std::unique_ptr<vesh::CaptureModel> model;  // null when the load produced none
        std::uint64_t generation = 0;
        bool highQuality = true;
        bool replacement = false;  // a fresh copy of the playing model, made while silent
        bool used = false;         // has processed a block
        vesh::dsp::GainRamp inputRamp;
        vesh::dsp::GainRamp outputRamp;  // the output mode's level
        bool rampsPrimed = false;
        bool faultReported = false;  // one reload request per faulted model
    };

    struct Slot {
        // Under the request mutex.
        std::string path;
        double modelRate = 0.0;
        bool arbitraryRate = false;
        std::atomic<std::uint64_t> requestGeneration{0};
        std::atomic<std::int32_t> latency{0};

        // Under the state mutex (worker, prepare, reset).
        std::string captureText;
        std::uint64_t textGeneration = 0;
        std::uint64_t loadingGeneration = 0;
        bool loadingQuality = true;
        bool slimmable = false;
        bool loaded = false;
        std::atomic<std::uint64_t> completedGeneration{0};
        std::atomic<std::int32_t> state{kSlotEmpty};

        // Hand-over between worker and audio thread.
        vesh::dsp::HandOver<LoadedModel> handOver;
        std::atomic<bool> freshCopyRequested{false};
        std::atomic<bool> reloadRequested{false};

        // Audio thread (or main thread while it does not run).
        LoadedModel* current = nullptr;
        LoadedModel* incoming = nullptr;
        std::int32_t crossfadeCount = 0;
        ChainSlotSettings settings;
        float fade = 0.0f;
        bool inOrder = false;
        bool leaving = false;
        bool failFade = false;
        bool freshCopyAsked = false;
        ToneStack tone;
        vesh::dsp::GainRamp outputRamp;
        vesh::dsp::DryRing dry;
        std::int32_t dryDelay = 0;
        std::int32_t previousDryDelay = 0;
        std::int32_t delayCrossfadeCount = 0;
        bool delayCrossfading = false;
        double cpu = 0.0;
        std::atomic<float> cpuCopy{0.0f};
        std::atomic<bool> reportedInOrder{false};
        std::atomic<bool> audible{false};
    };

    NamChain();
    ~NamChain() override;
    NamChain(const NamChain&) = delete;
    NamChain& operator=(const NamChain&) = delete;

    void prepare(double sampleRate, int maxBlock) override;
    void reset() override;
    void loadSlot(int slot, const std::string& utf8Path, double modelRate, bool arbitraryRate) override;
    std::string slotPath(int slot) const override;
    void setOrder(const int* slots, int count) override;
    void setSlotSettings(int slot, const ChainSlotSettings& settings) override;
    void setHighQuality(bool highQuality) override;
    void setCalibration(float inputDbu, float outputDbu) override;
    void process(float* samples, int count) override;
    int totalLatency() const override;
    ChainSlotStatus slotStatus(int slot) const override;
    float cpuLoad() const override;
    bool isReady() const override;

    // The worker's pass: frees retired models, builds at most one model.
    void run() override;
    // Offline: every model the worker still owes, built on the calling thread.
    void completePendingWork() override;

    // Prepared sizes, for tests.
    int modelCrossfadeLength() const { return modelCrossfadeLength_; }
    float fadeStep() const { return fadeStep_; }
    int delayCrossfadeLength() const { return delayCrossfadeLength_; }
    int levelRampLength() const { return levelRampLength_; }
    int ringLength() const { return static_cast<int>(slots_[0].dry.size()); }
    int maxDryDelay() const { return maxDryDelay_; }
    // The order the audio thread plays; read only while process() does not run.
    std::vector<int> playingOrder() const { return {currentOrder_, currentOrder_ + currentOrderCount_}; }

private:
    static bool validSlot(int slot) { return slot >= 0 && slot < kSlots; }

    // Loading (worker and prepare).
    LoadedModel* loadModel(int slot, std::uint64_t generation, bool highQuality);
    void runPass();
    // Builds the slot's model when a request, quality change, fault or fresh
    // copy asks for one and the hand-over is free; true when it built.
    bool loadIfDue(int index, bool highQuality);
    int requestLatency(const Slot& s) const;
    void updateTotalLatency();

    // Processing (audio thread).
    void settle(bool rebuild);
    bool slotWantsSound(const Slot& s) const;
    int slotDelayTarget(const Slot& s) const;
    void applyOrderChange();
    void takePendingModel(Slot& s);
    bool processSlot(Slot& s, float* x, int n);
    void runModel(Slot& s, LoadedModel& m, const float* x, float* out, int n);
    void alignedDry(Slot& s, const float* x, float* out, int n);
    void retire(Slot& s, LoadedModel* m);
    void decayCpu(Slot& s, double dt);
    void processChunk(float* x, int n);

    Slot slots_[kSlots];
    mutable std::mutex requestMutex_;
    std::mutex stateMutex_;
    std::atomic<bool> prepared_{false};
    double sampleRate_ = 48000.0;
    std::int32_t maxBlock_ = 512;
    std::int32_t nextSlot_ = 0;
    std::atomic<bool> highQuality_{true};
    std::atomic<std::uint32_t> requestedOrder_{0};
    std::atomic<std::int32_t> totalLatency_{0};
    std::atomic<float> calibrationInputDbu_{12.2f};
    std::atomic<float> calibrationOutputDbu_{12.2f};
    std::atomic<float> cpuLoad_{0.0f};
    std::atomic<bool> settled_{true};
    int currentOrder_[kMaxOrder] = {};
    int newOrder_[kMaxOrder] = {};
    std::int32_t currentOrderCount_ = 0;
    std::int32_t newOrderCount_ = 0;
    std::uint32_t seenOrder_ = 0;
    bool orderChangePending_ = false;
    float clipFade_ = 0.0f;
    float fadeStep_ = 1.0f / 960.0f;
    std::int32_t modelCrossfadeLength_ = 1200;
    std::int32_t delayCrossfadeLength_ = 960;
    std::int32_t levelRampLength_ = 1440;
    // Longest dry delay the rings hold; slot latencies are clamped to it.
    // Unlimited until prepare sizes the rings.
    std::int32_t maxDryDelay_ = INT32_MAX;
    double smoothedCpu_ = 0.0;
    std::vector<float> modelInput_;
    std::vector<float> incomingOutput_;
    std::vector<float> wetOutput_;
    std::vector<float> dryOutput_;
};

}  // namespace OlvarenVesh
