#pragma once

#include <string>

namespace OlvarenVesh {

struct AmpMemory;

// The amp channel choice as the page and MIDI make it.
class AmpSelection {
public:
    // Selects a channel, telling the host of 300 and of every knob and
    // switch that moved; false for a bad index.
    virtual bool selectAmpChannel(int index) = 0;
    // Knob values per channel and the channel each amp last played.
    virtual const AmpMemory& ampChannelMemory() const = 0;
    // Package of the preset's or the restored state's amp that is not
    // installed; empty when nothing is missing.
    virtual std::string missingAmpPackage() const = 0;

protected:
    ~AmpSelection() = default;
};

}  // namespace OlvarenVesh
