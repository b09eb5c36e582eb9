/*
 * Turns a ProcessorState into a little-endian stream and back. The stream holds a magic and
 * version, length-prefixed head texts, the float values, and a tail of magic, length and JSON.
 * Reading fails if the head is incomplete, while short values or a damaged tail just leave
 * defaults. Reader and writer walk the same kStateHeadTexts table through headText, so the order
 * of the texts agrees.
 */
#include "plugin/state/processor_state_codec.h"

#include <limits>

#include "plugin/core/json_limits.h"
#include "sdk/vst3/helpers/bstreamer.h"

namespace OlvarenVesh {

using namespace Steinberg;

namespace {

// False for an unreadable count, a count above the limit (negative counts
// taken unsigned fail too) or a short text.
bool readText(IBStreamer& in, std::uint32_t limit, std::string& text) {
    uint32 count = 0;
    if (!in.readInt32u(count) || count > limit) return false;
    // The count has passed the limit by now, so a damaged stream cannot make this allocate
    // gigabytes.
    text.assign(count, '\0');
    return count == 0 || in.readRaw(text.data(), static_cast<TSize>(count)) == static_cast<TSize>(count);
}

bool writeText(IBStreamer& out, const std::string& text, std::uint32_t limit) {
    // A text the reader would refuse is written empty, so the state stays
    // loadable.
    const auto size = text.size() > limit ? 0 : text.size();
    if (!out.writeInt32(static_cast<int32>(size))) return false;
    return size == 0 || out.writeRaw(text.data(), static_cast<TSize>(size)) == static_cast<TSize>(size);
}

// One template serves both directions: with a const State the returned reference is const for the
// writer, otherwise the reader can fill it. ampChannelId leaves the switch for the last return, so
// there is a result on every path.
template <class State>
auto& headText(State& state, StateHeadText text) {
    switch (text) {
        case StateHeadText::ampChannelId: break;
        case StateHeadText::userIr0: return state.userIrPaths[0];
        case StateHeadText::ampMemory: return state.ampMemory;
        case StateHeadText::ampState: return state.ampStateJson;
        case StateHeadText::userIr1: return state.userIrPaths[1];
        case StateHeadText::userIr2: return state.userIrPaths[2];
    }
    return state.ampChannelId;
}

// Absent, damaged or refused tails read as null.
nlohmann::json readTail(IBStreamer& in) {
    int32 magic = 0;
    if (!in.readInt32(magic) || magic != kStateTailMagic) return nullptr;
    int32 length = 0;
    // The test for below 1 comes first, so the cast to unsigned sees positive lengths only.
    if (!in.readInt32(length) || length < 1 || static_cast<std::uint32_t>(length) > kStateBlobLimit) return nullptr;
    std::string text(static_cast<std::size_t>(length), '\0');
    if (in.readRaw(text.data(), length) != length) return nullptr;
    return parseJsonLimited(text);
}

nlohmann::json encodeTail(const ProcessorState& state) {
    nlohmann::json slots = nlohmann::json::array();
    for (const FileRef& ref : state.tail.chainSlots)
        slots.push_back(fileRefHasIdentity(ref) ? fileRefToJson(ref) : nlohmann::json());
    nlohmann::json irs = nlohmann::json::array();
    for (int k = 0; k < kStateUserIrs; ++k) {
        const auto i = static_cast<std::size_t>(k);
        // The path list decides whether an IR is present; the record supplies the details.
        irs.push_back(state.userIrPaths[i].empty() ? nlohmann::json() : fileRefToJson(state.tail.userIrs[i]));
    }
    nlohmann::json tail = nlohmann::json::object();
    // Decoding looks at this key just for layouts below 8; the current version keeps its captures
    // under "chain".
    tail["capture"] = nullptr;
    tail["chain"] = {{"order", state.tail.chainOrder}, {"slots", slots}};
    tail["irs"] = irs;
    return tail;
}

}  // namespace

// Takes what it can: a part that is absent or of the wrong type keeps its default and the others
// are still read. The null that readTail returns for a damaged tail ends at the first test.
ProcessorStateTail decodeStateTail(std::int32_t version, const nlohmann::json& tail) {
    ProcessorStateTail out;
    if (!tail.is_object()) return out;
    const auto irs = tail.find("irs");
    if (irs != tail.end() && irs->is_array())
        for (std::size_t k = 0; k < out.userIrs.size() && k < irs->size(); ++k)
            out.userIrs[k] = fileRefFromJson((*irs)[k]);

    // Layouts before 8 had one capture and no chain, so they return here with the slots and order
    // blank.
    if (version < 8) {
        const auto capture = tail.find("capture");
        if (capture != tail.end() && capture->is_object()) {
            FileRef ref = fileRefFromJson(*capture);
            if (fileRefHasIdentity(ref)) out.singleCapture = std::move(ref);
        }
        return out;
    }
    const auto chain = tail.find("chain");
    if (chain == tail.end() || !chain->is_object()) return out;
    const auto slots = chain->find("slots");
    // Surplus entries are ignored, and a null entry leaves its slot blank without shifting the
    // later ones.
    if (slots != chain->end() && slots->is_array())
        for (std::size_t i = 0; i < out.chainSlots.size() && i < slots->size(); ++i)
            if ((*slots)[i].is_object()) out.chainSlots[i] = fileRefFromJson((*slots)[i]);
    const auto order = chain->find("order");
    if (order != chain->end() && order->is_array())
        for (const nlohmann::json& entry : *order)
            if (entry.is_number_integer()) {
                const auto x = entry.get<std::int64_t>();
                // Without this test the cast would turn 4294967296 into slot 0. Whether a slot
                // exists is left to setChainOrder.
                if (x >= std::numeric_limits<std::int32_t>::min() && x <= std::numeric_limits<std::int32_t>::max())
                    out.chainOrder.push_back(static_cast<std::int32_t>(x));
            }
    return out;
}

bool readProcessorState(IBStream* stream, ProcessorState& state) {
    if (!stream) return false;
    IBStreamer in(stream, kLittleEndian);
    int32 magic = 0;
    if (!in.readInt32(magic) || magic != kStateMagic) return false;
    // Filled apart from the caller's state and moved over at the end, so a failed read changes
    // nothing there.
    ProcessorState s;
    if (!in.readInt32(s.storedVersion)) return false;
    s.version = stateLayoutVersion(s.storedVersion);
    // A text added after the stored layout is not in the stream; reading it anyway would take the
    // bytes of the next field as its length.
    for (const StateHeadTextLayout& text : kStateHeadTexts)
        if (s.version >= text.since && !readText(in, text.limit, headText(s, text.text))) return false;

    // From here a short stream is not a failure: what is missing keeps the
    // reader's current or default value.
    const int count = processorStateValueCount(s.version);
    for (int i = 0; i < count; ++i) {
        const auto at = static_cast<std::size_t>(i);
        // valueRead marks what was really present: if the stream ends after ten values, bits 0 to
        // 9 are set and the rest stay clear.
        if (in.readFloat(s.values[at])) s.valueRead.set(at);
    }
    // The tail has no offset of its own and starts right after the values, so the value count must
    // match the layout version exactly.
    if (s.version >= 7) s.tail = decodeStateTail(s.version, readTail(in));
    state = std::move(s);
    return true;
}

bool writeProcessorState(IBStream* stream, const ProcessorState& state) {
    if (!stream) return false;
    IBStreamer out(stream, kLittleEndian);
    // Once a write fails, ok stays false and the && chains below skip the remaining writes.
    bool ok = out.writeInt32(kStateMagic) && out.writeInt32(kStateVersion);
    for (const StateHeadTextLayout& text : kStateHeadTexts)
        ok = ok && writeText(out, headText(state, text.text), text.limit);
    for (float value : state.values) ok = ok && out.writeFloat(value);
    if (!ok) return false;

    // A path may hold bytes that are not valid UTF-8. By default dump throws on those; the replace
    // handler substitutes a replacement character, so the save still succeeds.
    const std::string text =
        encodeTail(state).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    // A tail the reader would refuse is left out; the head still loads.
    if (text.size() > kStateBlobLimit) return true;
    return out.writeInt32(kStateTailMagic) && out.writeInt32(static_cast<int32>(text.size())) &&
           out.writeRaw(text.data(), static_cast<TSize>(text.size())) == static_cast<TSize>(text.size());
}

}  // namespace OlvarenVesh
