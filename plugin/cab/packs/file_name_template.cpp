/*
 * Turns a pack's file name template into a regular expression with one capture group per field.
 * The template is split at spaces, each part is checked and translated, and only a complete
 * expression is compiled.
 */
#include "plugin/cab/packs/file_name_template.h"

#include <set>

#include "plugin/cab/packs/cab_text.h"

namespace vesh::dsp {

namespace {

// Runs of spaces yield no empty parts, which is why the caller may read part.front() unchecked.
std::vector<std::string> splitAtSpace(const std::string& text) {
    std::vector<std::string> parts;
    std::string current;
    for (char c : text) {
        if (isAsciiSpace(c)) {
            if (!current.empty()) parts.push_back(std::move(current));
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty()) parts.push_back(std::move(current));
    return parts;
}

bool fail(std::string& error, std::string message) {
    error = std::move(message);
    return false;
}

}  // namespace

// "{position} {mic} {offset}in {distance}in {preamp}" becomes
// ^(\S+)\s+(\S+)\s+([0-9.]+)in\s+([0-9.]+)in\s+(.+)\.wav$. Field k in the list belongs to group k
// + 1, so each part must add exactly one group.
bool fileNameExpression(const std::string& fileName, const std::string& unit, std::string& expression,
                        std::vector<std::string>& fields, std::string& error) {
    fields.clear();
    const std::vector<std::string> parts = splitAtSpace(fileName);
    if (unit != "in") return fail(error, "unit \"" + unit + "\": only \"in\" is supported");

    expression.assign(1, '^');
    std::set<std::string> seen;
    for (size_t i = 0; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        const size_t close = part.find('}');
        // close == 1 is the empty field "{}".
        if (part.front() != '{' || close == std::string::npos || close == 1)
            return fail(error, "file_name part \"" + part + "\" is not {field}");
        const std::string name = part.substr(1, close - 1);
        const std::string suffix = part.substr(close + 1);
        if (!seen.insert(name).second) return fail(error, "file_name repeats {" + name + "}");
        // Letters need no escaping, so the suffix can go into the expression as it is.
        for (char c : suffix)
            if (!isAsciiLetter(c)) return fail(error, "file_name suffix \"" + suffix + "\": letters only");
        const bool numeric = name == "offset" || name == "distance";
        if (numeric && suffix != unit)
            return fail(error, "{" + name + "} must be followed by the unit \"" + unit + "\"");

        if (i > 0) expression += "\\s+";
        // Only a last field without a suffix may contain spaces, as in "Clean Drive"; elsewhere a
        // space ends the field.
        if (numeric)
            expression += "([0-9.]+)";
        else if (i + 1 == parts.size() && suffix.empty())
            expression += "(.+)";
        else
            expression += "(\\S+)";
        expression += suffix;
        fields.push_back(name);
    }
    for (const char* required : {"position", "mic", "offset", "distance", "preamp"})
        if (!seen.count(required)) return fail(error, std::string("file_name lacks {") + required + "}");
    expression += "\\.wav$";
    return true;
}

bool compileFileNameTemplate(CabPackManifest& manifest) {
    std::string expression;
    if (!fileNameExpression(manifest.fileName, manifest.unit, expression, manifest.fields, manifest.error))
        return false;
    // std::regex throws on a pattern it cannot build, and the failure is reported through error
    // instead.
    try {
        manifest.pattern = std::regex(expression, std::regex::ECMAScript | std::regex::icase);
    } catch (...) {
        return fail(manifest.error, "file_name: bad pattern");
    }
    return true;
}

}  // namespace vesh::dsp
