#include "plugin/editor/query_json.h"

#include <nlohmann/json.hpp>

#include "plugin/controller/olvaren_vesh_controller.h"

namespace OlvarenVesh {

namespace {

nlohmann::json ampStatus(const OlvarenVeshController& controller) {
    // The current preset's missing amp comes before the package named by
    // the restored processor state.
    const std::string& missing =
        controller.missingAmp.empty() ? controller.stateMissingPackage : controller.missingAmp;
    return nlohmann::json{{"missingPackage", missing}};
}

}  // namespace

std::string queryJson(std::string_view fn, const OlvarenVeshController& controller) {
    if (fn == "getAmpStatus")
        return ampStatus(controller).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return {};
}

}  // namespace OlvarenVesh
