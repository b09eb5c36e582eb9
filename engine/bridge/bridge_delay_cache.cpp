/*
 * Delays sit in a map ordered by the exact pair of rates, each access under one mutex, and a miss
 * is an empty optional, so a stored 0 still counts as a hit.
 */
#include "engine/bridge/bridge_delay_cache.h"

namespace vesh {

std::optional<int> BridgeDelayCache::find(double innerRate, double hostRate) const {
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto it = delays_.find({innerRate, hostRate});
    if (it == delays_.end()) return std::nullopt;
    return it->second;
}

void BridgeDelayCache::store(double innerRate, double hostRate, int delay) {
    const std::lock_guard<std::mutex> lock(mutex_);
    delays_[{innerRate, hostRate}] = delay;
}

BridgeDelayCache& bridgeDelayCache() {
    static BridgeDelayCache cache;
    return cache;
}

}  // namespace vesh
