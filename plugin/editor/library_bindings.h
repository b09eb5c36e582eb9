#pragma once

namespace vstwebview {
class Webview;
}

namespace OlvarenVesh {

class OlvarenVeshController;

// Rows 12 to 16: the user IR slot and capture chain functions.
void bindUserIrAndChainRows(vstwebview::Webview* webview, OlvarenVeshController* controller);
// Rows 19 to 30: getUserIrInfo, loadLibraryIr and the library functions.
void bindLibraryRows(vstwebview::Webview* webview, OlvarenVeshController* controller);

}  // namespace OlvarenVesh
