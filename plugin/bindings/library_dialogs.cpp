/*
 * Turns a row of dialog texts, an owner window and a start path into a platform file dialog
 * request, shows it and hands back at most one path as text. dialogRequest copies the start path
 * as given; runFileDialog reduces it to a folder through dialogStartFolder just before showing.
 * Exceptions raised on the way to the dialog end there as an empty string, so callers see a
 * failure and a cancel as the same result.
 */
#include "plugin/bindings/library_dialogs.h"

#include <filesystem>
#include <system_error>

#include "plugin/bindings/file_dialogs.h"
#include "plugin/bindings/kit/webview.h"
#include "plugin/core/data_folders.h"

namespace OlvarenVesh {

vesh::platform::DialogOwner dialogOwner(const vstwebview::Webview* webview) {
    if (!webview) return {};
    return {webview->nativeWindowType(), webview->nativeWindow()};
}

vesh::platform::FileDialogRequest dialogRequest(const LibraryDialogRow& row, const vesh::platform::DialogOwner& owner,
                                                const std::string& startPath) {
    vesh::platform::FileDialogRequest request;
    request.owner = owner;
    request.title = row.title;
    request.startFolder = startPath;
    request.fileType = {row.filterName, row.pattern};
    request.save = row.save;
    if (row.save) {
        if (row.proposedName) request.proposedName = row.proposedName;
        const std::string pattern = row.pattern;
        // The size test keeps substr inside the text: "*.zip" gives "zip", while "*." or anything
        // shorter gives no extension.
        request.defaultExtension = pattern.size() > 2 ? pattern.substr(2) : std::string();
    }
    return request;
}

std::string dialogStartFolder(const std::string& startPath) {
    if (startPath.empty()) return {};
    try {
        const std::filesystem::path path = pathFromUtf8(startPath);
        // With an error_code, a path that cannot be queried counts as no directory instead of
        // throwing. A file such as /a/b.wav then gives /a, without a check that /a exists.
        std::error_code error;
        if (std::filesystem::is_directory(path, error)) return pathToUtf8(path);
        return pathToUtf8(path.parent_path());
    } catch (...) {
        // A text that is no path opens the system's own folder.
        return {};
    }
}

std::string runFileDialog(const vesh::platform::FileDialogRequest& request) {
    try {
        vesh::platform::FileDialogRequest shown = request;
        shown.startFolder = dialogStartFolder(request.startFolder);
        // Only the first file is returned below, so multiple selection is switched off whatever
        // the request says.
        shown.multiple = false;
        const auto files = showFileDialog(shown);
        return files.empty() ? std::string() : files.front();
    } catch (...) {
        return {};
    }
}

std::string chooseWavFile(const vesh::platform::DialogOwner& owner, const std::string& startPath) {
    return runFileDialog(dialogRequest(kUserIrDialog, owner, startPath));
}

}  // namespace OlvarenVesh
