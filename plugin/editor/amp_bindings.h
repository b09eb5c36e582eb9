#pragma once

namespace vstwebview {
class Webview;
}

namespace OlvarenVesh {

class AmpSelection;

// Rows 2 to 7: getAmpChannels, getAmps, getAmpPanel, getAmpStatus,
// selectAmpChannel, selectAmp.
void bindAmpRows(vstwebview::Webview* webview, AmpSelection* amps);

}  // namespace OlvarenVesh
