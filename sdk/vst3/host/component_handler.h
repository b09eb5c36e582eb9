#pragma once
// A component handler that records every call the controller makes, keeps
// the performed edits for the processor's next block, and hands restart
// requests to whoever drives the instance.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "sdk/vst3/helpers/fobject.h"
#include "sdk/vst3/vst/edit_controller.h"

namespace Steinberg::Vst::Host {

struct HandlerCall {
    enum Kind {
        kBeginEdit,
        kPerformEdit,
        kEndEdit,
        kRestartComponent,
        kSetDirty,
        kRequestOpenEditor,
        kStartGroupEdit,
        kFinishGroupEdit,
    };
    Kind kind;
    ParamID id = 0;
    ParamValue value = 0;
    int32 flags = 0;
    std::string text;
};

class ComponentHandler : public FObject, public IComponentHandler, public IComponentHandler2 {
public:
    tresult PLUGIN_API beginEdit(ParamID id) override;
    tresult PLUGIN_API performEdit(ParamID id, ParamValue valueNormalized) override;
    tresult PLUGIN_API endEdit(ParamID id) override;
    tresult PLUGIN_API restartComponent(int32 flags) override;
    tresult PLUGIN_API setDirty(TBool state) override;
    tresult PLUGIN_API requestOpenEditor(FIDString name) override;
    tresult PLUGIN_API startGroupEdit() override;
    tresult PLUGIN_API finishGroupEdit() override;

    const std::vector<HandlerCall>& calls() const { return recorded; }
    void clear() { recorded.clear(); }

    // performEdit values not yet handed to the processor, oldest first.
    std::vector<std::pair<ParamID, ParamValue>> takePendingEdits() { return std::exchange(pendingEdits, {}); }
    // Called after a restartComponent call is recorded; empty: none.
    void setRestartListener(std::function<void(int32 flags)> listener) { onRestart = std::move(listener); }

    OBJ_METHODS(ComponentHandler, FObject)
    DEFINE_INTERFACES
    DEF_INTERFACE(IComponentHandler)
    DEF_INTERFACE(IComponentHandler2)
    END_DEFINE_INTERFACES(FObject)
    REFCOUNT_METHODS(FObject)

private:
    std::vector<HandlerCall> recorded;
    std::vector<std::pair<ParamID, ParamValue>> pendingEdits;
    std::function<void(int32)> onRestart;
    int openEdits = 0;
    int openGroups = 0;
};

}  // namespace Steinberg::Vst::Host
