#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "plugin/amp/params/amp_memory.h"
#include "plugin/amp/params/amp_state.h"
#include "plugin/amp/params/param_conversions.h"
#include "plugin/cab/packs/cab_legacy_migration.h"
#include "plugin/core/json_limits.h"
#include "plugin/core/vst_boundary.h"
#include "plugin/processor/olvaren_vesh_processor.h"
#include "plugin/processor/state_stream_order.h"

namespace OlvarenVesh {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

void writeText(IBStreamer& s, const std::string& text) {
    s.writeInt32(static_cast<int32>(text.size()));
    if (!text.empty()) s.writeRaw(text.data(), static_cast<TSize>(text.size()));
}

// False for an unreadable count, a count above the limit (negative counts
// taken unsigned fail too) or a short text.
bool readText(IBStreamer& s, std::uint32_t limit, std::string& text) {
    int32 count = 0;
    if (!s.readInt32(count)) return false;
    const auto n = static_cast<std::uint32_t>(count);
    if (n > limit) return false;
    text.assign(n, '\0');
    return n == 0 || s.readRaw(text.data(), static_cast<TSize>(n)) == static_cast<TSize>(n);
}

// A text the reader would refuse is written empty, so the state stays
// loadable.
std::string withinLimit(std::string text, std::uint32_t limit) {
    if (text.size() > limit) text.clear();
    return text;
}

bool refIsEmpty(const FileRef& ref) { return ref.path.empty() && ref.rel.empty() && ref.hash.empty(); }

}  // namespace

const AmpParamModel* OlvarenVeshProcessor::stateParamModel() const {
    if (paramModel) return paramModel;
    return services.ampParamModel ? &services.ampParamModel() : nullptr;
}

int OlvarenVeshProcessor::countParamValues() const { return static_cast<int>(stateStreamOrder().size()); }

void OlvarenVeshProcessor::writeParamValues(IBStreamer& stream) const {
    for (int32 id : stateStreamOrder()) writeParamValue(stream, id);
}

void OlvarenVeshProcessor::readParamValues(IBStreamer& stream, int count) {
    int done = 0;
    for (int32 id : stateStreamOrder()) {
        if (done++ >= count) break;
        readParamValue(stream, id);
    }
}

void OlvarenVeshProcessor::migrateCabSelection() {
    struct Row {
        int32 code, position, microphone, offset, distance, preamp;
    };
    constexpr Row rows[] = {{401, 402, 425, 403, 404, 405}, {409, 410, 426, 411, 412, 413}};
    for (const Row& r : rows) {
        const float v = paramValue(r.code);
        const float c = std::clamp(v == v ? v : 0.0f, 0.0f, 1.0f);
        const auto code = std::min(static_cast<int32>(16.0f * c), 15);
        // Older streams held position, distance, sideways and preamp here.
        const vesh::dsp::LegacyCabValues legacy{paramValue(r.position), paramValue(r.offset), paramValue(r.distance),
                                                paramValue(r.preamp)};
        vesh::dsp::CabSelectorValues values{};
        if (vesh::dsp::migrateCabSelection(code, legacy, values)) {
            const int32 ids[5] = {r.position, r.microphone, r.offset, r.distance, r.preamp};
            for (int i = 0; i < 5; ++i) setParamValue(ids[i], values[static_cast<std::size_t>(i)]);
        } else {
            setParamValue(r.microphone, 0.0);
        }
    }
}

std::string OlvarenVeshProcessor::channelIdForState() const {
    const int32 channel = currentAmpChannel();
    const auto& channels = services.ampChannels ? services.ampChannels() : std::vector<AmpChannel>{};
    // A restored channel that is not installed here is written again until
    // the user picks another, so a save does not lose it for good.
    if (!restoredChannelId.empty()) {
        const float now = paramValue(300);
        if (std::memcmp(&now, &restoredChannelValue, sizeof(float)) == 0) return restoredChannelId;
    }
    if (channel < 0 || static_cast<std::size_t>(channel) >= channels.size()) return {};
    return channels[static_cast<std::size_t>(channel)].channelId;
}

