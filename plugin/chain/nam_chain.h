#pragma once

#include <memory>
#include <string>

#include "plugin/chain/chain_slot_settings.h"

namespace OlvarenVesh {

// Up to eight NAM captures in series, in an order the user picks. Loading
// happens on the background worker; process() runs on the audio thread and
// neither allocates nor locks.
class INamChain {
public:
    static constexpr int kSlots = 8;

    virtual ~INamChain() = default;
    // Main thread, while process() does not run. Builds every requested model.
    virtual void prepare(double sampleRate, int maxBlock) = 0;
    // Main thread, while process() does not run. Keeps models where it can.
    virtual void reset() = 0;
    // An empty path empties the slot. Slots outside 0..7 are ignored.
    virtual void loadSlot(int slot, const std::string& utf8Path, double modelRate, bool arbitraryRate) = 0;
    virtual std::string slotPath(int slot) const = 0;
    // Entries outside 0..7 and repeats are dropped; at most eight are kept.
    virtual void setOrder(const int* slots, int count) = 0;
    virtual void setSlotSettings(int slot, const ChainSlotSettings& settings) = 0;
    virtual void setHighQuality(bool highQuality) = 0;
    virtual void setCalibration(float inputDbu, float outputDbu) = 0;
    // Offline processing, on the audio thread between blocks: loads now what
    // the worker still owes, so that the next block takes it up as it would
    // take the worker's. May wait and allocate.
    virtual void completePendingWork() {}
    // Mono, in place; count at most the prepared maximum block.
    virtual void process(float* samples, int count) = 0;
    virtual int totalLatency() const = 0;
    virtual ChainSlotStatus slotStatus(int slot) const = 0;
    virtual float cpuLoad() const = 0;
    virtual bool isReady() const = 0;
};

std::unique_ptr<INamChain> makeNamChain();

}  // namespace OlvarenVesh
