/*
 * Shows a file dialog in one of three ways and returns the chosen paths. showFileDialog() tells
 * the page that a dialog is open, then asks the replacement answerer if one is set, else the
 * bridge host or the GTK chooser. The bridge way sends the request as JSON text and splits the
 * host's answer into lines; a refused struct or a declined dialog gives an empty list.
 */
#include "plugin/bindings/file_dialogs.h"

#include <atomic>

#include <nlohmann/json.hpp>

#include "platform/gtk_file_dialog.h"
#include "plugin/bindings/kit/script_bridge.h"
#include "plugin/bindings/kit/webview.h"

namespace OlvarenVesh {

namespace {

// Room for a multiple selection of many long paths.
constexpr size_t kAnswerBytes = 1 << 16;

// Null means no replacement. The release store and acquire load make an answerer's setup visible
// to the thread that uses it; the pointer is not owned.
std::atomic<vesh::platform::FileDialogAnswerer*> replacement{nullptr};

// Tells the page of the call that opened the dialog that the plug-in waits
// for the user, so the page does not give the call up while it is open.
class DialogNotice {
public:
    DialogNotice() : view_(vstwebview::Webview::dispatching()) { tell(true); }
    ~DialogNotice() { tell(false); }
    DialogNotice(const DialogNotice&) = delete;
    DialogNotice& operator=(const DialogNotice&) = delete;

private:
    void tell(bool open) {
        // A page that does not define veshDialog is left alone.
        if (view_)
            view_->evalScript(std::string("if(typeof veshDialog===\"function\")veshDialog(") + (open ? "true" : "false") +
                              ");");
    }
    vstwebview::Webview* view_;
};

}  // namespace

std::vector<std::string> answerThroughBridge(VeshScriptBridge& bridge, const vesh::platform::FileDialogRequest& request) {
    if (!bridge.answerFileDialog || bridge.structSize < sizeof(VeshScriptBridge)) return {};
    nlohmann::json types = nlohmann::json::array();
    for (const auto& type : vesh::platform::offeredTypes(request))
        types.push_back({{"name", type.name}, {"pattern", type.pattern}});
    const nlohmann::json described = {
        {"defaultExtension", request.defaultExtension}, {"multiple", request.multiple},
        {"proposedName", request.proposedName},         {"save", request.save},
        {"startFolder", request.startFolder},           {"title", request.title},
        {"types", types}};
    // Paths need not be valid UTF-8, and a stray byte would make dump() throw without the replace
    // handler.
    const std::string text = described.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);

    std::string out(kAnswerBytes, '\0');
    if (bridge.answerFileDialog(bridge.host, text.c_str(), out.data(), out.size()) != 1) return {};
    // Ensures a terminator even if the host filled the whole buffer, so find() below has a hit.
    out.back() = '\0';
    out.resize(out.find('\0'));

    std::vector<std::string> paths;
    size_t begin = 0;
    while (begin < out.size()) {
        size_t end = out.find('\n', begin);
        if (end == std::string::npos) end = out.size();
        // Blank lines and a trailing newline add no empty path.
        if (end > begin) paths.push_back(out.substr(begin, end - begin));
        begin = end + 1;
    }
    if (!request.multiple && paths.size() > 1) paths.resize(1);
    return paths;
}

std::vector<std::string> showFileDialog(const vesh::platform::FileDialogRequest& request) {
    // Lives until the function returns, so the page hears of the end whichever branch answers.
    const DialogNotice notice;
    if (auto* answerer = replacement.load(std::memory_order_acquire)) return answerer->answer(request);
    if (request.owner.platformType == VESH_SCRIPT_BRIDGE_TYPE) {
        if (!request.owner.window) return {};
        return answerThroughBridge(*static_cast<VeshScriptBridge*>(request.owner.window), request);
    }
    return vesh::platform::gtkFileDialog().answer(request);
}

void setFileDialogAnswerer(vesh::platform::FileDialogAnswerer* answerer) {
    replacement.store(answerer, std::memory_order_release);
}

}  // namespace OlvarenVesh
