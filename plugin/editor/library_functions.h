#pragma once

#include <nlohmann/json.hpp>

namespace vstwebview {
class Webview;
}

namespace OlvarenVesh {

class OlvarenVeshController;

// The page's user IR, capture chain and library functions. Each takes the
// page's argument array and answers one JSON value; none throws.

nlohmann::json uiGetUserIr(OlvarenVeshController& controller, const nlohmann::json& args);
nlohmann::json uiChooseUserIr(OlvarenVeshController& controller, vstwebview::Webview* webview,
                              const nlohmann::json& args);
nlohmann::json uiClearUserIr(OlvarenVeshController& controller, const nlohmann::json& args);
nlohmann::json uiLoadLibraryIr(OlvarenVeshController& controller, const nlohmann::json& args);

nlohmann::json uiVeshChain(OlvarenVeshController& controller, const nlohmann::json& args);
nlohmann::json uiVeshChainChoose(OlvarenVeshController& controller, vstwebview::Webview* webview,
                                 const nlohmann::json& args);

nlohmann::json uiLibInfo();
nlohmann::json uiLibList(const nlohmann::json& args);
nlohmann::json uiLibSearch(const nlohmann::json& args);
nlohmann::json uiLibSetFavorite(const nlohmann::json& args);
nlohmann::json uiLibSetTags(const nlohmann::json& args);
nlohmann::json uiLibImport(vstwebview::Webview* webview);
nlohmann::json uiLibExport(vstwebview::Webview* webview, const nlohmann::json& args);
nlohmann::json uiLibReveal(const nlohmann::json& args);

}  // namespace OlvarenVesh
