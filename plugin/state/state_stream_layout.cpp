/*
 * Derives the stream's id order, layout version and value count from the parameter table and the
 * version constants.
 */
#include "plugin/state/state_stream_layout.h"

#include <algorithm>

#include "plugin/core/param_table_defs.h"

namespace OlvarenVesh {

static_assert(kStateValueCount == kParamCount, "the stream holds every parameter of the table once");

const std::array<std::int32_t, kStateValueCount>& stateStreamOrder() {
    // Built once, on the first call; needs each streamPosition to be distinct and within 0 to 203.
    static const std::array<std::int32_t, kStateValueCount> order = [] {
        std::array<std::int32_t, kStateValueCount> ids{};
        for (const ParamDef& def : paramDefs()) ids[static_cast<std::size_t>(def.streamPosition)] = def.id;
        return ids;
    }();
    return order;
}

std::int32_t stateLayoutVersion(std::int32_t storedVersion) {
    return std::clamp<std::int32_t>(storedVersion, 1, kStateVersion);
}

int processorStateValueCount(std::int32_t version) {
    int count = kStateValueCount;
    // Both cuts apply below 8: version 8 gives 202, version 7 gives 204 - 73 - 2 = 129.
    if (version < 8) count -= 73;  // the capture chain's ids came with version 8
    if (version < 9) count -= 2;   // the microphone selectors with version 9
    return count;
}

}  // namespace OlvarenVesh
