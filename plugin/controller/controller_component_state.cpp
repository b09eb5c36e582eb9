// The processor's state as the controller reads it: parameter values, amp
// memory and titles, user IR records and the capture chain. The processor
// restores itself from the same bytes, so nothing is sent back and the host
// is told of no edit.

#include <cmath>
#include <string>
#include <string_view>
#include <utility>

#include "plugin/amp/catalogue/amp_catalogue_access.h"
#include "plugin/amp/params/amp_state.h"
#include "plugin/controller/controller_state_values.h"
#include "plugin/controller/olvaren_vesh_controller.h"
#include "plugin/core/vst_boundary.h"
#include "plugin/state/processor_state_codec.h"

namespace OlvarenVesh {

using namespace Steinberg;
using namespace Steinberg::Vst;

double ControllerStateValues::value(std::int32_t id) const { return params.normalizedValue(static_cast<ParamID>(id)); }

// NaN is stored as 0.0, because it would fail every later comparison, such as the >= 0.5 tests on
// switches. Other values pass unchanged.
void ControllerStateValues::set(std::int32_t id, double value) {
    params.storeValue(static_cast<ParamID>(id), std::isnan(value) ? 0.0 : value);
}

// Walks the ids in stream order and resets those in the group to the default held by the parameter
// itself. Ids with no registered parameter are skipped.
void ControllerStateValues::setGroupDefaults(StateGroup group) {
    for (std::int32_t id : stateStreamOrder())
        if (inStateGroup(group, id))
            if (Parameter* p = params.parameterObject(static_cast<ParamID>(id)))
                params.storeValue(p->getInfo().id, p->getInfo().defaultNormalizedValue);
}

int OlvarenVeshController::countParamValues() const { return static_cast<int>(stateStreamOrder().size()); }

// Needs the parameters to exist and the amp to be started, as initialize arranges. The preset copy
// is cleared first so that no entry of an earlier call lingers.
void OlvarenVeshController::captureDefaultValues() {
    for (int32 id : stateStreamOrder()) recordDefaultValue(static_cast<ParamID>(id));
    presets_.presetDefaults.values.clear();
    presets_.presetDefaults.values.insert(defaultValues.begin(), defaultValues.end());
}

bool OlvarenVeshController::findVariantByModelChannel(const std::string& modelChannelId, int& channel,
                                                      std::array<int, 4>& options) {
    return findVariantByModelId(modelChannelId, channel, options);
}

// The state is decoded in full before anything is changed, so unreadable data returns kResultFalse
// and leaves the controller as it was. After that the order matters: values first, then the amp,
// the user IRs and the chain.
tresult PLUGIN_API OlvarenVeshController::setComponentState(IBStream* state) {
    return guardedCall([&]() -> tresult {
        ProcessorState in;
        if (!readProcessorState(state, in)) return kResultFalse;
        ControllerStateValues values(*this);
        // Comes before the chain restore, which reads the amp source from these values when it
        // migrates a single capture.
        restoreStateValues(in, values);

        const auto findVariant = [this](std::string_view id, int& channel, std::array<int, 4>& options) {
            return findVariantByModelChannel(std::string(id), channel, options);
        };
        // The channel is settled before currentAmpChannel is asked below, so that the amp memory
        // and the titles follow the restored channel and not the previous one.
        const StateAmpChannel channel = restoreStateAmpChannel(in, catalogueChannels(), findVariant, values);
        const int c = currentAmpChannel();
        amp_.rememberedAmpChannel = c;
        std::string carried;
        restoreStateAmp(in, catalogueModel(), c, channel, values, amp_.ampMemory, carried);
        // A negative index means the saved channel was not matched, and the label is kept for
        // missingAmpPackage. Otherwise it is emptied, or a label from an earlier state would
        // remain.
        amp_.stateMissingPackage = channel.index < 0 ? missingPackageLabel(in.ampChannelId, carried) : std::string();
        markChannelUsed(c);
        updateAmpParameterTitles(true);

        for (int k = 0; k < kUserIrSlots; ++k) {
            // A file found at its saved path has not been relinked, so "path" becomes an empty
            // note. The chain slots follow the same rule.
            RestoredUserIr ir = restoreUserIr(in, k);
            library().restoreSlot(static_cast<std::size_t>(k), std::move(ir.record),
                                  ir.how == "path" ? std::string() : ir.how);
        }

        restoreChainState(in.tail);
        // Runs last because it compares the rates of the chain just rebuilt; the host hears of it
        // when they differ from the previous ones.
        refreshChainLatency();
        return kResultOk;
    });
}

}  // namespace OlvarenVesh
