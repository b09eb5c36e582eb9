/*
 * Fills in the JSON result of an import and turns it into one line of text for people. addSkipped
 * collects refused entries while the import runs, importResult closes a failed run, and
 * importSummary reads the finished object. The summary treats members that are missing or of
 * another type as empty, so a partly filled result can still be described.
 */
#include "plugin/library/download_import.h"

namespace OlvarenVesh {

using nlohmann::json;

namespace {

std::string textOf(const json& result, const char* key) {
    const auto it = result.find(key);
    return it != result.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::size_t countOf(const json& result, const char* key) {
    const auto it = result.find(key);
    return it != result.end() && it->is_array() ? it->size() : 0;
}

std::int64_t numberOf(const json& result, const char* key) {
    const auto it = result.find(key);
    return it != result.end() && it->is_number_integer() ? it->get<std::int64_t>() : 0;
}

// The words bring their own leading blank; 0 takes the plural.
std::string counted(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + (n == 1 ? one : many);
}

}  // namespace

// The first call creates the list: a missing member starts as null, and push_back turns null into
// an array.
void addSkipped(RunningImport& run, const std::string& name, const std::string& reason) {
    run.result["skipped"].push_back({{"name", name}, {"reason", reason}});
}

// "ok" and "error" must be set before the summary, which is built from them. The caller gets a
// copy; run.result keeps the same values.
json importResult(RunningImport& run, const std::string& error) {
    run.result["ok"] = false;
    run.result["error"] = error;
    run.result["summary"] = importSummary(run.result);
    return run.result;
}

std::string importSummary(const json& result) {
    try {
        if (!result.is_object()) return ": not imported -- unknown error";
        const std::string name = textOf(result, "name");
        const auto ok = result.find("ok");
        // Success needs a boolean true; a missing "ok" reads as failure.
        if (ok == result.end() || !ok->is_boolean() || !ok->get<bool>()) {
            const std::string error = textOf(result, "error");
            return name + ": not imported -- " + (error.empty() ? "unknown error" : error);
        }
        const std::size_t captures = countOf(result, "captures");
        const std::size_t irs = countOf(result, "irs");
        const std::string folder = textOf(result, "folder");
        // "kind" decides only when the result does not hold both sorts.
        const std::string place = captures > 0 && irs > 0 ? folder + " (Captures and IRs)"
                                  : textOf(result, "kind") == "irs" ? "IRs/" + folder
                                                                     : "Captures/" + folder;
        std::string text = name + ": ";
        if (captures + irs > 0) {
            std::string counts;
            if (captures > 0) counts = counted(captures, " capture", " captures");
            if (irs > 0) counts += (counts.empty() ? "" : " + ") + counted(irs, " IR", " IRs");
            text += counts + " \u2192 " + place;
            if (const std::int64_t existing = numberOf(result, "existing"); existing > 0)
                text += ", " + std::to_string(existing) + " already there";
        } else {
            text += "already in the library (" + place + ")";
        }
        if (countOf(result, "licences") > 0) text += ", licence / readme kept";
        if (const std::size_t skipped = countOf(result, "skipped"); skipped > 0)
            text += ", " + counted(skipped, " other file", " other files") + " skipped";
        return text;
    } catch (...) {
        return {};
    }
}

}  // namespace OlvarenVesh
