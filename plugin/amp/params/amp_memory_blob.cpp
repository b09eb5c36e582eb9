/*
 * Turns amp memory into a byte string and back into records keyed by channel id and group key
 * rather than by index, so a blob can outlive a change in slot order. The layout is a slot count,
 * then per slot a sized id, a value count and the values, followed by a group count and two sized
 * texts per group. parseAmpMemory reads in the order writeAmpMemory writes, so the two must change
 * together. The parser only yields records; matching them to a model is left to its callers.
 */
#include "plugin/amp/params/amp_memory.h"

#include <algorithm>
#include <bit>

namespace OlvarenVesh {

namespace {

// Reader limits: far above what a writer produces, low enough that a damaged
// count cannot make the reader reserve much.
constexpr std::uint32_t kMaxRecords = 4096;
constexpr std::uint32_t kMaxTextBytes = 256;
constexpr std::uint32_t kMaxValues = 64;

// A cursor over the blob that keeps at_ <= blob_.size(), so the unsigned subtractions in the
// bounds checks cannot wrap. It holds a view, so the blob must outlive it.
class BlobReader {
public:
    explicit BlobReader(std::string_view blob) : blob_(blob) {}

    bool u32(std::uint32_t& out) {
        if (blob_.size() - at_ < 4) return false;
        out = 0;
        for (int i = 0; i < 4; ++i)
            out |= static_cast<std::uint32_t>(static_cast<unsigned char>(blob_[at_ + i])) << (8 * i);
        at_ += 4;
        return true;
    }

    // A refused length leaves the cursor past its four bytes, so a caller must stop at the first
    // failure rather than retry.
    bool text(std::uint32_t limit, std::string& out) {
        std::uint32_t length = 0;
        if (!u32(length) || length > limit || blob_.size() - at_ < length) return false;
        out.assign(blob_.substr(at_, length));
        at_ += length;
        return true;
    }

private:
    std::string_view blob_;
    std::size_t at_ = 0;
};

}  // namespace

// Shifting makes the byte order independent of the host: 12 is written as 0C 00 00 00.
void appendU32(std::string& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

void appendF32(std::string& out, float value) { appendU32(out, std::bit_cast<std::uint32_t>(value)); }

void appendSizedText(std::string& out, std::string_view text) {
    appendU32(out, static_cast<std::uint32_t>(text.size()));
    out.append(text);
}

std::string writeAmpMemory(const AmpParamModel& model, const AmpMemory& memory, int activeSlot,
                           const float* activeValues) {
    std::string out;
    const int n = std::min(static_cast<int>(model.slots.size()), kAmpMemorySlots);
    appendU32(out, static_cast<std::uint32_t>(n));
    for (int i = 0; i < n; ++i) {
        appendSizedText(out, model.slots[static_cast<std::size_t>(i)].channelId);
        appendU32(out, kAmpSlotKnobs);
        // The active slot's cells may be stale, since its live values reach memory only when the
        // channel is left; they are taken from activeValues instead.
        for (int k = 0; k < kAmpSlotKnobs; ++k)
            appendF32(out, i == activeSlot ? activeValues[k] : slotKnob(memory, i, k));
    }
    const int m = std::min(static_cast<int>(model.groups.size()), kAmpMemoryGroups);
    appendU32(out, static_cast<std::uint32_t>(m));
    for (int g = 0; g < m; ++g) {
        appendSizedText(out, model.groups[static_cast<std::size_t>(g)].key);
        const std::int32_t s = lastSlotOfGroup(memory, g);
        // A last slot of -1, or one past the slots written above, is stored as an empty id.
        appendSizedText(out, s >= 0 && s < n ? std::string_view(model.slots[static_cast<std::size_t>(s)].channelId)
                                             : std::string_view());
    }
    return out;
}

bool parseAmpMemory(std::string_view blob, AmpMemoryRecords& records) {
    records.slots.clear();
    records.groups.clear();
    BlobReader in(blob);
    std::uint32_t slotCount = 0;
    if (!in.u32(slotCount) || slotCount > kMaxRecords) return false;
    for (std::uint32_t i = 0; i < slotCount; ++i) {
        AmpMemorySlotRecord record;
        std::uint32_t valueCount = 0;
        if (!in.text(kMaxTextBytes, record.channelId) || !in.u32(valueCount) || valueCount > kMaxValues)
            return false;
        // The count was checked against kMaxValues first, so a damaged one allocates at most 64
        // values.
        record.values.resize(valueCount);
        for (std::uint32_t& value : record.values)
            if (!in.u32(value)) return false;
        records.slots.push_back(std::move(record));
    }
    std::uint32_t groupCount = 0;
    if (!in.u32(groupCount) || groupCount > kMaxRecords) return false;
    for (std::uint32_t g = 0; g < groupCount; ++g) {
        AmpMemoryGroupRecord record;
        if (!in.text(kMaxTextBytes, record.key) || !in.text(kMaxTextBytes, record.lastChannelId)) return false;
        records.groups.push_back(std::move(record));
    }
    return true;
}

}  // namespace OlvarenVesh
