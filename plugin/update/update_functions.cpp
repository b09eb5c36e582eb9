#include "plugin/update/update_functions.h"

#include <string>

#include "plugin/bindings/binding_args.h"
#include "plugin/update/update_checker.h"

namespace OlvarenVesh {

using nlohmann::json;
using Update::UpdateChecker;

json updateGetStatus(UpdateChecker& checker) {
    checker.ensureChecked();
    return Update::statusJson(checker.currentStatus());
}

json updateSetCheckEnabled(UpdateChecker& checker, const json& args) {
    if (args.is_array() && !args.empty() && args[0].is_boolean())
        return Update::statusJson(checker.setEnabled(args[0].get<bool>()));
    return Update::statusJson(checker.currentStatus());
}

json updateRunAction(UpdateChecker& checker, const json& args) {
    const std::string action = bindingArgString(args, 0);
    if (action == "later") return Update::statusJson(checker.remindLater());
    if (action == "skip") return Update::statusJson(checker.skipVersion());
    // Whether the shell took the address is not the page's concern.
    if (action == "download") checker.openDownloadPage();
    return Update::statusJson(checker.currentStatus());
}

json updateGetStatus() { return updateGetStatus(UpdateChecker::instance()); }
json updateSetCheckEnabled(const json& args) { return updateSetCheckEnabled(UpdateChecker::instance(), args); }
json updateRunAction(const json& args) { return updateRunAction(UpdateChecker::instance(), args); }

void veshBindUpdateFunctions(vstwebview::Webview* webview) {
    if (!webview) return;
    webview->Bind("getUpdateStatus",
                  [](vstwebview::Webview*, int, const std::string&, const json&) { return updateGetStatus(); });
    webview->Bind("setUpdateCheckEnabled", [](vstwebview::Webview*, int, const std::string&, const json& args) {
        return updateSetCheckEnabled(args);
    });
    webview->Bind("updateAction", [](vstwebview::Webview*, int, const std::string&, const json& args) {
        return updateRunAction(args);
    });
}

}  // namespace OlvarenVesh
