/*
 * Checks the binary form of amp memory in three stages: writing it from a model and its memory,
 * parsing it into records, and restoring those records into a memory. A blob is a slot count with
 * slot records, then a group count with group records, and its numbers are little-endian. The
 * small builders below assemble blobs by hand, so the tests can feed in wrong counts, cut records
 * and ids that the model does not know. Restoring has two paths: from version 4 on, values follow
 * the channel's knob order, and before that they follow the knob kind.
 */
#include "plugin/amp/params/amp_memory.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>

#include "tests/plugin/amp/params/amp_memory_test_fixture.h"

namespace {

using namespace OlvarenVesh;
using vesh::test::memoryTestModel;

// Slot indices in the order memoryTestModel lists its channels; reordering the fixture would break
// the expectations that use them.
constexpr int kClean = 0, kLead = 1, kPackaged = 2;

std::string u32(std::uint32_t v) {
    std::string out;
    appendU32(out, v);
    return out;
}

// The value count comes from the vector and is not capped at 12, so a test can write 20, 64 or 65
// values.
std::string slotRecord(const std::string& id, const std::vector<float>& values) {
    std::string out;
    appendSizedText(out, id);
    appendU32(out, static_cast<std::uint32_t>(values.size()));
    for (float v : values) appendF32(out, v);
    return out;
}

std::string groupRecord(const std::string& key, const std::string& last) {
    std::string out;
    appendSizedText(out, key);
    appendSizedText(out, last);
    return out;
}

// The sizes add up as 13 bytes of slot header, 12 floats of 4 bytes and 14 bytes of group section,
// 75 in all. The literals need explicit lengths because they contain zero bytes, and "a" is a
// separate literal because it would otherwise be read as another hex digit of the escape before
// it.
TEST(AmpMemoryBlob, WritesTheOneSlotExampleByteForByte) {
    vesh::ChannelInfo a;
    a.channelId = "a";
    a.displayName = "a";
    const AmpParamModel model = AmpParamModel::build({a});
    AmpMemory memory;
    const float half[12] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
    resetAmpMemory(memory, model, half, 0);
    std::string want("\x01\x00\x00\x00\x01\x00\x00\x00" "a" "\x0C\x00\x00\x00", 13);
    for (int k = 0; k < 12; ++k) want += std::string("\x00\x00\x00\x3F", 4);
    want += std::string("\x01\x00\x00\x00\x01\x00\x00\x00" "a" "\x01\x00\x00\x00" "a", 14);
    ASSERT_EQ(want.size(), 75u);
    // With active slot -1 the values come from memory alone, so no array is needed; passing the
    // same halves for slot 0 must give the same bytes.
    EXPECT_EQ(writeAmpMemory(model, memory, -1, nullptr), want);
    EXPECT_EQ(writeAmpMemory(model, memory, 0, half), want);
}

TEST(AmpMemoryBlob, WritesActiveValuesAndEmptyLastIds) {
    const AmpParamModel model = memoryTestModel();
    AmpMemory memory;
    const float stored[12] = {0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f};
    resetAmpMemory(memory, model, stored, kLead);
    // The reset pointed com.v at its first slot; -1 clears that, and the writer must turn it into
    // an empty id.
    setLastSlotOfGroup(memory, model.groupIndexByKey("com.v"), -1);
    float active[12];
    for (int k = 0; k < 12; ++k) active[k] = 0.01f * k;
    const std::string blob = writeAmpMemory(model, memory, kLead, active);

    AmpMemoryRecords records;
    ASSERT_TRUE(parseAmpMemory(blob, records));
    ASSERT_EQ(records.slots.size(), 3u);
    ASSERT_EQ(records.slots[kLead].values.size(), 12u);
    // Records keep values as 32-bit patterns, hence the cast. The active slot is written from the
    // array (0.07) and not from the stored 0.25, which the other slots still show.
    EXPECT_EQ(std::bit_cast<float>(records.slots[kLead].values[7]), 0.07f);
    EXPECT_EQ(std::bit_cast<float>(records.slots[kClean].values[7]), 0.25f);
    ASSERT_EQ(records.groups.size(), 2u);
    for (const auto& g : records.groups) {
        const std::string want = g.key == "plexi" ? "plexi_lead" : "";
        EXPECT_EQ(g.lastChannelId, want) << g.key;
    }
}

// An id of 256 bytes and 64 values pass, one more of either fails. Records completed before a
// failure stay in the output: cutting the last byte of twoSlots leaves slot "a", so the count is 1
// although the parse returns false.
TEST(AmpMemoryBlob, ParseLimits) {
    const std::string twoSlots = slotRecord("a", {0.5f}) + slotRecord("b", {0.25f, 0.75f});
    struct Case {
        const char* what;
        std::string blob;
        bool ok;
        std::size_t slots, groups;
    };
    const Case cases[] = {
        {"three bytes", std::string("\0\0\0", 3), false, 0, 0},
        {"no records", u32(0) + u32(0), true, 0, 0},
        {"slot count 4097", u32(4097), false, 0, 0},
        {"id length 257", u32(1) + u32(257) + std::string(257, 'x') + u32(0) + u32(0), false, 0, 0},
        {"id length 256", u32(1) + u32(256) + std::string(256, 'x') + u32(0) + u32(0), true, 1, 0},
        {"value count 65", u32(1) + slotRecord("a", std::vector<float>(65, 0.0f)) + u32(0), false, 0, 0},
        {"value count 64", u32(1) + slotRecord("a", std::vector<float>(64, 0.0f)) + u32(0), true, 1, 0},
        {"no group count", u32(2) + twoSlots, false, 2, 0},
        {"group count 4097", u32(2) + twoSlots + u32(4097), false, 2, 0},
        {"truncated value", u32(2) + twoSlots.substr(0, twoSlots.size() - 1), false, 1, 0},
        {"id past the end", u32(1) + u32(5) + "abc", false, 0, 0},
        {"key length 257", u32(0) + u32(1) + u32(257) + std::string(257, 'k') + u32(0), false, 0, 0},
        {"last id length 257", u32(0) + u32(2) + groupRecord("k", "a") + u32(1) + "k" + u32(257), false, 0, 1},
        {"trailing bytes", u32(2) + twoSlots + u32(1) + groupRecord("k", "b") + "junk", true, 2, 1},
    };
    for (const auto& c : cases) {
        AmpMemoryRecords records;
        records.slots.resize(9);   // stale content is cleared
        EXPECT_EQ(parseAmpMemory(c.blob, records), c.ok) << c.what;
        EXPECT_EQ(records.slots.size(), c.slots) << c.what;
        EXPECT_EQ(records.groups.size(), c.groups) << c.what;
    }
}

// Slots start from the active values and matching records overwrite them. The 20 values exceed the
// 12 knobs of a slot, so the rest are dropped; the single value for "vmain_old" leaves knob 1 at
// 0.6; "gone" matches no slot and is skipped.
TEST(AmpMemoryBlob, RestoreVersion4AppliesRecordsByIdOrModelId) {
    const AmpParamModel model = memoryTestModel();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> twenty(20, 0.3f);
    twenty[3] = nan;
    twenty[4] = 1.5f;
    twenty[5] = -2.0f;
    const std::string blob = u32(3) + slotRecord("plexi_clean", twenty) + slotRecord("vmain_old", {0.9f}) +
                             slotRecord("gone", {0.1f}) + u32(2) + groupRecord("plexi", "plexi_lead") +
                             groupRecord("com.v", "plexi_clean");   // not a channel of that amp
    float active[12];
    for (int k = 0; k < 12; ++k) active[k] = 0.6f;
    AmpMemory memory;
    restoreAmpMemory(model, 4, blob, kLead, active, memory);
    EXPECT_EQ(slotKnob(memory, kClean, 0), 0.3f);
    EXPECT_EQ(slotKnob(memory, kClean, 3), 0.6f);   // not a number: the active value stays
    EXPECT_EQ(slotKnob(memory, kClean, 4), 1.0f);
    EXPECT_EQ(slotKnob(memory, kClean, 5), 0.0f);
    EXPECT_EQ(slotKnob(memory, kClean, 11), 0.3f);
    EXPECT_EQ(slotKnob(memory, kPackaged, 0), 0.9f);   // found by its variant's model id
    EXPECT_EQ(slotKnob(memory, kPackaged, 1), 0.6f);
    EXPECT_EQ(slotKnob(memory, kLead, 0), 0.6f);       // the active slot keeps the parameters
    EXPECT_EQ(lastSlotOfGroup(memory, model.groupIndexByKey("plexi")), kLead);
    EXPECT_EQ(lastSlotOfGroup(memory, model.groupIndexByKey("com.v")), kPackaged);

    // A damaged blob restores nothing but the active values.
    AmpMemory damaged;
    // The cut falls inside the last group id, after all the slot records, yet the complete
    // "plexi_clean" record is dropped too: knob 0 is 0.6, not 0.3.
    restoreAmpMemory(model, 5, blob.substr(0, blob.size() - 3), kLead, active, damaged);
    EXPECT_EQ(slotKnob(damaged, kClean, 0), 0.6f);
}

// No group has the key "old_key", so the record goes to the group that holds "plexi_lead". With no
// active slot, only this record names the lead channel.
TEST(AmpMemoryBlob, GroupRecordsFollowTheChannelWhenTheKeyIsGone) {
    const AmpParamModel model = memoryTestModel();
    float active[12] = {};
    AmpMemory memory;
    restoreAmpMemory(model, 4, u32(0) + u32(1) + groupRecord("old_key", "plexi_lead"), -1, active, memory);
    EXPECT_EQ(lastSlotOfGroup(memory, model.groupIndexByKey("plexi")), kLead);
}

TEST(AmpMemoryBlob, RestoreBeforeVersion4ReadsKnobsByKind) {
    const AmpParamModel model = memoryTestModel();
    // Parameters 302 + kind: gain 0.8, bass 0.3, treble 0.1.
    const float legacy[12] = {0.8f, 0.3f, 0.5f, 0.1f, 0.5f, 0.5f, 0.5f, 0.5f, 0.9f, 0.9f, 0.9f, 0.9f};
    // A version 3 blob with a record by kind for the packaged channel, and a
    // damaged tail: the record read before the damage still counts.
    const std::string blob = u32(2) + slotRecord("com.v/main", {0.4f, 0.5f, 0.5f, 0.7f}) + u32(9);
    struct Case {
        int version;
        float packagedTreble;
    };
    // Only version 3 reads the blob. Its second record declares a 9-byte id with nothing behind
    // it, but the first still supplies gain 0.4 and, at kind 3, treble 0.7. Version 2 takes both
    // from the parameters, 0.8 and 0.1.
    for (const Case c : {Case{3, 0.7f}, Case{2, 0.1f}}) {
        // Restoring rewrites this array from kind order to the active channel's knob order, so
        // each version needs a fresh copy.
        float values[12];
        std::copy(legacy, legacy + 12, values);
        AmpMemory memory;
        restoreAmpMemory(model, c.version, blob, kLead, values, memory);
        // Active lead channel: drive = gain, tone has no kind (its default),
        // bass = bass.
        EXPECT_EQ(values[0], 0.8f) << c.version;
        EXPECT_EQ(values[1], 0.35f) << c.version;
        EXPECT_EQ(values[2], 0.3f) << c.version;
        // The lead channel has three knobs; the position after them becomes 0.5 and does not keep
        // the old treble of 0.1.
        EXPECT_EQ(values[3], 0.5f) << c.version;
        EXPECT_EQ(slotKnob(memory, kClean, 0), 0.8f) << c.version;
        EXPECT_EQ(slotKnob(memory, kClean, 1), 0.3f) << c.version;
        EXPECT_EQ(slotKnob(memory, kPackaged, 0), c.version == 3 ? 0.4f : 0.8f) << c.version;
        EXPECT_EQ(slotKnob(memory, kPackaged, 1), c.packagedTreble) << c.version;
        EXPECT_EQ(slotKnob(memory, kLead, 0), 0.8f) << c.version;
    }
}

}  // namespace
