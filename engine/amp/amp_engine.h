#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/amp/engine_channel.h"

namespace vesh {

// The amp engine: numbered slots, each one channel of an amp (an eco and/or an
// hq model), played at 48000 Hz inside a bridge to the host rate.
//
// Threads: prepare(), loading, marking, enabling and channel export/import
// are setup calls that may allocate and never overlap process(). process(),
// reset() and the requests (selection, quality, knobs, input gain, kernel
// mode, snapToSelection) run on the audio thread and allocate nothing; the
// requests run between process() calls and only store values that
// processing picks up at its next sub-block.
// The order of the virtual operations is part of the interface.
class AmpEngine {
public:
    virtual ~AmpEngine() = default;

    virtual void prepare(double sampleRate, int maxBlock) = 0;
    // An empty path means the model is absent. error may be null.
    virtual bool loadChannel(int slot, const std::filesystem::path& eco, const std::filesystem::path& hq,
                             std::string* error) = 0;
    // An empty JSON text means the model is absent; the names stand in for
    // file paths in messages.
    virtual bool loadChannelFromMemory(int slot, const std::string& ecoJson, const std::string& hqJson,
                                       const std::string& ecoName, const std::string& hqName, std::string* error);
    virtual int slotCount() const = 0;
    // A read-only view; null when slot is out of range, valid until the slot
    // is replaced.
    virtual const EngineChannel* slotAt(int slot) const = 0;
    virtual void selectSlot(int slot) = 0;
    // 1 hq, anything else eco.
    virtual void setQuality(int quality) = 0;
    // Knob position 0..1 for knob index 0..15, shared by every slot.
    virtual void setKnob(int index, float value) = 0;
    virtual void setInputGainDb(float dB) = 0;
    virtual void snapToSelection() {}
    // in and out may be the same buffer.
    virtual void process(const float* in, float* out, int n) = 0;
    virtual int latencySamples() const = 0;
    virtual void reset() = 0;
    // Plays the fused kernels from now on: later loads attach them, and the
    // models already loaded get theirs at once (call it where a load may be
    // made: not while process runs). A loaded model whose file record was not
    // kept (channel export off) cannot get one: false, with the slots in
    // *error, and those models keep playing the generic graph.
    virtual bool enableFusedKernels(std::string* error = nullptr) {
        (void)error;
        return true;
    }
    virtual void enableKernelSwitching() {}
    virtual void setKernelMode(KernelMode mode) { (void)mode; }
    virtual EngineStatus status() const { return {}; }
    virtual void enableChannelExport(bool on) { (void)on; }
    virtual bool exportChannel(int slot, const std::string& key, std::string* blob, std::string* error);
    virtual bool importChannel(int slot, const std::string& blob, const std::string& key, std::string* error);
    virtual std::string engineStamp() const { return {}; }
    // The channel in slot stands in for one that failed to load: selecting
    // it keeps the current amp playing instead of switching to it.
    virtual void markSlotFailed(int slot) { (void)slot; }
};

// A new engine, already prepared for 48000 Hz and blocks of 512.
std::unique_ptr<AmpEngine> createAmpEngine();

// Diagnostics: sub-blocks whose output was not finite over the engine's life
// (-1 for an engine of another kind), and the MXCSR word in force during the
// last process() call (0 for another kind).
std::int64_t engineFaultCount(const AmpEngine& engine);
std::uint32_t engineLastMxcsr(const AmpEngine& engine);

}  // namespace vesh
