#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "plugin/bindings/kit/bindings.h"
#include "plugin/bindings/kit/webview.h"
#include "sdk/vst3/base/dependent.h"
#include "sdk/vst3/helpers/parameter.h"

namespace Steinberg::Vst {
class EditController;
}

namespace vstwebview {

// The 13 parameter functions of one edit controller's page. A subscribed
// parameter's changes run notifyParameterChange({"id", "normalized",
// "display"}) in every web view these functions were bound into.
class WebviewControllerBindings : public Bindings, private WebviewObserver, private Steinberg::IDependent {
public:
    // The names, in binding order.
    static const std::vector<const char*>& functionNames();

    explicit WebviewControllerBindings(Steinberg::Vst::EditController* controller);
    ~WebviewControllerBindings() override;
    WebviewControllerBindings(const WebviewControllerBindings&) = delete;
    WebviewControllerBindings& operator=(const WebviewControllerBindings&) = delete;

    void Bind(Webview* webview) override;

    Steinberg::Vst::EditController* controller() const { return controller_; }

    // False for an id without a parameter.
    bool subscribe(Steinberg::Vst::ParamID id);
    void dropSubscriptions();
    bool isSubscribed(Steinberg::Vst::ParamID id) const { return subscriptions_.count(id) != 0; }
    bool hasSubscriptions() const { return !subscriptions_.empty(); }
    // A web view is there to be told of changes.
    bool hasPage() const { return !webviews_.empty(); }
    // Forgets every web view: no change is pushed until a page binds again.
    void pageGone();

    // The page's description of one parameter; null for an unknown id.
    nlohmann::json parameterObject(Steinberg::Vst::ParamID id) const;

private:
    nlohmann::json call(const char* name, const nlohmann::json& args);
    void notifyChange(Steinberg::Vst::ParamID id);
    std::string displayText(Steinberg::Vst::ParamID id, double normalized) const;

    void webviewClosed(Webview* webview) override;

    // IDependent: parameters tell us of their changes. Not reference
    // counted: this object is owned by the controller.
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }
    void PLUGIN_API update(Steinberg::FUnknown* changed, Steinberg::int32 message) override;

    Steinberg::Vst::EditController* controller_;  // owns this object
    std::map<Steinberg::Vst::ParamID, Steinberg::IPtr<Steinberg::Vst::Parameter>> subscriptions_;
    std::vector<Webview*> webviews_;
};

// A parameter id argument: a JSON integer 0..4294967295, else nothing.
std::optional<Steinberg::Vst::ParamID> paramIdArg(const nlohmann::json& args, std::size_t position);

}  // namespace vstwebview
