#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/file_dialog.h"

namespace vstwebview {
class Webview;
}

namespace OlvarenVesh::tone3000 {

class BrowserWindows;
class ImportQueue;

// Readers of the page's arguments that never fail. argString: the element
// when it is a JSON string, else the empty text. argNumber: any JSON number
// truncated toward zero; 0 for anything else, for values not above 0 (NaN
// too) and from 9e15 on, where a double no longer holds every integer.
std::string argString(const nlohmann::json& args, std::size_t position);
std::uint64_t argNumber(const nlohmann::json& args, std::size_t position);

// The import dialog of the editor page and of the TONE3000 window: several
// .nam, .wav or .zip files from the Downloads folder, queued in `queue` where
// they lie. {"ok": queued > 0, "queued": n}, or {"ok": false, "cancelled":
// true} when no file came back. Other files get a note in the import log.
nlohmann::json importFilesDialog(ImportQueue& queue, const vesh::platform::DialogOwner& owner);

}  // namespace OlvarenVesh::tone3000

namespace OlvarenVesh {

// Binds t3kStatus, t3kOpenBrowser, t3kCloseBrowser, t3kOpenExternal,
// t3kImportFiles, t3kDropBegin, t3kDropChunk, t3kDropEnd, t3kDropAbort and
// t3kClearBrowserData, in this order, over `windows` and their queue
// (without: the process's). `owner` is the key of this editor's TONE3000
// window; it is only compared, never followed.
void veshBindTone3000Functions(vstwebview::Webview* webview, std::uint64_t owner, tone3000::BrowserWindows& windows);
void veshBindTone3000Functions(vstwebview::Webview* webview, std::uint64_t owner);

}  // namespace OlvarenVesh
