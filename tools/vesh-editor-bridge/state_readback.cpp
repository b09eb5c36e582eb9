#include "tools/vesh-editor-bridge/state_readback.h"

#include <algorithm>

#include "plugin/controller/processor_state_reader.h"
#include "plugin/processor/state_stream_order.h"
#include "sdk/vst3/helpers/bstreamer.h"
#include "sdk/vst3/host/memory_stream.h"

namespace vesh::bridge {

using namespace Steinberg;

std::optional<float> storedParameter(const std::vector<char>& state, unsigned id) {
    IPtr<Vst::Host::MemoryStream> stream = owned(new Vst::Host::MemoryStream(state));
    OlvarenVesh::ProcessorStateHead head;
    // Older versions leave ids out of the middle of the order; the running
    // processor writes only the current one.
    if (!OlvarenVesh::readProcessorStateHead(stream, head) || head.version != OlvarenVesh::kStateVersion)
        return std::nullopt;
    const auto& order = OlvarenVesh::stateStreamOrder();
    const auto end = order.end();
    const auto at = std::find(order.begin(), end, static_cast<std::int32_t>(id));
    if (at == end) return std::nullopt;
    IBStreamer in(stream, kLittleEndian);
    float value = 0.0f;
    for (auto it = order.begin(); it <= at; ++it)
        if (!in.readFloat(value)) return std::nullopt;
    return value;
}

}  // namespace vesh::bridge
