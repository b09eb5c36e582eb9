#pragma once

namespace vstwebview {
class Webview;
}

namespace OlvarenVesh {

// Rows 8 to 11: getFxTypes, getFxLayout, getCabSources, describeCab.
void bindFxAndCabRows(vstwebview::Webview* webview);

}  // namespace OlvarenVesh