tresult PLUGIN_API OlvarenVeshProcessor::getState(IBStream* state) {
    return guardedCall([&]() -> tresult {
        if (!state) return kResultFalse;
        IBStreamer s(state, kLittleEndian);
        s.writeInt32(kStateMagic);
        s.writeInt32(kStateVersion);
        writeText(s, withinLimit(channelIdForState(), kStateChannelIdLimit));
        writeText(s, withinLimit(userIrPath(0), kStatePathLimit));

        const AmpParamModel* model = stateParamModel();
        const int32 memoryChannel = memoryChannelIndex.load(std::memory_order_acquire);
        const int32 channel = memoryChannel >= 0 ? memoryChannel : currentAmpChannel();
        float knobs[kAmpKnobs];
        for (int32 i = 0; i < kAmpKnobs; ++i) knobs[i] = paramValue(302 + i);
        float switches[kAmpGroupSwitches];
        for (int32 j = 0; j < kAmpGroupSwitches; ++j) switches[j] = paramValue(314 + j);
        std::string carried;
        {
            std::lock_guard<std::mutex> lock(chainStateMutex);
            carried = ampStateText;
        }
        const AmpParamModel empty;
        const AmpParamModel& m = model ? *model : empty;
        writeText(s, withinLimit(writeAmpMemory(m, memory, channel, knobs), kStateBlobLimit));
        writeText(s, withinLimit(writeAmpStateJson(m, memory, channel, switches, carried), kStateBlobLimit));
        writeText(s, withinLimit(userIrPath(1), kStatePathLimit));
        writeText(s, withinLimit(userIrPath(2), kStatePathLimit));
        writeParamValues(s);

        nlohmann::json tail = nlohmann::json::object();
        {
            std::lock_guard<std::mutex> lock(chainStateMutex);
            nlohmann::json slots = nlohmann::json::array();
            for (const FileRef& ref : chainSlotRecords) slots.push_back(refIsEmpty(ref) ? nlohmann::json() : fileRefToJson(ref));
            nlohmann::json irs = nlohmann::json::array();
            for (int32 k = 0; k < kUserIrSlots; ++k) {
                const auto i = static_cast<std::size_t>(k);
                irs.push_back(userIrPaths[i].empty() ? nlohmann::json() : fileRefToJson(userIrRecords[i]));
            }
            tail["capture"] = nullptr;
            tail["chain"] = {{"order", chainOrder}, {"slots", slots}};
            tail["irs"] = irs;
        }
        const std::string text = tail.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        // A tail the reader would refuse is left out; the head still loads.
        if (text.size() <= kStateBlobLimit) {
            s.writeInt32(kStateTailMagic);
            s.writeInt32(static_cast<int32>(text.size()));
            s.writeRaw(text.data(), static_cast<TSize>(text.size()));
        }
        return kResultOk;
    });
}

