#pragma once

#include <array>
#include <string>

#include <nlohmann/json.hpp>

#include "sdk/vst3/base/bstream.h"

namespace OlvarenVesh {

// The processor's state stream as the controller reads it: the head texts
// and the JSON tail (the values go straight into the parameter objects).
struct ProcessorStateHead {
    int version = 0;  // as stored; readers treat <1 as 1 and >9 as 9
    std::string ampChannelId;
    std::array<std::string, 3> userIrPaths;
    std::string ampMemory;
    std::string ampStateJson;
};

// Magic "OVR1" and every head text within its limit; false with nothing
// consumed that matters when any of them fails.
bool readProcessorStateHead(Steinberg::IBStream* stream, ProcessorStateHead& head);
// The number of values a stream of this version holds: 204, 202 or 129.
int processorStateValueCount(int version);
// The "OVRL" tail of versions 7 and later; null when absent or not an object.
nlohmann::json readProcessorStateTail(Steinberg::IBStream* stream, int version);

}  // namespace OlvarenVesh
