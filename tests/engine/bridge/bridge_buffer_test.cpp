#include "engine/bridge/bridge_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vesh {
namespace {

TEST(BridgeBufferTest, StorageIsKeptAcrossResizesThatFit) {
    // Each step resizes the same buffer; `kept` says whether the storage of
    // the previous step must still be in use.
    struct Case {
        size_t count;
        bool kept;
    };
    const Case cases[] = {
        {100, false},     // first storage: 400 bytes plus one spare page
        {2048, true},     // fills the two pages exactly
        {2049, false},    // grows
        {40, true},       // small, but within four pages of the storage
        {100000, false},  // grows by half again
        {80000, true},    // above half of the storage
        {1000, false},    // far below: handed back
        {1500, true},
    };
    BridgeBuffer buffer;
    const float* previous = nullptr;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        buffer.assignZeros(c.count);
        EXPECT_EQ(buffer.data() == previous, c.kept);
        EXPECT_EQ(buffer.size(), c.count);
        EXPECT_GE(buffer.capacity(), c.count);
        EXPECT_EQ(buffer.capacity() * sizeof(float) % BridgeBuffer::kGranuleBytes, 0u);
        EXPECT_LE((buffer.capacity() - c.count) * sizeof(float), BridgeBuffer::kMaxSpareBytes + BridgeBuffer::kGranuleBytes);
        EXPECT_TRUE(std::all_of(buffer.data(), buffer.data() + c.count, [](float v) { return v == 0.0f; }));
        std::fill(buffer.data(), buffer.data() + c.count, 1.0f);
        previous = buffer.data();
    }
}

}  // namespace
}  // namespace vesh
