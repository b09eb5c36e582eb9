#pragma once

namespace vstwebview {
class Webview;
}

namespace OlvarenVesh {

class OlvarenVeshController;

// Rows 2 to 7: getAmpChannels, getAmps, getAmpPanel, getAmpStatus,
// selectAmpChannel, selectAmp.
void bindAmpRows(vstwebview::Webview* webview, OlvarenVeshController* controller);

}  // namespace OlvarenVesh
