/*
 * Writes blocks of samples into a delay ring and reads them back at various delays, comparing each
 * with a full history kept in a vector. A block is written before it is read, so a delay of 0
 * returns the block itself. Other checks cover clearing and a ring that was never prepared.
 */
#include "dsp/support/dry_ring.h"

#include <vector>

#include <gtest/gtest.h>

namespace {

using vesh::dsp::DryRing;

// Blocks of varying size read back at varying delays against the whole
// history kept in a plain vector (silence before the first sample), across
// several trips around the ring.
TEST(DryRing, ReadsEveryBlockAtItsDelayAgainstTheFullHistory) {
    struct Case {
        int maxBlock, maxDelay;
        std::vector<int> blocks, delays;
        std::size_t size;
    };
    // The expected size is the smallest power of two above maxBlock + maxDelay: 4 + 3 = 7 gives 8,
    // 512 + 1535 = 2047 just fits 2048, and 1 + 0 gives 2.
    const Case cases[] = {
        {4, 3, {4, 1, 3, 4, 2}, {3, 0, 1, 2, 3}, 8},
        {64, 1200, {64, 17, 64, 33}, {1200, 1200, 5, 0}, 2048},
        {512, 1535, {512, 512, 100}, {1535, 7, 1535}, 2048},
        {1, 0, {1, 1, 1}, {0, 0, 0}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maxDelay);
        DryRing ring;
        ring.prepare(c.maxBlock, c.maxDelay);
        EXPECT_EQ(ring.size(), c.size);
        EXPECT_GE(ring.maxDelay(), c.maxDelay);
        std::vector<float> history;
        for (int trip = 0; trip < 40; ++trip) {
            for (std::size_t b = 0; b < c.blocks.size(); ++b) {
                const int n = c.blocks[b];
                // Shifting by the trip number pairs each block size with a different delay on the
                // next trip.
                const int d = c.delays[(b + static_cast<std::size_t>(trip)) % c.delays.size()];
                std::vector<float> x(static_cast<std::size_t>(n));
                // Values count up from 1, so none equals the silence before the start and a sample
                // from the wrong place is recognised.
                for (float& v : x) v = static_cast<float>(history.size() + (&v - x.data()) + 1);
                const long first = static_cast<long>(history.size());
                history.insert(history.end(), x.begin(), x.end());
                ring.write(x.data(), n);
                std::vector<float> out(static_cast<std::size_t>(n));
                ring.read(out.data(), n, d);
                for (int i = 0; i < n; ++i) {
                    const long t = first + i - d;
                    // In the first case the first block 1, 2, 3, 4 read at delay 3 gives 0, 0, 0,
                    // 1.
                    const float want = t < 0 ? 0.0f : history[static_cast<std::size_t>(t)];
                    ASSERT_EQ(out[static_cast<std::size_t>(i)], want) << "trip " << trip << " sample " << first + i;
                    ASSERT_EQ(ring.delayed(n, i, d), want);
                }
            }
        }
        ring.clear();
        const float one = 1.0f;
        ring.write(&one, 1);
        // Starts at a value that is never expected, so a read that writes nothing fails.
        float out = -1.0f;
        ring.read(&out, 1, c.maxDelay);
        EXPECT_EQ(out, c.maxDelay == 0 ? 1.0f : 0.0f) << "silent after clear";
    }
}

TEST(DryRing, UnpreparedIsEmpty) {
    DryRing ring;
    EXPECT_TRUE(ring.empty());
    EXPECT_EQ(ring.maxDelay(), 0);
    ring.clear();
    EXPECT_EQ(ring.size(), 0u);
}

}  // namespace
