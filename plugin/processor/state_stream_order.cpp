#include "plugin/processor/state_stream_order.h"

namespace OlvarenVesh {

const std::array<std::int32_t, kStateValueCount>& stateStreamOrder() {
    static const std::array<std::int32_t, kStateValueCount> order = [] {
        std::array<std::int32_t, kStateValueCount> ids{};
        std::size_t n = 0;
        const auto range = [&](std::int32_t first, std::int32_t last) {
            for (std::int32_t id = first; id <= last; ++id) ids[n++] = id;
        };
        range(200, 203);
        range(300, 309);
        range(400, 402);
        range(900, 900);
        for (std::int32_t k = 0; k < 8; ++k) range(1000 + 16 * k, 1000 + 16 * k + 8);
        range(403, 405);
        range(310, 317);
        range(406, 421);
        range(318, 326);
        range(422, 424);
        range(327, 327);
        for (std::int32_t s = 0; s < 8; ++s) range(500 + 16 * s, 500 + 16 * s + 8);
        range(425, 426);
        return ids;
    }();
    return order;
}

}  // namespace OlvarenVesh
