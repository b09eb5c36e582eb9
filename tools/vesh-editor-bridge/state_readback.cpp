#include "tools/vesh-editor-bridge/state_readback.h"

#include <algorithm>

#include "plugin/state/processor_state_codec.h"
#include "sdk/vst3/host/memory_stream.h"

namespace vesh::bridge {

using namespace Steinberg;

std::optional<float> storedParameter(const std::vector<char>& state, unsigned id) {
    IPtr<Vst::Host::MemoryStream> stream = owned(new Vst::Host::MemoryStream(state));
    OlvarenVesh::ProcessorState stored;
    // Older versions leave ids out of the middle of the order; the running
    // processor writes only the current one.
    if (!OlvarenVesh::readProcessorState(stream, stored) || stored.storedVersion != OlvarenVesh::kStateVersion)
        return std::nullopt;
    const auto& order = OlvarenVesh::stateStreamOrder();
    const auto at = std::find(order.begin(), order.end(), static_cast<std::int32_t>(id));
    if (at == order.end()) return std::nullopt;
    const auto i = static_cast<std::size_t>(at - order.begin());
    if (!stored.valueRead.test(i)) return std::nullopt;
    return stored.values[i];
}

}  // namespace vesh::bridge
