#pragma once

// The cabinet stage. Threads and what they own:
// - audio thread: the setters (single atomic fields, no lock), processing,
//   the current and incoming builds, the filters and fades;
// - background worker: run(), which waits for the settings to settle,
//   builds under the configuration mutex and publishes through the pending
//   slot, and frees what the audio thread put into the retired slot;
// - main thread: prepare, reset (while processing does not run),
//   setUserIrPath, setOption and irSamples.
// The audio thread never frees memory, never waits and takes no lock.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "dsp/cab/cab_ir.h"
#include "dsp/cab/user_wav_cab_ir.h"
#include "dsp/pedals/eq_biquad.h"
#include "dsp/support/hand_over.h"
#include "plugin/cab/packs/cab_catalogue.h"
#include "plugin/cab/stage/cab_config.h"
#include "plugin/cab/stage/cab_stage.h"
#include "plugin/chain/background_task.h"

namespace OlvarenVesh {

class BackgroundWorker;

class DspCab final : public ICabStage, public IBackgroundTask {
public:
    // A finished microphone or room IR at the stage's rate; immutable, shared
    // between builds through the cache.
    struct IrPair {
        std::vector<double> left;   // never empty
        std::vector<double> right;  // empty for mono

        // Copies of a source's IRs; null without a source or a left IR.
        static std::shared_ptr<const IrPair> fromCabIR(const vesh::dsp::CabIR* source);
    };
    using IrPairPtr = std::shared_ptr<const IrPair>;

    // One build, owned by one pointer at a time.
    struct BuiltPair {
        std::unique_ptr<vesh::dsp::CabIR> source;  // null: the build has no IR
        float gain = 1.0f;                         // +1 or -1, applied on output
        CabConfig config;
        // Priming with recent input is not built: these stay false and 0.
        bool primed = false;
        uint64_t primedPosition = 0;
    };

    struct IrCacheKey {
        int32_t kind = 0;      // 0 microphone source, 1 room
        int32_t userSlot = 0;  // the microphone index for code 9
        CabMicSel selA;        // a microphone source's selection
        int32_t roomType = 0;
        float roomSize = 0;
        uint64_t roomIrSerial = 0;
        CabMicSel selB;        // the room's base microphone (room types other than 1)

        bool operator==(const IrCacheKey&) const = default;
    };

    // Low cut and high cut on the wet path, each faded in and out over 10 ms;
    // cut-offs glide in the log domain, coefficients every 16 samples.
    struct CabFilters {
        // Transposed direct form II, the EQ pedal's section.
        using Section = vesh::dsp::detail::EqBiquad;

        double sampleRate = 48000.0;
        double smoothing = 0.5;
        float fadeStep = 0.002f;
        bool lowActive = false;
        bool highActive = false;
        double targetLnLow;
        double targetLnHigh;
        double currentLnLow;
        double currentLnHigh;
        float lowWet = 0.0f;
        float highWet = 0.0f;
        std::array<Section, 2> highPass;  // left, right
        std::array<Section, 2> lowPass;
        int32_t countdown = 0;

        CabFilters();
        void reset();
        // RBJ biquad, Q = 1/sqrt(2), f limited to 10 Hz .. 0.45 rate; both
        // channels' coefficients, states untouched.
        void designSection(double frequency, bool highPassSection);
        void process(float* left, float* right, int n, bool stereo);
    };

    static constexpr size_t kIrCacheEntries = 8;
    // Steady-clock nanoseconds; tests pass their own clock.
    using Clock = std::function<int64_t()>;

    // irFolder is UTF-8 text. Registers with the worker (none: tests call
    // run() themselves) as the last step.
    explicit DspCab(std::string irFolder, BackgroundWorker* worker = defaultWorker(), Clock clock = {});
    ~DspCab() override;
    DspCab(const DspCab&) = delete;
    DspCab& operator=(const DspCab&) = delete;

    void prepare(double sampleRate, int maxBlock) override;
    void reset() override;
    void setEnabled(bool enabled) override;
    void setCabCode(int code) override;
    void setMic1Selection(const float* selectors) override;
    // Every call, even with the same path, moves the slot's serial, so the
    // next build loads the file anew. Slots outside 0..2 are ignored.
    void setUserIrPath(int slot, const std::string& path) override;
    void setMic1Level(float level, bool invert) override;
    void setMic2(bool on, int code, const float* selectors, float level, bool invert) override;
    void setRoom(bool on, int type, float size, float level, float predelayMs, bool invert) override;
    void setFilters(float lowCutHz, float highCutHz, float mix) override;
    void setOption(bool preferFast) override;
    std::vector<double> irSamples(int channel) override;
    void processMono(float* io, int n) override;
    void processStereo(const float* in, float* outL, float* outR, int n) override;

    // The worker's pass.
    void run() override;
    void completePendingWork() override;
    // Drops every build and makes the current one from the settings (anew
    // when forced or changed). Holds the configuration mutex; only while
    // processing does not run.
    void rebuildNow(bool force);
    // Renders one build: mono in, left (and right when stereo) out.
    static void renderPair(BuiltPair* pair, const float* mono, int n, float* left, float* right, bool stereo);

