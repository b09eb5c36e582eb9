#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "plugin/library/file_ref.h"
#include "plugin/state/state_stream_layout.h"
#include "sdk/vst3/base/bstream.h"

namespace OlvarenVesh {

// The "OVRL" JSON tail, decoded. Versions 8 and later hold the chain,
// 7 and older at most one capture.
struct ProcessorStateTail {
    std::array<FileRef, kStateUserIrs> userIrs;  // "irs"; empty where absent
    std::array<FileRef, kStateChainSlots> chainSlots;
    std::vector<std::int32_t> chainOrder;  // the integers of "order" that fit 32 bits, unfiltered
    std::optional<FileRef> singleCapture;  // "capture", only when it names a file
};

// One processor state stream. The reader fills every field it finds; the
// writer always writes the current version.
struct ProcessorState {
    std::int32_t storedVersion = kStateVersion;
    std::int32_t version = kStateVersion;  // the layout it was read with
    std::string ampChannelId;
    std::array<std::string, kStateUserIrs> userIrPaths;
    std::string ampMemory;     // the amp memory blob
    std::string ampStateJson;  // the amp groups' switches and carried packages
    // Stream order; valueRead tells which the stream held.
    std::array<float, kStateValueCount> values{};
    std::bitset<kStateValueCount> valueRead;
    ProcessorStateTail tail;
};

// False, with `state` untouched, when the magic or a head text fails; the
// values and the tail after a good head are read as far as they go.
bool readProcessorState(Steinberg::IBStream* stream, ProcessorState& state);

// The current layout. A text beyond its limit is written empty and a tail
// beyond it left out, so the reader takes back whatever is written.
bool writeProcessorState(Steinberg::IBStream* stream, const ProcessorState& state);

// The tail document of a stream of this layout version; anything but an
// object decodes as an empty tail.
ProcessorStateTail decodeStateTail(std::int32_t version, const nlohmann::json& tail);

}  // namespace OlvarenVesh
