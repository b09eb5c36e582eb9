#pragma once

namespace vstwebview {
class Webview;
}

namespace OlvarenVesh {

class EditorServices;
class UserIrSlots;

// Rows 12 to 16: the user IR slot and capture chain functions.
void bindUserIrAndChainRows(vstwebview::Webview* webview, EditorServices* services);
// Rows 19 to 30: getUserIrInfo, loadLibraryIr and the library functions.
void bindLibraryRows(vstwebview::Webview* webview, UserIrSlots* irs);

}  // namespace OlvarenVesh
