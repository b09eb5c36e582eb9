#pragma once

#include <string>

#include "platform/file_dialog.h"

namespace vstwebview {
class Webview;
}

namespace OlvarenVesh {

// One of the page's file dialogs: what the user reads and the one file type
// it offers besides all files.
struct LibraryDialogRow {
    const char* title;
    const char* filterName;
    const char* pattern;  // "*." and the extension
    bool save;
    const char* proposedName;  // save only; null for none
};

inline constexpr LibraryDialogRow kUserIrDialog{"Load cab impulse response", "WAV impulse response (*.wav)", "*.wav",
                                                false, nullptr};
inline constexpr LibraryDialogRow kChainCaptureDialog{"Load a NAM capture into the chain", "NAM capture (*.nam)",
                                                      "*.nam", false, nullptr};
inline constexpr LibraryDialogRow kLibraryImportDialog{"Import captures and IRs", "Library zip (*.zip)", "*.zip", false,
                                                       nullptr};
inline constexpr LibraryDialogRow kLibraryExportDialog{"Export captures and IRs", "Library zip (*.zip)", "*.zip", true,
                                                       "OlvarenVesh library.zip"};

// The calling web view's window and its type; no owner without a web view.
vesh::platform::DialogOwner dialogOwner(const vstwebview::Webview* webview);

// The request of a row: a save row's default extension is its pattern
// without "*.".
vesh::platform::FileDialogRequest dialogRequest(const LibraryDialogRow& row, const vesh::platform::DialogOwner& owner,
                                                const std::string& startPath);

// The folder a dialog opens in: an existing folder (links followed) as it
// is, anything else its parent; empty for an empty start.
std::string dialogStartFolder(const std::string& startPath);

// Shows one dialog from startPath's folder; the chosen file's UTF-8 path, or
// empty when the user cancelled or the dialog could not be shown.
std::string runFileDialog(const vesh::platform::FileDialogRequest& request);

std::string chooseWavFile(const vesh::platform::DialogOwner& owner, const std::string& startPath);

}  // namespace OlvarenVesh
