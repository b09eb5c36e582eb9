#pragma once

#include <nlohmann/json.hpp>

namespace vstwebview {
class Webview;
}

namespace OlvarenVesh {

class ChainCommands;
class UserIrSlots;

// The page's user IR, capture chain and library functions. Each takes the
// page's argument array and answers one JSON value; none throws.

nlohmann::json uiGetUserIr(UserIrSlots& irs, const nlohmann::json& args);
nlohmann::json uiChooseUserIr(UserIrSlots& irs, vstwebview::Webview* webview, const nlohmann::json& args);
nlohmann::json uiClearUserIr(UserIrSlots& irs, const nlohmann::json& args);
nlohmann::json uiLoadLibraryIr(UserIrSlots& irs, const nlohmann::json& args);

nlohmann::json uiVeshChain(ChainCommands& chain, const nlohmann::json& args);
nlohmann::json uiVeshChainChoose(ChainCommands& chain, vstwebview::Webview* webview,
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
