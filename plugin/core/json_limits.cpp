/*
 * Hands the text to nam::parseJsonDepthLimited and turns the outcome into a JsonRefusal and a
 * message, each written only where the caller passed a pointer.
 */
#include "plugin/core/json_limits.h"

namespace OlvarenVesh {

nlohmann::json parseJsonLimited(std::string_view text, JsonRefusal* refusal, std::string* message) {
    nlohmann::json value;
    std::string error;
    bool tooDeep = false;
    const bool parsed = nam::parseJsonDepthLimited(text, value, error, &tooDeep);
    if (refusal) *refusal = parsed ? JsonRefusal::none : (tooDeep ? JsonRefusal::tooDeep : JsonRefusal::syntax);
    if (message) *message = parsed ? std::string() : error;
    return value;
}

}  // namespace OlvarenVesh
