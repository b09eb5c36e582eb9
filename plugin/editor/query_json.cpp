#include "plugin/editor/query_json.h"

#include <nlohmann/json.hpp>

#include "plugin/amp/catalogue/amp_catalogue_access.h"
#include "plugin/controller/interfaces/editor_services.h"
#include "plugin/core/data_folders.h"
#include "plugin/editor/amp_functions.h"
#include "plugin/editor/fx_cab_functions.h"
#include "plugin/editor/library_functions.h"

namespace OlvarenVesh {

namespace {

nlohmann::json ampCatalogJson() {
    nlohmann::json dirs = nlohmann::json::array();
    for (const auto& folder : ampFolders()) dirs.push_back(pathToUtf8(folder));
    return nlohmann::json{{"dirs", dirs}, {"log", ampCatalogueLog()}};
}

}  // namespace

std::string queryJson(std::string_view fn, EditorServices& services) {
    nlohmann::json answer;
    try {
        if (fn == "getAmps")
            answer = uiGetAmps(services);
        else if (fn == "getAmpChannels")
            answer = uiGetAmpChannels();
        else if (fn == "getCabSources")
            answer = uiGetCabSources();
        else if (fn == "getChain")
            answer = services.veshChain("state", nlohmann::json::array());
        else if (fn == "libInfo")
            answer = uiLibInfo();
        else if (fn == "ampCatalog")
            answer = ampCatalogJson();
        else if (fn == "getAmpStatus")
            answer = uiGetAmpStatus(services);
        else
            return {};
    } catch (...) {
        // The message stays unhandled rather than ending the host.
        return {};
    }
    // A text with bytes that are not UTF-8 (a scan log line, a path) must
    // not make the dump throw inside the host's message call.
    return answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace OlvarenVesh
