/*
 * Exercises a ring buffer of audio samples with atomic meter values, and the registry that hands
 * such a feed out by key. Most ring tests push counted-up floats, so the value in a slot tells
 * which sample landed there. writeCount is a running total that goes on growing when the ring
 * wraps, and copyLatest measures its since argument against that total. The registry tests follow
 * shared ownership, from registration through lookup to the last share.
 */
#include "plugin/chain/tuner/tuner_feed.h"
#include "plugin/chain/tuner/tuner_feed_registry.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/alloc_counter.h"

namespace {

using OlvarenVesh::TunerFeed;

// Floats hold whole numbers exactly up to 2^24, far above the largest value used here (131081), so
// the tests can compare with EXPECT_EQ.
std::vector<float> counting(std::size_t n, float from) {
    std::vector<float> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = from + static_cast<float>(i);
    return v;
}

TEST(TunerFeed, StartsEmptyAt48k) {
    auto feed = std::make_shared<TunerFeed>();
    EXPECT_EQ(feed->writeCount.load(), 0u);
    EXPECT_EQ(feed->sampleRate.load(), 48000.0);
    EXPECT_FALSE(feed->meterValid.load());
    // The ring has to start on a 32-byte boundary, whatever the allocation of the feed returns.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(feed->ring()) % 32, 0u);
    for (std::size_t i = 0; i < TunerFeed::kRingSize; i += 4099) EXPECT_EQ(feed->ring()[i], 0.0f);
}

TEST(TunerFeed, PushWrapsTheRingAndAllocatesNothing) {
    auto feed = std::make_shared<TunerFeed>();
    // Both buffers are built before the counted lambda, so that only allocations made by push
    // itself can show up in the count.
    const auto first = counting(TunerFeed::kRingSize, 0.0f);
    const auto more = counting(10, -100.0f);
    const long allocations = vesh::test::countAllocations([&] {
        feed->push(first.data(), static_cast<int>(first.size()));
        feed->push(more.data(), 10);
    });
    EXPECT_EQ(allocations, 0);
    // The total does not wrap: it reads 131082 although the ten newest samples sit in slots 0 to
    // 9.
    EXPECT_EQ(feed->writeCount.load(), TunerFeed::kRingSize + 10);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(feed->ring()[i], -100.0f + i);
    EXPECT_EQ(feed->ring()[10], 10.0f);
}

TEST(TunerFeed, OnePushLongerThanTheRingKeepsTheNewest) {
    auto feed = std::make_shared<TunerFeed>();
    // Samples 131072 to 131081 overwrite slots 0 to 9 and slot 10 keeps sample 10, the same layout
    // as if the samples had come in several pushes.
    const auto samples = counting(TunerFeed::kRingSize + 10, 0.0f);
    feed->push(samples.data(), static_cast<int>(samples.size()));
    EXPECT_EQ(feed->writeCount.load(), 131082u);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(feed->ring()[i], static_cast<float>(TunerFeed::kRingSize + i)) << i;
    EXPECT_EQ(feed->ring()[10], 10.0f);
    // A zero count and a null pointer both leave the total where it was.
    feed->push(samples.data(), 0);
    feed->push(nullptr, 5);
    EXPECT_EQ(feed->writeCount.load(), 131082u);
}

TEST(TunerFeed, PeaksHoldUntilTaken) {
    TunerFeed feed;
    TunerFeed::raisePeak(feed.inputPeak, 0.3f);
    // A lower value must not replace the peak already held.
    TunerFeed::raisePeak(feed.inputPeak, 0.2f);
    EXPECT_EQ(feed.inputPeak.load(), 0.3f);
    // Taking returns the peak and resets it to zero, which is why the 0.2 raised next is kept
    // although 0.3 had been seen before.
    EXPECT_EQ(TunerFeed::takePeak(feed.inputPeak), 0.3f);
    EXPECT_EQ(feed.inputPeak.load(), 0.0f);
    TunerFeed::raisePeak(feed.inputPeak, 0.2f);
    EXPECT_EQ(TunerFeed::takePeak(feed.inputPeak), 0.2f);
    EXPECT_EQ(feed.outputPeak.load(), 0.0f);
}

TEST(TunerFeed, MeterFiguresBecomeValidWithTheTotals) {
    TunerFeed feed;
    struct Case {
        int slot;
        std::int32_t state;
        bool inOrder;
        bool playing;
        std::int32_t flags;
    };
    // Flag bit 0 is inOrder and bit 1 is playing, so true and true give 3, and false and true give
    // 2. Slot 8 is there to be ignored by storeSlotMeter; the checking loop skips slots from
    // kSlots on.
    const Case cases[] = {{0, 2, true, true, 3}, {1, 1, true, false, 1}, {7, 3, false, true, 2}, {8, 2, true, true, 0}};
    for (const auto& c : cases) feed.storeSlotMeter(c.slot, c.state, c.inOrder, c.playing, 1.5f * c.slot);
    // Storing slots alone does not make the figures valid; storeMeterTotals has to come last in a
    // round.
    EXPECT_FALSE(feed.meterValid.load());
    for (const auto& c : cases) {
        if (c.slot >= TunerFeed::kSlots) continue;
        EXPECT_EQ(feed.slotStates[c.slot].load(), c.state) << c.slot;
        EXPECT_EQ(feed.slotFlags[c.slot].load(), c.flags) << c.slot;
        EXPECT_EQ(feed.slotCpu[c.slot].load(), 1.5f * c.slot) << c.slot;
    }
    feed.storeMeterTotals(4.0f, 9.5f);
    EXPECT_TRUE(feed.meterValid.load());
    EXPECT_EQ(feed.chainCpu.load(), 4.0f);
    EXPECT_EQ(feed.pluginCpu.load(), 9.5f);
}

TEST(TunerFeed, CopyLatestLimits) {
    auto feed = std::make_shared<TunerFeed>();
    const auto samples = counting(100000, 0.0f);
    feed->push(samples.data(), static_cast<int>(samples.size()));
    struct Case {
        std::uint32_t maxCount;
        std::uint64_t since;
        std::size_t copied;
        float firstValue;
    };
    // The count copied is the smallest of maxCount, 65536 and writeCount minus since: with since
    // 99800 it is 100000 - 99800 = 200. A since at or past the total gives nothing instead of
    // wrapping below zero.
    const Case cases[] = {
        {70000, 0, 65536, 100000.0f - 65536.0f},  // capped at half the ring
        {500, 0, 500, 99500.0f},
        {500, 99800, 200, 99800.0f},  // only what came after since
        {500, 100000, 0, 0.0f},
        {500, 200000, 0, 0.0f},
    };
    for (const auto& c : cases) {
        // The two old values must be gone afterwards, also when nothing is copied.
        std::vector<float> out{1.0f, 2.0f};
        // Having nothing new still counts as success; false is kept for a copy the writer has
        // overrun.
        EXPECT_TRUE(feed->copyLatest(out, c.maxCount, c.since)) << c.since;
        ASSERT_EQ(out.size(), c.copied) << c.maxCount << " " << c.since;
        if (c.copied > 0) {
            EXPECT_EQ(out.front(), c.firstValue);
            EXPECT_EQ(out.back(), 99999.0f);
        }
    }
}

TEST(TunerFeed, CopyDuringALapIsRejected) {
    auto feed = std::make_shared<TunerFeed>();
    std::atomic<bool> done{false};
    std::thread writer([&] {
        const std::vector<float> block(4096, 0.5f);
        while (!done.load()) feed->push(block.data(), 4096);
    });
    while (feed->writeCount.load() < TunerFeed::kRingSize) std::this_thread::yield();
    // The writer needs only to pass 65536 samples during one copy of 65536;
    // a deadline instead of an attempt count keeps a slow machine honest.
    std::vector<float> out;
    bool sawRejection = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!sawRejection && std::chrono::steady_clock::now() < end) sawRejection = !feed->copyLatest(out, 65536, 0);
    // The flag must be set before join, because the writer loops until it sees it.
    done = true;
    writer.join();
    EXPECT_TRUE(sawRejection);
}

