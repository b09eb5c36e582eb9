/*
 * Reads pack manifests and microphone lists from JSON into structs, turning file and parse
 * failures into message text. Both file readers go through readJsonFile, then check each value's
 * type before converting it, and both pass a "mics" array to parseMicList. Manifest parsing stops
 * at the first problem and compiles the file-name template only after every field has been read,
 * so a manifest that carries an error can be partly filled.
 */
#include "plugin/cab/packs/pack_manifest.h"

#include <fstream>
#include <iterator>
#include <system_error>

#include "plugin/cab/packs/file_name_template.h"
#include "plugin/core/json_limits.h"

namespace vesh::dsp {

namespace {

using nlohmann::json;

constexpr const char* kPackFormat = "olvaren-cab-pack";

// Messages show the file name without its folder. This relies on native() being a std::string, as
// on POSIX platforms.
std::string ownName(const std::filesystem::path& path) { return path.filename().native(); }

// The keys read as text: a value of another type must reject the file
// with a message, never reach nlohmann's throwing conversion.
bool readText(const json& object, const char* key, std::string& out, bool& wrongType) {
    const auto it = object.find(key);
    // A missing key is no type error and leaves `out` alone, so a default such as unit "in"
    // survives.
    if (it == object.end()) return false;
    if (!it->is_string()) {
        // The flag is set here and not cleared on success, so one flag can serve several reads in
        // a row.
        wrongType = true;
        return false;
    }
    out = it->get<std::string>();
    return true;
}

}  // namespace

bool readJsonFile(const std::filesystem::path& path, json& value) {
    try {
        std::ifstream in(path, std::ios::binary);
        if (!in) return false;
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Reaching the end of the file is normal here; only a real read error sets bad().
        if (in.bad()) return false;
        json parsed = OlvarenVesh::parseJsonLimited(text);
        if (parsed.is_discarded()) return false;
        // Assigned only after a full parse, so the caller's value is unchanged after a parse
        // failure.
        value = std::move(parsed);
        return true;
    } catch (...) {
        return false;
    }
}

CabPackManifest readPackManifest(const std::filesystem::path& packJson) {
    json value;
    if (readJsonFile(packJson, value)) return parsePackManifest(value);
    CabPackManifest manifest;
    // readJsonFile returns only a bool, so an unreadable file and a malformed one share this
    // message.
    manifest.error = ownName(packJson) + ": missing or not JSON";
    return manifest;
}

CabPackManifest parsePackManifest(const json& value) {
    CabPackManifest m;
    // Returns a copy of the manifest as filled so far, which lets callers still see the fields
    // read before the error.
    auto fail = [&m](std::string message) {
        m.error = std::move(message);
        return m;
    };
    if (!value.is_object()) return fail("manifest is not a JSON object");
    m.json = value;

    bool wrongType = false;
    std::string format;
    readText(value, "format", format, wrongType);
    // A missing or non-string format leaves the text empty, so this comparison rejects those cases
    // too, before wrongType is tested for the name.
    if (format != kPackFormat) return fail("format is not \"olvaren-cab-pack\"");

    const auto code = value.find("code");
    if (code == value.end() || !code->is_number_integer()) return fail("\"code\" (integer) missing");
    const uint64_t bits = code->is_number_unsigned() ? code->get<uint64_t>()
                                                     : static_cast<uint64_t>(code->get<int64_t>());
    // Keeps the low 32 bits instead of rejecting large codes: 4294967295 becomes -1 and 4294967298
    // becomes 2.
    m.code = static_cast<int32_t>(static_cast<uint32_t>(bits));

    readText(value, "name", m.name, wrongType);
    if (wrongType) return fail("\"name\" must be a string");
    if (m.name.empty()) return fail("\"name\" missing");

    if (const auto fileName = value.find("file_name"); fileName != value.end()) {
        if (!fileName->is_string()) return fail("\"file_name\" must be a string");
        m.fileName = fileName->get<std::string>();
    }
    readText(value, "unit", m.unit, wrongType);
    if (wrongType) return fail("\"unit\" must be a string");

    if (const auto aliases = value.find("preamp_aliases"); aliases != value.end()) {
        if (!aliases->is_object()) return fail("\"preamp_aliases\" must be an object");
        // Aliases are read leniently: an entry whose target is not a string is skipped and the
        // manifest stays usable.
        for (const auto& [key, target] : aliases->items())
            if (target.is_string()) m.preampAliases[key] = target.get<std::string>();
    }
    if (const auto mics = value.find("mics"); mics != value.end()) {
        std::string message;
        if (!parseMicList(*mics, m.mics, message)) return fail(message);
    }
    compileFileNameTemplate(m);
    return m;
}

bool parseMicList(const json& mics, std::vector<CabMicInfo>& out, std::string& message) {
    if (!mics.is_array()) {
        message = "\"mics\" must be an array";
        return false;
    }
    for (const json& item : mics) {
        // For an item that is not an object both iterators are end(), and the test below rejects
        // it before either is dereferenced.
        const auto token = item.is_object() ? item.find("token") : item.end();
        const auto name = item.is_object() ? item.find("name") : item.end();
        if (!item.is_object() || token == item.end() || !token->is_string() || name == item.end() ||
            !name->is_string()) {
            message = "a mic needs \"token\" and \"name\" strings";
            return false;
        }
        CabMicInfo mic;
        mic.token = token->get<std::string>();
        mic.name = name->get<std::string>();
        bool wrongType = false;
        readText(item, "type", mic.type, wrongType);
        if (wrongType) {
            message = "mic \"type\" must be a string";
            return false;
        }
        readText(item, "confidence", mic.confidence, wrongType);
        if (wrongType) {
            message = "mic \"confidence\" must be a string";
            return false;
        }
        // Unlike type and confidence, a malformed "formerly" is ignored, as are its elements that
        // are not strings.
        if (const auto formerly = item.find("formerly"); formerly != item.end() && formerly->is_array())
            for (const json& former : *formerly)
                if (former.is_string()) mic.formerly.push_back(former.get<std::string>());
        if (mic.token.empty() || mic.name.empty()) {
            message = "empty mic token / name";
            return false;
        }
        out.push_back(std::move(mic));
    }
    return true;
}

std::vector<CabMicInfo> readMicList(const std::filesystem::path& micsJson, std::string* message) {
    auto report = [message](std::string text) {
        if (message) *message = std::move(text);
        return std::vector<CabMicInfo>{};
    };
    std::error_code ec;
    // With the error_code overload a failed status query counts as no regular file instead of
    // throwing.
    if (!std::filesystem::is_regular_file(micsJson, ec)) return report("no " + ownName(micsJson));
    json value;
    if (!readJsonFile(micsJson, value) || !value.is_object()) return report(ownName(micsJson) + ": not JSON");

    std::vector<CabMicInfo> list;
    std::string problem;
    const auto mics = value.find("mics");
    // An object without "mics" is a valid empty list. One bad element discards the whole list
    // here, including the microphones already parsed before it.
    if (!parseMicList(mics == value.end() ? json::array() : *mics, list, problem)) return report(problem);
    if (message) message->clear();
    return list;
}

}  // namespace vesh::dsp
