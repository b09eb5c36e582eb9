/*
 * Keeps a process-wide map from random keys to shared feeds, behind one mutex. Finding a feed
 * hands out a further shared owner and unregistering drops only the registry's share, so a feed
 * already looked up lives until its last holder lets go. The mutex, generator and map are
 * function-local statics, built on first use.
 */
#include "plugin/chain/tuner/tuner_feed_registry.h"

#include <chrono>
#include <mutex>
#include <random>

namespace OlvarenVesh {
namespace {

std::mutex& registryMutex() {
    static std::mutex mutex;
    return mutex;
}

// Seeded once from the steady clock and the system's random device; drawn
// only under the registry mutex.
std::mt19937_64& keyGenerator() {
    static std::mt19937_64 generator([] {
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        const auto clock = static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
        std::random_device device;
        const std::uint64_t high = static_cast<std::uint32_t>(device());
        const std::uint64_t low = static_cast<std::uint32_t>(device());
        return clock ^ ((high << 32) | low);
    }());
    return generator;
}

}  // namespace

// Takes no lock itself; the functions below hold the registry mutex around their use of the map.
std::map<TunerFeedKey, std::shared_ptr<TunerFeed>>& tunerFeedRegistry() {
    static std::map<TunerFeedKey, std::shared_ptr<TunerFeed>> registry;
    return registry;
}

TunerFeedKey registerTunerFeed(std::shared_ptr<TunerFeed> feed) {
    std::lock_guard<std::mutex> lock(registryMutex());
    auto& registry = tunerFeedRegistry();
    auto& generator = keyGenerator();
    TunerFeedKey key = 0;
    // Zero and keys in use are drawn again, so a new feed cannot collide with a registered one.
    do {
        key = generator() & 0x7fffffffffffffffULL;
    } while (key == 0 || registry.count(key) != 0);
    registry.emplace(key, std::move(feed));
    return key;
}

std::shared_ptr<TunerFeed> findTunerFeed(TunerFeedKey key) {
    std::lock_guard<std::mutex> lock(registryMutex());
    auto& registry = tunerFeedRegistry();
    const auto it = registry.find(key);
    return it == registry.end() ? nullptr : it->second;
}

void unregisterTunerFeed(TunerFeedKey key) {
    std::shared_ptr<TunerFeed> released;  // dropped after the lock is gone
    std::lock_guard<std::mutex> lock(registryMutex());
    auto& registry = tunerFeedRegistry();
    const auto it = registry.find(key);
    if (it == registry.end()) return;
    // Locals are destroyed in reverse order, so if this is the last owner the feed is freed after
    // the mutex is released.
    released = std::move(it->second);
    registry.erase(it);
}

}  // namespace OlvarenVesh
