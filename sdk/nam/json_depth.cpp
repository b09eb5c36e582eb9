#include "sdk/nam/json_depth.h"

namespace nam {

bool parseJsonDepthLimited(std::string_view text, nlohmann::json& out, std::string& error, bool* tooDeep) {
    using json = nlohmann::json;
    bool deeper = false;
    // Returning false drops the value, so nothing below the limit is built;
    // the rest of the text is still scanned for the answer.
    const json::parser_callback_t limit = [&deeper](int depth, json::parse_event_t event, json&) {
        if (deeper) return false;
        if ((event == json::parse_event_t::object_start || event == json::parse_event_t::array_start) &&
            depth >= kMaxJsonDepth)
            deeper = true;
        return !deeper;
    };
    if (tooDeep) *tooDeep = false;
    try {
        out = json::parse(text.begin(), text.end(), limit, /*allow_exceptions=*/true, /*ignore_comments=*/false);
    } catch (const json::exception& e) {
        // Not only parse_error: a number too large for a double is out_of_range.
        out = json(json::value_t::discarded);
        error = e.what();
    }
    if (deeper) {
        out = json(json::value_t::discarded);
        error = kJsonTooDeepMessage;
        if (tooDeep) *tooDeep = true;
        return false;
    }
    return !out.is_discarded();
}

}  // namespace nam
