/*
 * Binds the page's t3k calls and turns their JSON arguments into calls on BrowserWindows and its
 * ImportQueue. Handlers read arguments by position through argString and argNumber, which give
 * empty text or 0 instead of failing, so a badly formed call still reaches its handler. Status,
 * open, close and open-external carry the owner key and so concern one editor's window, while
 * imports and drops go to the queue shared by everything bound to the same windows. After
 * t3kDropBegin, the chunk, end and abort calls name their upload by an id in the first argument.
 */
#include "plugin/tone3000/tone3000_functions.h"

#include <cmath>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/known_folders.h"
#include "plugin/bindings/file_dialogs.h"
#include "plugin/bindings/guarded_binding.h"
#include "plugin/bindings/kit/script_bridge.h"
#include "plugin/bindings/kit/webview.h"
#include "plugin/bindings/library_dialogs.h"
#include "plugin/core/data_folders.h"
#include "plugin/library/download_import.h"
#include "plugin/tone3000/browser_urls.h"
#include "plugin/tone3000/browser_window.h"
#include "plugin/tone3000/import_queue.h"

namespace OlvarenVesh::tone3000 {

using nlohmann::json;
using vstwebview::Webview;

namespace {

constexpr const char* kImportTitle = "Import TONE3000 downloads (.nam, .wav, .zip)";
constexpr const char* kImportTypeName = "NAM captures, IRs and zips (*.nam; *.wav; *.zip)";
constexpr const char* kImportPattern = "*.nam;*.wav;*.zip";

bool isServicePage(BrowserWindows& windows, const std::string& url) { return isTone3000Url(url, windows.domain()); }

// The window the TONE3000 window is placed for. A script-bridge web view's
// "window" is the host's table of callbacks, which no window system may see.
void* parentWindowOf(const Webview* webview) {
    if (!webview || webview->nativeWindowType() == VESH_SCRIPT_BRIDGE_TYPE) return nullptr;
    return webview->nativeWindow();
}

std::string downloadsStart() {
    std::string message;
    const std::filesystem::path folder = vesh::platform::downloadsFolder(message);
    std::error_code error;
    // The folder can be known yet missing on disk. The error_code overload then gives false
    // instead of throwing, and the dialog gets an empty start folder.
    if (folder.empty() || !std::filesystem::is_directory(folder, error)) return {};
    return pathToUtf8(folder);
}

std::string lastComponent(const std::string& path) {
    // Accepts both separators, so "/home/me/amp.nam" gives "amp.nam"; text without a separator
    // comes back whole.
    const std::size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

json status(BrowserWindows& windows, std::uint64_t owner, const json& args) {
    // The first argument is the log sequence number after which the page wants results; a page
    // that sends none asks with 0. The window fields are then added to the queue's own answer.
    json answer = windows.queue().statusJson(argNumber(args, 0));
    answer["available"] = true;
    answer["browserOpen"] = windows.isBrowserOpen(owner);
    answer["page"] = windows.currentPage(owner);
    answer["home"] = windows.homeUrl();
    return answer;
}

json openWindow(BrowserWindows& windows, std::uint64_t owner, const Webview* webview, const json& args) {
    const std::string address = argString(args, 0);
    // An empty address skips the check and is handed on as it is; only an address the page names
    // itself must belong to the service's domain.
    if (!address.empty() && !isServicePage(windows, address))
        return errorReply("only " + windows.domain() + " pages open in the TONE3000 window");
    std::string error;
    const bool ok = windows.openBrowser(owner, parentWindowOf(webview), address, error);
    return json{{"ok", ok}, {"error", error}};
}

json openExternal(BrowserWindows& windows, std::uint64_t owner, const json& args) {
    std::string address = argString(args, 0);
    if (address.empty()) {
        address = windows.currentPage(owner);
        // With no address given, the page now shown is used, but only if it belongs to the
        // service; otherwise, as when no page is open, the home page takes its place.
        if (!isServicePage(windows, address)) address = windows.homeUrl();
    }
    // Checks the final choice again, because an address passed by the page has not been tested
    // until here.
    if (!isServicePage(windows, address)) return errorReply("only " + windows.domain() + " pages");
    return json{{"ok", windows.openInDefaultBrowser(address)}};
}

}  // namespace

std::string argString(const json& args, std::size_t position) {
    if (!args.is_array() || position >= args.size() || !args[position].is_string()) return {};
    return args[position].get<std::string>();
}

std::uint64_t argNumber(const json& args, std::size_t position) {
    if (!args.is_array() || position >= args.size() || !args[position].is_number()) return 0;
    const double value = args[position].get<double>();
    // Written as a negated comparison so that NaN, for which every comparison is false, also gives
    // 0. The upper bound keeps the cast below within the range of uint64. For example, 2.9 becomes
    // 2, 0.5 passes this test but truncates to 0, and -3 stops here.
    if (!(value > 0) || value >= 9e15) return 0;
    return static_cast<std::uint64_t>(std::trunc(value));
}

json importFilesDialog(ImportQueue& queue, const vesh::platform::DialogOwner& owner) {
    vesh::platform::FileDialogRequest request;
    request.owner = owner;
    request.title = kImportTitle;
    request.fileType = {kImportTypeName, kImportPattern};
    request.multiple = true;
    request.startFolder = downloadsStart();

    std::vector<std::string> paths;
    try {
        paths = showFileDialog(request);
    } catch (...) {
        paths.clear();  // a dialog that could not be shown counts as cancelled
    }
    if (paths.empty()) return json{{"ok", false}, {"cancelled", true}};

    std::int64_t queued = 0;
    for (const std::string& path : paths) {
        const std::string name = lastComponent(path);
        // The dialog's pattern is only a filter, so each returned name is tested again. A refused
        // file leaves an error note in the log and the loop goes on with the rest.
        if (!isImportableFileName(name)) {
            queue.addResult(name + ": not imported -- only .nam, .wav and .zip files", true);
            continue;
        }
        // No staging folder: the file is read where it lies and never deleted.
        if (queue.enqueue(pathFromUtf8(path), DownloadSource{"file", "", "", name}, {})) ++queued;
    }
    // When every file was refused the answer is ok false with queued 0 and no "cancelled" member,
    // which lets the page tell this case from a closed dialog.
    return json{{"ok", queued > 0}, {"queued", queued}};
}

}  // namespace OlvarenVesh::tone3000

namespace OlvarenVesh {

void veshBindTone3000Functions(vstwebview::Webview* webview, std::uint64_t owner, tone3000::BrowserWindows& windows) {
    using namespace tone3000;
    if (!webview) return;
    // The handlers outlive this call, so they copy this pointer instead of capturing the reference
    // parameter; the windows object must stay alive as long as the bindings can be called.
    BrowserWindows* const w = &windows;
    bindGuarded(webview, "t3kStatus", [w, owner](Webview*, const json& a) { return status(*w, owner, a); });
    bindGuarded(webview, "t3kOpenBrowser",
                [w, owner](Webview* view, const json& a) { return openWindow(*w, owner, view, a); });
    bindGuarded(webview, "t3kCloseBrowser", [w, owner](Webview*, const json&) {
        w->closeWindowOf(owner);
        return json{{"ok", true}};
    });
    bindGuarded(webview, "t3kOpenExternal",
                [w, owner](Webview*, const json& a) { return openExternal(*w, owner, a); });
    bindGuarded(webview, "t3kImportFiles",
                [w](Webview* view, const json&) { return importFilesDialog(w->queue(), dialogOwner(view)); });
    bindGuarded(webview, "t3kDropBegin", [w](Webview*, const json& a) {
        return w->queue().dropBegin(argString(a, 0), argNumber(a, 1));
    });
    bindGuarded(webview, "t3kDropChunk", [w](Webview*, const json& a) {
        return w->queue().dropChunk(argNumber(a, 0), argString(a, 1));
    });
    bindGuarded(webview, "t3kDropEnd", [w](Webview*, const json& a) { return w->queue().dropEnd(argNumber(a, 0)); });
    bindGuarded(webview, "t3kDropAbort", [w](Webview*, const json& a) {
        w->queue().dropAbort(argNumber(a, 0));
        return json{{"ok", true}};
    });
    bindGuarded(webview, "t3kClearBrowserData", [w](Webview*, const json&) { return w->clearBrowserData(); });
}

void veshBindTone3000Functions(vstwebview::Webview* webview, std::uint64_t owner) {
    veshBindTone3000Functions(webview, owner, tone3000::BrowserWindows::instance());
}

}  // namespace OlvarenVesh
