#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vesh {

// One knob of an amp model. A knob position p in 0..1 drives the network's
// knob input trainLo + p * (trainHi - trainLo); displayMin/displayMax are the
// values shown at p = 0 and p = 1.
struct KnobInfo {
    std::string name;
    float defaultValue = 0.5f;
    float displayMin = 0.0f;
    float displayMax = 10.0f;
    std::string unit;
    std::string taper = "linear";
    std::string label;
    bool shared = true;
    float trainLo = 0.0f;
    float trainHi = 1.0f;
};

// The metadata heading one engine slot, filled from the eco model when there
// is one, else from the hq model.
struct ChannelInfo {
    std::string channelId;
    std::string displayName;
    std::vector<KnobInfo> knobs;
    std::string ampId;
    std::string ampDisplayName;
    std::string channelDisplayName;
    std::int32_t order = 0;
    bool hasEco = false;
    bool hasHq = false;
};

}  // namespace vesh
