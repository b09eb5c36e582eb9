/*
 * Keeps a dense list of slots, each holding up to two networks, and one set of playing state that
 * they all share: the bridge, the gain, the crossfade and the kernel mode. Loading checks the slot
 * index and the model pair, builds and prepares the channel apart from the list, and installs it
 * last, so a failed load leaves the old channel in place. The bridge must be planned before
 * channels are loaded, because networks are prepared for coreBlock() samples; each new prepare()
 * sizes them again. Knob positions are stored here and not per slot, so a channel loaded later
 * starts at the positions already set.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/amp/amp_engine.h"
#include "engine/amp/engine_slot.h"
#include "engine/amp/input_gain.h"
#include "engine/amp/kernel_mode_switcher.h"
#include "engine/amp/slot_crossfade.h"
#include "engine/bridge/bridged_runner.h"

namespace vesh {

// The engine behind AmpEngine: it coordinates the bridged runner (host rate
// to the 48000 Hz core), the input-gain ramp, the slot crossfade, the knob
// ramps of each slot and the kernel-mode switcher.
class AmpEngineImpl final : public AmpEngine {
public:
    // The inner rate handed to the bridge plan. Lengths in core samples follow from it: 1440
    // samples last 30 ms and 1200 last 25 ms.
    static constexpr double kCoreRate = 48000.0;

    AmpEngineImpl() = default;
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
    int latencySamples() const override { return runner_.latency(); }
    void reset() override;
    bool enableFusedKernels(std::string* error = nullptr) override;
    void enableKernelSwitching() override;
    void setKernelMode(KernelMode mode) override { modes_.request(mode); }
    EngineStatus status() const override;
    void enableChannelExport(bool on) override;
    bool exportChannel(int slot, const std::string& key, std::string* blob, std::string* error) override;
    bool importChannel(int slot, const std::string& blob, const std::string& key, std::string* error) override;
    std::string engineStamp() const override;
    void markSlotFailed(int slot) override;

    // Export and import against a given engine stamp; an empty stamp stands
    // for a build without a commit id.
    bool exportChannelStamped(int slot, const std::string& key, const std::string& stamp, std::string* blob,
                              std::string* error);
    // Reads the slot's models and their saved state from the blob, then checks them with the same
    // index and pair rules as a file load. A state that a network refuses is replaced by a
    // prewarm, so it costs time but does not fail the import.
    bool importChannelStamped(int slot, const std::string& blob, const std::string& key, const std::string& stamp,
                              std::string* error);

    // Read-only views for diagnostics and tests.
    double hostRate() const { return runner_.plan().hostRate; }
    // In host samples, at least 1. Core buffers and networks are sized by coreBlock() instead,
    // which comes from the bridge plan.
    int maxBlock() const { return maxBlock_; }
    int hostChunk() const { return runner_.plan().chunk; }
    int bridgeBlock() const { return runner_.plan().bridgeBlock; }
    int coreBlock() const { return runner_.plan().innerBlock; }
    bool passThrough() const { return runner_.plan().passThrough; }
    bool hasBridge() const { return runner_.bridged(); }
    bool antiAliasOn() const { return runner_.plan().filterOn; }
    const BiquadSection* antiAlias() const { return runner_.filter(); }
    int knobRampLength() const { return knobRampLength_; }
    int switchLength() const { return crossfade_.length(); }
    int gainRampLength() const { return gain_.length(); }
    float gain() const { return gain_.gain(); }
    float gainTarget() const { return gain_.target(); }
    int gainRampRemaining() const { return gain_.remaining(); }
    ModelRef current() const { return crossfade_.current(); }
    ModelRef incoming() const { return crossfade_.incoming(); }
    bool switching() const { return crossfade_.switching(); }
    std::uint64_t faultCount() const { return faultCount_; }
    std::uint32_t lastMxcsr() const { return lastMxcsr_; }
    const KernelModeSwitcher& modes() const { return modes_; }
    const BridgedRunner& runner() const { return runner_; }

private:
    // Loading.
    bool checkSlotIndex(int slot, const bool present[2], std::string* error) const;
    // Index 0 is eco and 1 is hq in these arrays, as in each slot's networks and records.
    static bool checkModelPair(const ModelInfo infos[2], const bool present[2], std::string* error);
    // Not const for a reason: with export enabled the records are moved into the new channel, so a
    // caller must not read infos afterwards. Null means failure.
    std::unique_ptr<EngineSlot> buildChannel(ModelInfo infos[2], const bool present[2], bool prewarmFused,
                                             std::string* error);
    // Needs a valid bridge plan, since it prepares each network for coreBlock() samples.
    void prepareChannel(EngineSlot& channel);
    // Takes ownership; the index must already have passed checkSlotIndex, as nothing is checked
    // again here.
    void installChannel(int slot, std::unique_ptr<EngineSlot> channel);
    // The common tail of both loaders once the records are read.
    bool finishLoad(int slot, ModelInfo infos[2], const bool present[2], std::string* error);

    // Preparing: the core buffers and the kernel-switching ones.
    void sizeCoreBuffers();
    // Also sizes the switcher's own storage, so it has to run again whenever coreBlock() changes
    // while modes are in use.
    void sizeModeBuffers();

    // Processing at 48000 Hz.
    void processCore(const float* in, float* out, int n);
    void stepCore(const float* in, float* out, int k);
    ModelRef resolveSelection() const;
    // No range check: ref must name an installed slot.
    EngineSlot& slot(const ModelRef& ref) const { return *slots_[static_cast<size_t>(ref.slot)]; }
    // Also requires that the slot holds this model; a channel with only one of the two has a null
    // network at the other index.
    ParametricWaveNet& modelAt(const ModelRef& ref) const { return *slot(ref).model(ref.model); }
    void startPlay(const ModelRef& ref);
    void startSwitch(const ModelRef& incoming, bool slotChanged);
    void startModelFresh(const ModelRef& ref);
    // Restarts the crossfade and the kernel-mode switcher together. Used after prepare and reset,
    // on a snap, and when a slot that is playing or fading in is replaced.
    void restartSelection();

    // Kernel modes.
    bool modesInUse() const { return fusedEnabled_ || modes_.enabled(); }
    void renderKernelMode(const ModelRef& ref, const float* in, float* scaled, float* out, int k);
    void startKernelSwitch();
    void replayHistory(int k);
    void crossfadeKernelModes(const float* in, float* out, int k);

    int maxBlock_ = 512;
    int knobRampLength_ = 1440;
    BridgedRunner runner_;
    InputGain gain_;
    SlotCrossfade crossfade_;
    KernelModeSwitcher modes_;
    // Either this flag or an enabled switcher makes later builds attach fused kernels and makes
    // prepare size the mode buffers.
    bool fusedEnabled_ = false;
    bool exportEnabled_ = false;

    // Entries are never null: a channel is installed only after it was built. Holding them by
    // pointer keeps a slot's address stable when an append makes the vector grow, so views from
    // slotAt() survive it.
    std::vector<std::unique_ptr<EngineSlot>> slots_;
    // The requests: slot, quality and the knob positions shared by all slots.
    int requestedSlot_ = 0;
    ModelQuality requestedQuality_ = ModelQuality::Eco;
    // Positions, not training units; each channel maps them through its own knob ranges when it is
    // built.
    float knobValue_[kEngineMaxKnobs] = {};
    // False means the knob has no stored position, and a new channel then starts that knob at its
    // model's default.
    bool knobSet_[kEngineMaxKnobs] = {};

    std::uint64_t faultCount_ = 0;
    std::uint32_t lastMxcsr_ = 0;
    // Core buffers of coreBlock() samples: scaled input and output of the
    // current and incoming model, and the two paths' outputs of a mode switch.
    std::vector<float> currentIn_;
    std::vector<float> incomingIn_;
    std::vector<float> currentOut_;
    std::vector<float> incomingOut_;
    // Sized along with fusedOut_ only while modes are in use; otherwise prepare leaves both alone.
    std::vector<float> genericOut_;
    std::vector<float> fusedOut_;
};

}  // namespace vesh
