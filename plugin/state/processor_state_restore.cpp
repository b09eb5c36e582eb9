/*
 * Carries a decoded stream into parameter values, an amp channel and file records. Values pass
 * through StateValues, so the same rules serve either implementation. restoreStateValues has to
 * run before singleCaptureWasAmp, moveSingleCaptureValues and restoreStateAmp, because these read
 * back what it set. restoreStateAmp also needs the result of restoreStateAmpChannel for the switch
 * options.
 */
#include "plugin/state/processor_state_restore.h"

#include <algorithm>
#include <filesystem>

#include "plugin/amp/params/amp_state.h"
#include "plugin/amp/params/param_conversions.h"
#include "plugin/cab/packs/cab_legacy_migration.h"
#include "plugin/core/param_table_defs.h"

namespace OlvarenVesh {

namespace {

constexpr std::int32_t kAmpChannelId = 300;
constexpr std::int32_t kFirstKnobId = 302;
constexpr std::int32_t kFirstSwitchId = 314;
constexpr int kKnobs = 12;
constexpr std::int32_t kCaptureSourceId = 318;
constexpr std::int32_t kAmpBypassId = 327;

// Before version 9 one code chose the microphone's file; the code's pack
// read four old values.
void convertCabSelectors(StateValues& values) {
    struct Row {
        std::int32_t code, position, microphone, offset, distance, preamp;
    };
    // The old code 401 goes with 402 to 405 and the selector 425, and 409 with 410 to 413 and 426.
    constexpr Row rows[] = {{401, 402, 425, 403, 404, 405}, {409, 410, 426, 411, 412, 413}};
    for (const Row& r : rows) {
        const auto v = static_cast<float>(values.value(r.code));
        // v == v fails for NaN alone; std::clamp would let a NaN through, and casting it to an
        // integer is undefined.
        const float c = std::clamp(v == v ? v : 0.0f, 0.0f, 1.0f);
        // Sixteen equal steps: 0.5 gives 8, while 1.0 gives 16 and is held at 15.
        const auto code = std::min(static_cast<std::int32_t>(16.0f * c), 15);
        // Older streams held position, distance, sideways and preamp here.
        const auto value = [&](std::int32_t id) { return static_cast<float>(values.value(id)); };
        // The four old values are read before the first set, because the converted ones go to the
        // same ids.
        const vesh::dsp::LegacyCabValues legacy{value(r.position), value(r.offset), value(r.distance),
                                                value(r.preamp)};
        vesh::dsp::CabSelectorValues converted{};
        if (vesh::dsp::migrateCabSelection(code, legacy, converted)) {
            const std::int32_t ids[5] = {r.position, r.microphone, r.offset, r.distance, r.preamp};
            for (int i = 0; i < 5; ++i) values.set(ids[i], converted[static_cast<std::size_t>(i)]);
        } else {
            // Without a conversion only the selector is reset; the other four keep what was
            // loaded.
            values.set(r.microphone, 0.0);
        }
    }
}

}  // namespace

bool inStateGroup(StateGroup group, std::int32_t id) {
    switch (group) {
        case StateGroup::cabMics: return id >= 406 && id <= 421;
        case StateGroup::capture: return (id >= 318 && id <= 326) || (id >= 422 && id <= 424);
        case StateGroup::chain: break;
    }
    if (id == kAmpBypassId) return true;
    const std::int32_t end = kFirstCaptureSlotParam + kParamGroupStride * kParamGroupSlots;
    if (id < kFirstCaptureSlotParam || id >= end) return false;
    // Only the first kParamGroupMembers ids of each stride belong to a slot; the rest of the
    // stride is a gap.
    return (id - kFirstCaptureSlotParam) % kParamGroupStride < kParamGroupMembers;
}

// Defaults come first so that values held by the stream win over them. A version 6 stream resets
// the capture and chain groups but not the cabinet microphones. An id without its valueRead bit,
// and in no reset group, keeps its present value.
void restoreStateValues(const ProcessorState& state, StateValues& values) {
    if (state.version <= 5) values.setGroupDefaults(StateGroup::cabMics);
    if (state.version <= 6) values.setGroupDefaults(StateGroup::capture);
    if (state.version <= 7) values.setGroupDefaults(StateGroup::chain);
    const auto& order = stateStreamOrder();
    for (std::size_t i = 0; i < order.size(); ++i)
        if (state.valueRead.test(i)) values.set(order[i], state.values[i]);
    if (state.version < 9) convertCabSelectors(values);
}

bool singleCaptureWasAmp(const StateValues& values) {
    return normalizedToIndex(values.value(kCaptureSourceId), 2) == 1;
}

void moveSingleCaptureValues(StateValues& values, bool captureWasAmp) {
    struct Move {
        std::int32_t from, to;
    };
    constexpr Move moves[] = {{319, 501}, {320, 502}, {325, 503}, {326, 504},
                              {324, 505}, {321, 506}, {322, 507}, {323, 508}};
    // Sources and targets do not overlap, so the order of the rows is free, and the old ids keep
    // their values.
    for (const Move& m : moves) values.set(m.to, values.value(m.from));
    values.set(kFirstCaptureSlotParam, captureWasAmp ? 0.0 : 1.0);
    values.set(kAmpBypassId, captureWasAmp ? 1.0 : 0.0);
}

StateAmpChannel restoreStateAmpChannel(const ProcessorState& state, const std::vector<AmpChannel>& channels,
                                       const FindVariantByModelId& findVariant, StateValues& values) {
    StateAmpChannel found;
    for (std::size_t i = 0; i < channels.size(); ++i)
        if (channels[i].channelId == state.ampChannelId) {
            found.index = static_cast<int>(i);
            break;
        }
    if (found.index < 0 && state.version <= 4 && findVariant) {
        // A local index keeps a failed lookup from changing found.index; options filled by a
        // failed lookup are ignored, as fromModelId stays false.
        int index = -1;
        found.fromModelId = findVariant(state.ampChannelId, index, found.options);
        if (found.fromModelId) found.index = index;
    }
    if (found.index >= 0) values.set(kAmpChannelId, indexToNormalized(found.index, 32));
    return found;
}

// Knobs 302 to 313 and the switches from 314 are copied to arrays, adjusted by the two readers and
// written back. Both readers work on the same memory, the blob first and the JSON after it.
void restoreStateAmp(const ProcessorState& state, const AmpParamModel& model, int playing,
                     const StateAmpChannel& channel, StateValues& values, AmpMemory& memory, std::string& carried) {
    float knobs[kKnobs];
    for (int i = 0; i < kKnobs; ++i) knobs[i] = static_cast<float>(values.value(kFirstKnobId + i));
    restoreAmpMemory(model, state.version, state.ampMemory, playing, knobs, memory);
    for (int i = 0; i < kKnobs; ++i) values.set(kFirstKnobId + i, knobs[i]);
    float switches[kAmpGroupSwitches];
    for (int j = 0; j < kAmpGroupSwitches; ++j) switches[j] = static_cast<float>(values.value(kFirstSwitchId + j));
    const int* options = channel.fromModelId ? channel.options.data() : nullptr;
    readAmpStateJson(model, state.version, state.ampStateJson, playing, options, switches, memory, &carried);
    for (int j = 0; j < kAmpGroupSwitches; ++j) values.set(kFirstSwitchId + j, switches[j]);
}

RestoredUserIr restoreUserIr(const ProcessorState& state, int slot) {
    RestoredUserIr out;
    if (slot < 0 || slot >= kStateUserIrs) return out;
    const auto i = static_cast<std::size_t>(slot);
    const std::string& path = state.userIrPaths[i];
    out.record = state.tail.userIrs[i];
    out.record.path = path;
    // The name is filled in before the lookup so the resolver gets it: a path ending in
    // irs/room.wav gives room.wav.
    if (out.record.name.empty()) out.record.name = std::filesystem::path(path).filename().string();
    if (path.empty()) return out;
    const ResolvedFile found = resolveFileRef(kLibraryIrs, out.record);
    // When nothing is found, the stored path stays in the record and is not lost.
    if (!found.path.empty()) {
        out.record.path = found.path;
        out.how = found.how;
    }
    return out;
}

}  // namespace OlvarenVesh
