#pragma once

#include <cstdint>
#include <vector>

#include "plugin/controller/interfaces/parameter_edits.h"

namespace OlvarenVesh {

struct AmpChannel;
struct AmpParamModel;

// What the amp channels ask of the controller: its parameters, the amp
// catalogue, and the steps a test replaces, which come back through here so
// the replacement is seen wherever the step runs.
class AmpHost : public virtual ParameterEdits {
public:
    // The amp catalogue the parameters follow.
    virtual const std::vector<AmpChannel>& catalogueChannels() const = 0;
    virtual const AmpParamModel& catalogueModel() const = 0;
    // The channel parameter 300 selects; -1 without installed channels.
    virtual int currentAmpChannel() = 0;
    // Switches to the channel parameter 300 now holds; the masks of the
    // knobs (bits 0..11) and switches (bits 16..19) that moved.
    virtual std::uint32_t applyAmpChannelChange() = 0;
    virtual void markChannelUsed(int channel) = 0;
    virtual void updateAmpParameterTitles(bool notify) = 0;
    // The channel moved to another one: an amp section the presets keep
    // for a package not installed no longer describes the sound.
    virtual void ampChannelMoved() = 0;

protected:
    ~AmpHost() = default;
};

}  // namespace OlvarenVesh
