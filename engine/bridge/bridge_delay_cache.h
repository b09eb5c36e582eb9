#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <utility>

namespace vesh {

// Measured bridge delays keyed by (inner rate, host rate). The lock covers
// only the lookup and the insertion, never a measurement: a slow measurement
// must not hold up callers asking for other rate pairs. Two threads that
// measure the same pair at once both store the same value.
class BridgeDelayCache {
public:
    std::optional<int> find(double innerRate, double hostRate) const;
    void store(double innerRate, double hostRate, int delay);

    // The cached delay, or measure() run without the lock and its result
    // stored. An exception of measure() propagates and stores nothing.
    template <class Measure>
    int lookupOrMeasure(double innerRate, double hostRate, Measure&& measure) {
        if (const auto hit = find(innerRate, hostRate)) return *hit;
        const int delay = measure();
        store(innerRate, hostRate, delay);
        return delay;
    }

private:
    mutable std::mutex mutex_;
    std::map<std::pair<double, double>, int> delays_;
};

// The process-wide cache behind measuredResamplerDelay; never emptied.
BridgeDelayCache& bridgeDelayCache();

}  // namespace vesh
