#include "engine/bridge/bridge_delay_cache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "engine/bridge/bridge_delay.h"

namespace vesh {
namespace {

TEST(BridgeDelayCacheTest, KeyIsTheOrderedRatePair) {
    BridgeDelayCache cache;
    cache.store(48000.0, 44100.0, 29);
    cache.store(44100.0, 48000.0, 31);
    EXPECT_EQ(cache.find(48000.0, 44100.0), 29);
    EXPECT_EQ(cache.find(44100.0, 48000.0), 31);
    EXPECT_EQ(cache.find(48000.0, 44100.5), std::nullopt);
    cache.store(48000.0, 44100.0, 30);  // a later measurement overwrites
    EXPECT_EQ(cache.find(48000.0, 44100.0), 30);
}

TEST(BridgeDelayCacheTest, MeasuresOncePerPairAndCachesNoFailure) {
    BridgeDelayCache cache;
    int measurements = 0;
    const auto measure = [&] { return ++measurements, 17; };
    EXPECT_EQ(cache.lookupOrMeasure(48000.0, 44100.0, measure), 17);
    EXPECT_EQ(cache.lookupOrMeasure(48000.0, 44100.0, measure), 17);
    EXPECT_EQ(measurements, 1);

    EXPECT_THROW(cache.lookupOrMeasure(48000.0, 96000.0, []() -> int { throw std::runtime_error("no"); }),
                 std::runtime_error);
    EXPECT_EQ(cache.find(48000.0, 96000.0), std::nullopt);
    EXPECT_EQ(cache.lookupOrMeasure(48000.0, 96000.0, measure), 17);
    EXPECT_EQ(measurements, 2);
}

TEST(BridgeDelayCacheTest, MeasurementRunsOutsideTheLock) {
    // While one pair is being measured, another thread must be able to look
    // up and store a different pair. Were the lock held, the helper would
    // block until the measurement ended and the wait below would time out.
    // The helper owns what it touches, so even then nothing hangs.
    auto cache = std::make_shared<BridgeDelayCache>();
    auto answer = std::make_shared<std::promise<int>>();
    std::future<int> other = answer->get_future();
    cache->store(48000.0, 8000.0, 18);
    bool otherFinished = false;
    const int delay = cache->lookupOrMeasure(48000.0, 44100.0, [&] {
        std::thread([cache, answer] {
            const auto hit = cache->find(48000.0, 8000.0);
            cache->store(48000.0, 96000.0, 45);
            answer->set_value(hit.value_or(-1));
        }).detach();
        otherFinished = other.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
        return 29;
    });
    EXPECT_TRUE(otherFinished);
    EXPECT_EQ(other.get(), 18);
    EXPECT_EQ(delay, 29);
    EXPECT_EQ(cache->find(48000.0, 96000.0), 45);
}

TEST(BridgeDelayCacheTest, ProcessWideCacheAnswersWithoutMeasuring) {
    // A pair planted in the process-wide cache is answered from it for any
    // block size: a measurement could never produce this value.
    bridgeDelayCache().store(48000.0, 12345.0, -7);
    for (const int block : {1, 512, 4096}) EXPECT_EQ(measuredResamplerDelay(48000.0, 12345.0, block), -7);

    const int measured = measuredResamplerDelay(48000.0, 44100.0, 512);
    EXPECT_EQ(bridgeDelayCache().find(48000.0, 44100.0), measured);
    EXPECT_EQ(measured, measureBridgeDelay(48000.0, 44100.0, 512));
    EXPECT_EQ(measuredResamplerDelay(48000.0, 44100.0, 64), measured);
}

TEST(BridgeDelayCacheTest, ManyThreadsAskingAtOnceAgree) {
    // Pairs used by no other test, so every thread may race to measure.
    struct Pair {
        double inner, host;
    };
    const Pair pairs[] = {{48000.0, 22050.0}, {48000.0, 32000.0}, {44100.0, 88200.0}, {96000.0, 16000.0}};
    std::vector<int> expected;
    for (const auto& p : pairs) expected.push_back(measureBridgeDelay(p.inner, p.host, 512));

    constexpr int kThreads = 16;
    std::atomic<int> mismatches{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            while (!go.load()) std::this_thread::yield();
            for (size_t k = 0; k < std::size(pairs); ++k) {
                const size_t i = (k + static_cast<size_t>(t)) % std::size(pairs);
                if (measuredResamplerDelay(pairs[i].inner, pairs[i].host, 256 + t) != expected[i]) ++mismatches;
            }
        });
    }
    go = true;
    for (auto& th : threads) th.join();
    EXPECT_EQ(mismatches.load(), 0);
    for (size_t i = 0; i < std::size(pairs); ++i) EXPECT_EQ(bridgeDelayCache().find(pairs[i].inner, pairs[i].host), expected[i]);
}

}  // namespace
}  // namespace vesh