tresult PLUGIN_API OlvarenVeshProcessor::setState(IBStream* state) {
    return guardedCall([&]() -> tresult {
        if (!state) return kResultFalse;
        IBStreamer s(state, kLittleEndian);
        int32 magic = 0;
        int32 version = 0;
        if (!s.readInt32(magic) || magic != kStateMagic) return kResultFalse;
        if (!s.readInt32(version)) return kResultFalse;
        const int32 v = std::clamp<int32>(version, 1, kStateVersion);

        std::string channelId, ir0, blob, ampState, ir1, ir2;
        if (!readText(s, kStateChannelIdLimit, channelId)) return kResultFalse;
        if (v >= 2 && !readText(s, kStatePathLimit, ir0)) return kResultFalse;
        if (v >= 3 && !readText(s, kStateBlobLimit, blob)) return kResultFalse;
        if (v >= 5 && !readText(s, kStateBlobLimit, ampState)) return kResultFalse;
        if (v >= 6 && (!readText(s, kStatePathLimit, ir1) || !readText(s, kStatePathLimit, ir2))) return kResultFalse;

        // The head is read: from here the restore runs to its end.
        if (v <= 5) setCabMicDefaults();
        if (v <= 6) setCaptureDefaults();
        if (v <= 7) setChainDefaults();
        int count = kStateValueCount;
        if (v < 8) count -= 73;
        if (v < 9) count -= 2;
        readParamValues(s, count);
        if (v < 9) migrateCabSelection();

        nlohmann::json tail;
        if (v >= 7) {
            int32 tailMagic = 0;
            int32 length = 0;
            if (s.readInt32(tailMagic) && tailMagic == kStateTailMagic && s.readInt32(length) && length >= 1 &&
                static_cast<std::uint32_t>(length) <= kStateBlobLimit) {
                std::string text(static_cast<std::size_t>(length), '\0');
                if (s.readRaw(text.data(), length) == length) {
                    nlohmann::json parsed = parseJsonLimited(text);
                    if (parsed.is_object()) tail = std::move(parsed);
                }
            }
        }

        const std::vector<AmpChannel> none;
        const auto& channels = services.ampChannels ? services.ampChannels() : none;
        int index = -1;
        for (std::size_t i = 0; i < channels.size(); ++i)
            if (channels[i].channelId == channelId) {
                index = static_cast<int>(i);
                break;
            }
        std::array<int, 4> legacyOptions{};
        bool legacyMatch = false;
        if (index < 0 && v <= 4 && services.findVariantByModelId) {
            int found = -1;
            legacyMatch = services.findVariantByModelId(channelId, found, legacyOptions);
            if (legacyMatch) index = found;
        }
        if (index >= 0) setParamValue(300, indexToNormalized(index, 32));
        // A channel not installed here keeps its id for the next save.
        restoredChannelId = index < 0 ? channelId : std::string();
        restoredChannelValue = paramValue(300);

        const AmpParamModel* model = stateParamModel();
        const AmpParamModel empty;
        const AmpParamModel& m = model ? *model : empty;
        const int32 c = currentAmpChannel();
        float knobs[kAmpKnobs];
        for (int32 i = 0; i < kAmpKnobs; ++i) knobs[i] = paramValue(302 + i);
        restoreAmpMemory(m, v, blob, c, knobs, memory);
        for (int32 i = 0; i < kAmpKnobs; ++i) setParamValue(302 + i, knobs[i]);
        float switches[kAmpGroupSwitches];
        for (int32 j = 0; j < kAmpGroupSwitches; ++j) switches[j] = paramValue(314 + j);
        std::string carried;
        readAmpStateJson(m, v, ampState, c, legacyMatch ? legacyOptions.data() : nullptr, switches, memory, &carried);
        for (int32 j = 0; j < kAmpGroupSwitches; ++j) setParamValue(314 + j, switches[j]);
        memoryChannelIndex.store(c, std::memory_order_release);
        pendingKnobChannel.store(-1, std::memory_order_release);
        ampMemoryHeld = true;
        {
            std::lock_guard<std::mutex> lock(chainStateMutex);
            ampStateText = carried;
        }

        const std::string* paths[kUserIrSlots] = {&ir0, &ir1, &ir2};
        const auto irs = tail.find("irs");
        for (int32 k = 0; k < kUserIrSlots; ++k) {
            const std::string& p = *paths[k];
            FileRef record;
            if (irs != tail.end() && irs->is_array() && irs->size() > static_cast<std::size_t>(k))
                record = fileRefFromJson((*irs)[static_cast<std::size_t>(k)]);
            record.path = p;
            if (record.name.empty()) record.name = std::filesystem::path(p).filename().string();
            if (!p.empty()) {
                const ResolvedFile found = resolveFileRef(kLibraryIrs, record);
                if (!found.path.empty()) record.path = found.path;
            }
            setUserIr(k, p.empty() ? std::string() : record.path, &record);
        }

        std::array<FileRef, kChainSlots> records{};
        std::vector<int32> order;
        if (v >= 8) {
            const auto chainIt = tail.find("chain");
            const nlohmann::json chainJson = chainIt != tail.end() && chainIt->is_object() ? *chainIt : nlohmann::json::object();
            const auto slots = chainJson.find("slots");
            if (slots != chainJson.end() && slots->is_array())
                for (std::size_t i = 0; i < slots->size() && i < records.size(); ++i)
                    if ((*slots)[i].is_object()) records[i] = fileRefFromJson((*slots)[i]);
            const auto orderIt = chainJson.find("order");
            if (orderIt != chainJson.end() && orderIt->is_array())
                for (const nlohmann::json& e : *orderIt)
                    if (e.is_number_integer()) {
                        const auto x = e.get<std::int64_t>();
                        if (x >= INT32_MIN && x <= INT32_MAX) order.push_back(static_cast<int32>(x));
                    }
        } else {
            const auto capture = tail.find("capture");
            if (capture != tail.end() && capture->is_object()) {
                const FileRef ref = fileRefFromJson(*capture);
                if (!refIsEmpty(ref)) {
                    const int src = normalizedToIndex(paramValue(318), 2);
                    constexpr int32 moves[8][2] = {{501, 319}, {502, 320}, {503, 325}, {504, 326},
                                                   {505, 324}, {506, 321}, {507, 322}, {508, 323}};
                    for (const auto& mv : moves) setParamValue(mv[0], paramValue(mv[1]));
                    setParamValue(500, src == 1 ? 0.0 : 1.0);
                    setParamValue(327, src == 1 ? 1.0 : 0.0);
                    records[0] = ref;
                    order = {0};
                }
            }
        }

        for (int32 k = 0; k < kChainSlots; ++k) {
            FileRef& record = records[static_cast<std::size_t>(k)];
            if (!record.path.empty()) {
                const ResolvedFile found = resolveFileRef(kLibraryCaptures, record);
                if (!found.path.empty()) record.path = found.path;
            }
            {
                std::lock_guard<std::mutex> lock(chainStateMutex);
                chainSlotRecords[static_cast<std::size_t>(k)] = record;
            }
            if (chain) chain->loadSlot(k, record.path, record.sample_rate, record.arbitrary_rate);
        }
        setChainOrder(order);
        restartRequested.store(true, std::memory_order_release);
        params.markDirty();
        return kResultOk;
    });
}

}  // namespace OlvarenVesh
