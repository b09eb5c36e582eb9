#include "sdk/vst3/host/component_handler.h"

namespace Steinberg::Vst::Host {

tresult PLUGIN_API ComponentHandler::beginEdit(ParamID id) {
    recorded.push_back({HandlerCall::kBeginEdit, id, 0, 0, {}});
    ++openEdits;
    return kResultOk;
}

tresult PLUGIN_API ComponentHandler::performEdit(ParamID id, ParamValue valueNormalized) {
    recorded.push_back({HandlerCall::kPerformEdit, id, valueNormalized, 0, {}});
    pendingEdits.emplace_back(id, valueNormalized);
    return kResultOk;
}

tresult PLUGIN_API ComponentHandler::endEdit(ParamID id) {
    recorded.push_back({HandlerCall::kEndEdit, id, 0, 0, {}});
    // An end without a begin is recorded but refused.
    if (openEdits == 0) return kResultFalse;
    --openEdits;
    return kResultOk;
}

tresult PLUGIN_API ComponentHandler::restartComponent(int32 flags) {
    recorded.push_back({HandlerCall::kRestartComponent, 0, 0, flags, {}});
    if (onRestart) onRestart(flags);
    return kResultOk;
}

tresult PLUGIN_API ComponentHandler::setDirty(TBool state) {
    recorded.push_back({HandlerCall::kSetDirty, 0, state ? 1.0 : 0.0, 0, {}});
    return kResultOk;
}

tresult PLUGIN_API ComponentHandler::requestOpenEditor(FIDString name) {
    recorded.push_back({HandlerCall::kRequestOpenEditor, 0, 0, 0, name ? name : ""});
    return kResultOk;
}

tresult PLUGIN_API ComponentHandler::startGroupEdit() {
    recorded.push_back({HandlerCall::kStartGroupEdit, 0, 0, 0, {}});
    ++openGroups;
    return kResultOk;
}

tresult PLUGIN_API ComponentHandler::finishGroupEdit() {
    recorded.push_back({HandlerCall::kFinishGroupEdit, 0, 0, 0, {}});
    if (openGroups == 0) return kResultFalse;
    --openGroups;
    return kResultOk;
}

}  // namespace Steinberg::Vst::Host
