/*
 * Builds the table of parameter ids in stream order once, on the first call.
 */
#include "plugin/processor/state_stream_order.h"

#include "plugin/core/param_table_defs.h"

namespace OlvarenVesh {

static_assert(kStateValueCount == kParamCount, "the stream holds every parameter of the table once");

const std::array<std::int32_t, kStateValueCount>& stateStreamOrder() {
    static const std::array<std::int32_t, kStateValueCount> order = [] {
        std::array<std::int32_t, kStateValueCount> ids{};
        // Positions index the array directly, so they must be unique and run from 0 to
        // kStateValueCount - 1.
        for (const ParamDef& def : paramDefs()) ids[static_cast<std::size_t>(def.streamPosition)] = def.id;
        return ids;
    }();
    return order;
}

}  // namespace OlvarenVesh