    // The build members; callers hold the configuration mutex.
    CabConfig configSnapshot() const;
    // Never null. Any error inside ends the build without a source, gain +1.
    std::unique_ptr<BuiltPair> buildIrPair(const CabConfig& config);
    std::unique_ptr<vesh::dsp::CabIR> makeMicSource(const CabMicSel& sel, int micIndex, bool preferFast);
    std::unique_ptr<vesh::dsp::UserWavCabIR> makeUserWavSource(int slot, bool preferFast);
    IrPairPtr buildRoomIr(const CabConfig& config, const IrPairPtr& basePair);
    IrPairPtr sourceIr(const CabMicSel& sel, int micIndex);
    IrPairPtr roomIr(const CabConfig& config, const CabMicSel& baseSel, const IrPairPtr& basePair);
    // A miss calls the builder and appends; the oldest of nine entries goes.
    // A builder that throws leaves the cache as it was.
    IrPairPtr cachedIr(const IrCacheKey& key, const std::function<IrPairPtr()>& builder);
    size_t cachedIrCount() const { return irCache_.size(); }

    // Relative shares of the present parts; equal shares when all are 0.
    static std::array<double, 3> mixWeights(const std::array<bool, 3>& present, const std::array<double, 3>& levels);
    // Sum of the weighted (and possibly negated) parts, each starting at its
    // offset; empty when no part has an IR and a weight.
    static std::vector<double> mixParts(const std::array<const std::vector<double>*, 3>& irs,
                                        const std::array<double, 3>& weights, const std::array<bool, 3>& invert,
                                        const std::array<long, 3>& offsets);

    double sampleRate() const { return sampleRate_; }

    // For tests and diagnostics.
    uint64_t publishedBuilds() const { return publishedBuilds_.load(std::memory_order_relaxed); }
    uint64_t completedRuns() const { return completedRuns_.load(std::memory_order_acquire); }
    bool pendingFull() const { return handOver_.pendingFull(); }
    bool retiredFull() const { return handOver_.retiredFull(); }
    // Audio-thread state; read only while processing does not run.
    const CabFilters& filters() const { return filters_; }

private:
    static BackgroundWorker* defaultWorker();

    struct SourceSettings {
        std::atomic<int32_t> code{3};
        std::array<std::atomic<float>, 5> selectors{};
        std::atomic<float> level{1.0f};
        std::atomic<bool> invert{false};
    };
    struct CacheEntry {
        IrCacheKey key;
        IrPairPtr pair;
    };

    CabMicSel micSelection(const SourceSettings& source, int userSlot) const;
    int64_t now() const;
    // settle: wait for the settings to stay still before building.
    void runLocked(bool settle);
    void processBlock(const float* in, float* outL, float* outR, int n);
    void retire(BuiltPair* pair) { handOver_.retire(pair); }

    const std::string irFolder_;
    const vesh::dsp::CabCatalogue* catalogue_ = nullptr;  // null when the folder text is refused
    BackgroundWorker* const worker_;
    const Clock clock_;
    double sampleRate_ = 48000.0;
    int32_t maxBlock_ = 1;
    bool prepared_ = false;

    SourceSettings mic1_;
    SourceSettings mic2_;
    std::atomic<bool> mic2On_{false};
    std::atomic<bool> roomOn_{false};
    std::atomic<bool> roomInvert_{false};
    std::atomic<int32_t> roomType_{0};
    std::atomic<float> roomSize_{0.35f};
    std::atomic<float> roomLevel_{0.3f};
    std::atomic<float> roomPredelayMs_{8.0f};
    std::atomic<bool> preferFast_{false};

    std::array<std::atomic<uint64_t>, 3> userIrSerials_{};
    std::mutex userIrMutex_;  // after the configuration mutex
    std::array<std::string, 3> userIrPaths_;

    std::mutex configMutex_;  // every build and snapshot; before the user-IR mutex
    CabConfig appliedConfig_;  // default codes -1: differs from any snapshot of a real code
    CabConfig seenConfig_;
    bool changePending_ = false;
    int64_t firstChangeNs_ = 0;
    int64_t lastChangeNs_ = 0;
    std::vector<CacheEntry> irCache_;

    // Builds from the worker to the audio thread and back.
    vesh::dsp::HandOver<BuiltPair> handOver_;
    std::atomic<bool> rebuildAtOnce_{false};

    // Audio thread.
    BuiltPair* current_ = nullptr;
    BuiltPair* incoming_ = nullptr;
    float crossfadePosition_ = 0.0f;
    float crossfadeStep_ = 1.0f;
    std::atomic<bool> enabled_{true};
    bool idle_ = false;
    bool waitingForFresh_ = false;
    bool lastBlockStereo_ = false;
    float enableFadePosition_ = 1.0f;
    float enableFadeStep_ = 1.0f;
    float mixCurrent_ = 1.0f;
    float mixTarget_ = 1.0f;
    float mixStep_ = 1.0f;
    CabFilters filters_;
    std::vector<float> dry_, left_, right_, incomingLeft_, incomingRight_, monoRight_;

    std::atomic<uint64_t> publishedBuilds_{0};
    std::atomic<uint64_t> completedRuns_{0};
};

}  // namespace OlvarenVesh