TEST(TunerFeedRegistry, KeysFindAndRelease) {
    auto feed = std::make_shared<TunerFeed>();
    const auto key = OlvarenVesh::registerTunerFeed(feed);
    EXPECT_NE(key, 0u);
    EXPECT_EQ(OlvarenVesh::findTunerFeed(key), feed);
    // Key 0 finds nothing, so it can stand for the absence of a feed.
    EXPECT_EQ(OlvarenVesh::findTunerFeed(0), nullptr);

    // Registering the same feed again gives a second, independent key, and each key has to be
    // unregistered on its own.
    const auto second = OlvarenVesh::registerTunerFeed(feed);
    EXPECT_NE(second, key);
    auto held = OlvarenVesh::findTunerFeed(second);
    OlvarenVesh::unregisterTunerFeed(key);
    OlvarenVesh::unregisterTunerFeed(second);
    OlvarenVesh::unregisterTunerFeed(second);  // unknown now: nothing happens
    EXPECT_EQ(OlvarenVesh::findTunerFeed(key), nullptr);
    feed.reset();
    // A controller's share outlives the registration.
    held->push(std::vector<float>(3, 1.0f).data(), 3);
    EXPECT_EQ(held->writeCount.load(), 3u);
}

TEST(TunerFeedRegistry, ManyKeysAreDistinctNonZeroAnd63Bit) {
    auto feed = std::make_shared<TunerFeed>();
    std::set<OlvarenVesh::TunerFeedKey> keys;
    for (int i = 0; i < 2000; ++i) {
        const auto key = OlvarenVesh::registerTunerFeed(feed);
        EXPECT_NE(key, 0u);
        // Keys below 2^63 also fit a signed 64-bit integer without turning negative.
        EXPECT_LT(key, 1ULL << 63);
        EXPECT_TRUE(keys.insert(key).second);
    }
    for (auto key : keys) OlvarenVesh::unregisterTunerFeed(key);
    // Only the local pointer is left, so no registration has kept a share of the feed.
    EXPECT_EQ(feed.use_count(), 1);
}

}  // namespace
