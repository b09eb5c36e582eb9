/*
 * Turns the HTTP reply of an update check into a CheckResult. makeResult sorts the outcome by
 * transport success, status code and body, and parseVersionResponse takes the body apart. Only a
 * bad version rejects the whole reply: an unacceptable link is emptied and the notes are cleaned
 * and shortened, so the release is still reported.
 */
#include "plugin/update/reply_checks.h"

#include "plugin/core/json_limits.h"
#include "plugin/update/version_text.h"

namespace OlvarenVesh::Update {

namespace {

constexpr std::size_t kMinUrlBytes = 9;
constexpr std::size_t kMaxUrlBytes = 2048;
constexpr std::size_t kMaxNotesBytes = 280;
constexpr std::size_t kNotesCut = 277;

bool isBlankOrControl(unsigned char c) { return c <= 0x20 || c == 0x7F; }

}  // namespace

CheckResult makeResult(bool ok, std::uint32_t statusCode, const std::string& body, std::int64_t now) {
    CheckResult result;
    result.checked_at = now;
    if (!ok) {
        result.kind = kCheckFailed;
        return result;
    }
    VersionInfo info;
    if (statusCode >= 200 && statusCode <= 299 && parseVersionResponse(body, info)) {
        result.kind = kCheckRelease;
        result.version = std::move(info.version);
        result.url = std::move(info.url);
        result.notes = std::move(info.notes);
        return result;
    }
    // Only a 404 means that there is no release; a 2xx reply whose body does not parse counts as a
    // failed check, like any other status.
    result.kind = statusCode == 404 ? kCheckNoRelease : kCheckFailed;
    return result;
}

bool parseVersionResponse(const std::string& body, VersionInfo& out) {
    const auto doc = parseJsonLimited(body);
    if (doc.is_discarded() || !doc.is_object()) return false;
    VersionInfo info;
    info.version = stringMember(doc, "version");
    if (!isValidVersion(info.version)) return false;
    info.url = stringMember(doc, "url");
    if (!isSafeHttpsUrl(info.url)) info.url.clear();
    info.notes = sanitizeNotes(stringMember(doc, "notes"));
    // Assigned only after the version has passed, so a false return leaves the caller's value
    // untouched.
    out = std::move(info);
    return true;
}

bool isSafeHttpsUrl(const std::string& text) {
    if (text.size() < kMinUrlBytes || text.size() > kMaxUrlBytes) return false;
    if (text.compare(0, 8, "https://") != 0) return false;
    for (unsigned char c : text) {
        if (isBlankOrControl(c)) return false;
        switch (c) {
            case '"':
            case '\'':
            case '<':
            case '>':
            case '\\':
            case '`':
                return false;
            default:
                break;
        }
    }
    return true;
}

std::string sanitizeNotes(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (isBlankOrControl(c)) {
            // A run of blanks and control bytes becomes one space, and a leading run vanishes: "\n
            // a\r\n\tb" gives "a b".
            if (!out.empty() && out.back() != ' ') out.push_back(' ');
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    if (out.size() <= kMaxNotesBytes) return out;
    // 277 bytes plus the three dots make the limit of 280. If the first byte to be dropped
    // continues a UTF-8 character, the cut moves back to that character's lead byte: with a
    // three-byte character at 276 to 278 it lands on 276, and the result has 279 bytes.
    std::size_t cut = kNotesCut;
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
    out.resize(cut);
    out += "...";
    return out;
}

std::string stringMember(const nlohmann::json& value, const std::string& key) {
    if (!value.is_object()) return {};
    const auto it = value.find(key);
    if (it == value.end() || !it->is_string()) return {};
    return it->get_ref<const std::string&>();
}

}  // namespace OlvarenVesh::Update
