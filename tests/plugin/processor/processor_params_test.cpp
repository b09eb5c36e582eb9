/*
 * Checks the processor's parameter access through its public calls: construction defaults, clamped
 * writes, group resets, the amp channel and variant derived from normalised values, and the
 * counted stream reads. Each test builds a FakeWorld, hands it to a ProcessorHandle and then reads
 * back what the processor holds. The variant test also changes the world after initialize, because
 * the fake services answer from its current fields. Only that test calls initialize; the others
 * show what already works on a processor that was merely constructed.
 */
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "sdk/vst3/host/memory_stream.h"
#include "tests/plugin/processor/processor_test_support.h"

namespace {

using namespace Steinberg;
using vesh::test::FakeWorld;
using vesh::test::ProcessorHandle;

TEST(ProcessorParams, ConstructedWithTheDefaults) {
    FakeWorld world;
    ProcessorHandle p(world);
    EXPECT_TRUE(p->dirty());
    struct Case {
        int id;
        float value;
    };
    const Case cases[] = {
        {202, 0.375f}, {401, 0.2f}, {410, 1.0f}, {411, 0.0f}, {412, 0.0f}, {413, 0.0f},
        {426, 0.0f},   {418, 0.35f}, {419, 0.3f}, {420, 0.08f}, {2000, 0.0f},
    };
    for (const auto& c : cases) EXPECT_EQ(p->paramValue(c.id), c.value) << c.id;
    // The eight chain slots lie 16 ids apart, so this visits 505, 521 and so on up to 617.
    for (int s = 0; s < 8; ++s) EXPECT_EQ(p->paramValue(505 + 16 * s), 1.0f) << s;
}

TEST(ProcessorParams, SetStoresClampedValuesAndGroupDefaultsStayInTheirGroup) {
    FakeWorld world;
    ProcessorHandle p(world);
    // The clamping rules are the table's; these show the forwarding.
    EXPECT_TRUE(p->setParamValue(300, 1.7));
    EXPECT_EQ(p->paramValue(300), 1.0f);
    // An id the processor does not hold is refused on write and reads as 0, not as an error.
    EXPECT_FALSE(p->setParamValue(2050, 0.3));
    EXPECT_EQ(p->paramValue(2050), 0.0f);

    // The group setters restore only their own group.
    ASSERT_TRUE(p->setParamValue(410, 0.0));
    // One value from each group is moved off its default first. Each reset below must then bring
    // back its own value and leave the others at 0.
    ASSERT_TRUE(p->setParamValue(319, 0.0));
    ASSERT_TRUE(p->setParamValue(505, 0.0));
    p->setCabMicDefaults();
    EXPECT_EQ(p->paramValue(410), 1.0f);
    EXPECT_EQ(p->paramValue(319), 0.0f);
    p->setCaptureDefaults();
    EXPECT_EQ(p->paramValue(319), 0.5f);
    EXPECT_EQ(p->paramValue(505), 0.0f);
    p->setChainDefaults();
    EXPECT_EQ(p->paramValue(505), 1.0f);
    EXPECT_EQ(p->paramValue(300), 1.0f);
}

TEST(ProcessorParams, CurrentAmpChannel) {
    struct Case {
        int channels;
        double value;
        int channel;
    };
    // The value spans 32 positions whatever the number of channels: 3/31 is index 3, and 1.0 is
    // index 31, held at 4 when five channels exist. Without channels the answer is -1.
    const Case cases[] = {
        {5, 1.0, 4}, {5, 3.0 / 31.0, 3}, {5, 0.0, 0}, {0, 1.0, -1}, {0, 0.0, -1}, {32, 1.0, 31}, {32, 30.0 / 31.0, 30},
    };
    for (const auto& c : cases) {
        FakeWorld world;
        world.installChannels(c.channels);
        ProcessorHandle p(world);
        ASSERT_TRUE(p->setParamValue(300, c.value));
        EXPECT_EQ(p->currentAmpChannel(), c.channel) << c.channels << " " << c.value;
    }
}

TEST(ProcessorParams, CurrentAmpVariantAsksForTheSwitchOptions) {
    FakeWorld world;
    world.installChannels(3);
    world.engineSlots = 6;
    ProcessorHandle p(world);
    ASSERT_TRUE(p->setParamValue(300, 2.0 / 31.0));
    // Each switch has four options, taken as four times the value, rounded down and held at 3:
    // 0.999 gives 3, 0.25 gives 1, 0.2499 gives 0 and 1.0 gives 3.
    const double switches[] = {0.999, 0.25, 0.2499, 1.0};
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(p->setParamValue(314 + i, switches[i]));
    EXPECT_EQ(p->currentAmpVariant(), -1);  // no engine before initialize
    ASSERT_EQ(p.initialize(), kResultOk);
    // initialize put the switches at the amp's defaults.
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(p->setParamValue(314 + i, switches[i]));

    struct Case {
        int answer;
        int variant;
    };
    // The engine has 6 slots, so 5 is the last answer accepted and 6 turns into -1.
    const Case cases[] = {{5, 5}, {0, 0}, {6, -1}, {-1, -1}};
    for (const auto& c : cases) {
        world.variantSlot = c.answer;
        EXPECT_EQ(p->currentAmpVariant(), c.variant) << c.answer;
        EXPECT_EQ(world.askedChannel, 2);
        EXPECT_EQ(world.askedOptions, (std::array<int, 4>{3, 1, 0, 3}));
    }

    // A channel beyond the records built at initialize has no variant.
    world.installChannels(5);
    ASSERT_TRUE(p->setParamValue(300, 4.0 / 31.0));
    // A slot the engine does have, so the -1 below can only come from the channel.
    world.variantSlot = 1;
    EXPECT_EQ(p->currentAmpVariant(), -1);
    // Nor has an engine without slots.
    ASSERT_TRUE(p->setParamValue(300, 0.0));
    // Channel 0 still has its record, which shows that the next -1 is due to the slot count alone.
    EXPECT_EQ(p->currentAmpVariant(), 1);
    world.engine->slots = 0;
    EXPECT_EQ(p->currentAmpVariant(), -1);
}

TEST(ProcessorParams, StreamAccessors) {
    FakeWorld world;
    ProcessorHandle source(world);
    ASSERT_TRUE(source->setParamValue(300, 0.25));
    auto stream = owned(new Vst::Host::MemoryStream());
    {
        IBStreamer out(stream.get(), kLittleEndian);
        EXPECT_TRUE(source->writeParamValue(out, 300));
        EXPECT_TRUE(source->writeParamValue(out, 2050));  // no value: written as 0
        EXPECT_TRUE(out.writeFloat(1.5f));
    }
    // Three floats of four bytes each, with no ids or counts between them.
    ASSERT_EQ(stream->bytes().size(), 12u);

    ProcessorHandle target(world);
    stream->rewind();
    IBStreamer in(stream.get(), kLittleEndian);
    int32 readSoFar = 0;
    // The counter is passed by reference and goes up with each call; 3 is the number of values the
    // stream is said to hold.
    EXPECT_TRUE(target->readParamValueCounted(in, 300, readSoFar, 3));
    EXPECT_EQ(target->paramValue(300), 0.25f);
    EXPECT_TRUE(target->readParamValueCounted(in, 201, readSoFar, 3));
    EXPECT_EQ(target->paramValue(201), 0.0f);
    EXPECT_TRUE(target->readParamValueCounted(in, 203, readSoFar, 3));
    EXPECT_EQ(target->paramValue(203), 1.0f);  // clamped like any value
    // Past the announced count nothing is read, but the attempt counts.
    EXPECT_FALSE(target->readParamValueCounted(in, 900, readSoFar, 3));
    EXPECT_EQ(readSoFar, 4);
    EXPECT_EQ(target->paramValue(900), 0.5f);

    // A truncated value stores nothing.
    auto shortStream = owned(new Vst::Host::MemoryStream(std::vector<char>{1, 2}));
    // Two bytes are too few for a four-byte float, so 900 must keep its default.
    IBStreamer shortIn(shortStream.get(), kLittleEndian);
    EXPECT_FALSE(target->readParamValue(shortIn, 900));
    EXPECT_EQ(target->paramValue(900), 0.5f);
}

}  // namespace
