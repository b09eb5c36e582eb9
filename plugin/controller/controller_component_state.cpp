// The processor's state as the controller reads it: parameter values, amp
// memory and titles, user IR records and the capture chain. The processor
// restores itself from the same bytes, so nothing is sent back and the host
// is told of no edit.

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>

#include "plugin/amp/catalogue/amp_catalogue_access.h"
#include "plugin/amp/params/amp_memory.h"
#include "plugin/amp/params/amp_state.h"
#include "plugin/amp/params/param_conversions.h"
#include "plugin/cab/packs/cab_legacy_migration.h"
#include "plugin/controller/olvaren_vesh_controller.h"
#include "plugin/controller/processor_state_reader.h"
#include "plugin/core/vst_boundary.h"
#include "plugin/library/library_folders.h"
#include "plugin/processor/state_stream_order.h"
#include "sdk/vst3/helpers/bstreamer.h"

namespace OlvarenVesh {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

bool inCabMicGroup(int32 id) { return id >= 406 && id <= 421; }
bool inCaptureGroup(int32 id) { return (id >= 318 && id <= 326) || (id >= 422 && id <= 424); }
bool inChainGroup(int32 id) {
    if (id == 327) return true;
    if (id < 500 || id >= 500 + 16 * 8) return false;
    return (id - 500) % 16 <= 8;
}

// Registered defaults through the SDK base, so the host hears of nothing.
void resetGroupToDefaults(EditController& controller, bool (*inGroup)(int32)) {
    for (int32 id : stateStreamOrder())
        if (inGroup(id))
            if (Parameter* p = controller.getParameterObject(static_cast<ParamID>(id)))
                controller.EditController::setParamNormalized(p->getInfo().id, p->getInfo().defaultNormalizedValue);
}

}  // namespace

int OlvarenVeshController::countParamValues() const { return static_cast<int>(stateStreamOrder().size()); }

void OlvarenVeshController::readParamValues(IBStream* stream, int count) {
    IBStreamer in(stream, kLittleEndian);
    int done = 0;
    for (int32 id : stateStreamOrder()) {
        if (done++ >= count) break;
        float value = 0.0f;
        if (!in.readFloat(value)) continue;
        // The SDK's setter keeps the old value for a NaN; the processor
        // stores 0, and both sides must agree.
        if (std::isnan(value)) value = 0.0f;
        EditController::setParamNormalized(static_cast<ParamID>(id), value);
    }
}

void OlvarenVeshController::setCabMicDefaults() { resetGroupToDefaults(*this, inCabMicGroup); }
void OlvarenVeshController::setCaptureDefaults() { resetGroupToDefaults(*this, inCaptureGroup); }
void OlvarenVeshController::setChainDefaults() { resetGroupToDefaults(*this, inChainGroup); }

void OlvarenVeshController::captureDefaultValues() {
    for (int32 id : stateStreamOrder()) recordDefaultValue(static_cast<ParamID>(id));
    presetDefaults.values.clear();
    presetDefaults.values.insert(defaultValues.begin(), defaultValues.end());
}

bool OlvarenVeshController::findVariantByModelChannel(const std::string& modelChannelId, int& channel,
                                                      std::array<int, 4>& options) {
    return findVariantByModelId(modelChannelId, channel, options);
}

