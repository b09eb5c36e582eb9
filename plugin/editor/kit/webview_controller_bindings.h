#pragma once

#include <set>

#include "plugin/editor/kit/bindings.h"
#include "sdk/vst3/vst/vst_types.h"

namespace Steinberg::Vst {
class EditController;
}

namespace vstwebview {

// Stand-in for the kit's parameter bindings of one edit controller: the
// parameters the page subscribed to, and whether a page is there to be told
// of their changes. The parameter functions themselves come with the page.
class WebviewControllerBindings : public Bindings {
public:
    explicit WebviewControllerBindings(Steinberg::Vst::EditController* controller) : controller_(controller) {}

    Steinberg::Vst::EditController* controller() const { return controller_; }

    // A page was bound into a web view.
    void pageAttached() { pageLive_ = true; }
    // The page is gone: no change is pushed until a page binds again.
    void pageGone() { pageLive_ = false; }
    bool hasPage() const { return pageLive_; }

    void subscribe(Steinberg::Vst::ParamID id) { subscriptions_.insert(id); }
    void dropSubscriptions() { subscriptions_.clear(); }
    bool isSubscribed(Steinberg::Vst::ParamID id) const { return subscriptions_.count(id) != 0; }
    bool hasSubscriptions() const { return !subscriptions_.empty(); }
    // A change of this parameter goes to the page.
    bool wantsChange(Steinberg::Vst::ParamID id) const { return pageLive_ && isSubscribed(id); }

private:
    Steinberg::Vst::EditController* controller_;  // owns this object
    std::set<Steinberg::Vst::ParamID> subscriptions_;
    bool pageLive_ = false;
};

}  // namespace vstwebview