tresult PLUGIN_API OlvarenVeshController::setComponentState(IBStream* state) {
    return guardedCall([&]() -> tresult {
        ProcessorStateHead head;
        if (!readProcessorStateHead(state, head)) return kResultFalse;
        const int v = std::clamp(head.version, 1, kStateVersion);

        if (v <= 5) setCabMicDefaults();
        if (v <= 6) setCaptureDefaults();
        if (v <= 7) setChainDefaults();
        readParamValues(state, processorStateValueCount(v));

        if (v < 9) {
            struct Row {
                ParamID code, position, microphone, offset, distance, preamp;
            };
            constexpr Row rows[] = {{401, 402, 425, 403, 404, 405}, {409, 410, 426, 411, 412, 413}};
            auto value = [&](ParamID id) { return static_cast<float>(getParamNormalized(id)); };
            for (const Row& r : rows) {
                const float raw = value(r.code);
                const float c = std::clamp(std::isnan(raw) ? 0.0f : raw, 0.0f, 1.0f);
                const auto code = std::min(static_cast<int32>(16.0f * c), 15);
                // Older streams held position, distance, sideways and preamp here.
                const vesh::dsp::LegacyCabValues legacy{value(r.position), value(r.offset), value(r.distance),
                                                        value(r.preamp)};
                vesh::dsp::CabSelectorValues values{};
                if (vesh::dsp::migrateCabSelection(code, legacy, values)) {
                    const ParamID ids[5] = {r.position, r.microphone, r.offset, r.distance, r.preamp};
                    for (int i = 0; i < 5; ++i)
                        EditController::setParamNormalized(ids[i], values[static_cast<std::size_t>(i)]);
                } else {
                    EditController::setParamNormalized(r.microphone, 0.0);
                }
            }
        }

        const nlohmann::json tail = readProcessorStateTail(state, v);

        const auto& channels = catalogueChannels();
        int index = -1;
        for (std::size_t i = 0; i < channels.size(); ++i)
            if (channels[i].channelId == head.ampChannelId) {
                index = static_cast<int>(i);
                break;
            }
        std::array<int, 4> legacyOptions{};
        bool legacyMatch = false;
        if (index < 0 && v <= 4) {
            int found = -1;
            legacyMatch = findVariantByModelChannel(head.ampChannelId, found, legacyOptions);
            if (legacyMatch) index = found;
        }
        if (index >= 0) EditController::setParamNormalized(kAmpChannelParam, indexToNormalized(index, 32));

        const AmpParamModel& model = catalogueModel();
        const int c = currentAmpChannel();
        rememberedAmpChannel = c;
        float knobs[kAmpKnobs];
        for (int i = 0; i < kAmpKnobs; ++i)
            knobs[i] = static_cast<float>(getParamNormalized(kFirstAmpKnobParam + static_cast<ParamID>(i)));
        restoreAmpMemory(model, v, head.ampMemory, c, knobs, ampMemory);
        for (int i = 0; i < kAmpKnobs; ++i)
            EditController::setParamNormalized(kFirstAmpKnobParam + static_cast<ParamID>(i), knobs[i]);
        constexpr ParamID kFirstSwitch = 314;
        float switches[kAmpSwitches];
        for (int j = 0; j < kAmpSwitches; ++j)
            switches[j] = static_cast<float>(getParamNormalized(kFirstSwitch + static_cast<ParamID>(j)));
        std::string carried;
        readAmpStateJson(model, v, head.ampStateJson, c, legacyMatch ? legacyOptions.data() : nullptr, switches,
                         ampMemory, &carried);
        for (int j = 0; j < kAmpSwitches; ++j)
            EditController::setParamNormalized(kFirstSwitch + static_cast<ParamID>(j), switches[j]);

        stateMissingPackage = index < 0 ? missingPackageLabel(head.ampChannelId, carried) : std::string();
        markChannelUsed(c);
        updateAmpParameterTitles(true);

        const auto irs = tail.find("irs");
        const bool haveIrs = irs != tail.end() && irs->is_array();
        for (int k = 0; k < kUserIrSlots; ++k) {
            const auto slot = static_cast<std::size_t>(k);
            const std::string& p = head.userIrPaths[slot];
            userIrRelinkNotes[slot].clear();
            FileRef record;
            if (haveIrs && irs->size() > slot) record = fileRefFromJson((*irs)[slot]);
            record.path = p;
            if (record.name.empty()) record.name = std::filesystem::path(p).filename().string();
            if (!p.empty()) {
                const ResolvedFile found = resolveFileRef(kLibraryIrs, record);
                if (!found.path.empty()) {
                    record.path = found.path;
                    if (found.how != "path") userIrRelinkNotes[slot] = found.how;
                }
            }
            userIrPaths[slot] = p.empty() ? std::string() : record.path;
            userIrRefs[slot] = std::move(record);
        }

        restoreChainState(v, tail);
        refreshChainLatency();
        return kResultOk;
    });
}

}  // namespace OlvarenVesh
