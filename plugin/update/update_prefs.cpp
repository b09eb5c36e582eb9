#include "plugin/update/update_prefs.h"

#include "plugin/update/reply_checks.h"
#include "plugin/update/version_text.h"

namespace OlvarenVesh::Update {

using nlohmann::json;

namespace {

bool readCache(const json& value, CheckResult& out) {
    if (!value.is_object()) return false;
    const auto kind = value.find("kind");
    const auto at = value.find("checked_at");
    if (kind == value.end() || !kind->is_string() || at == value.end() || !at->is_number_integer()) return false;
    // An unsigned stamp beyond the signed range is no time this checker wrote.
    if (at->is_number_unsigned() && at->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) return false;
    const std::int64_t checkedAt = at->get<std::int64_t>();
    const std::string& text = kind->get_ref<const std::string&>();
    CheckResult result;
    result.checked_at = checkedAt;
    if (text == "release") {
        result.kind = kCheckRelease;
        result.version = stringMember(value, "version");
        if (!isValidVersion(result.version)) return false;
        result.url = stringMember(value, "url");
        if (!isSafeHttpsUrl(result.url)) result.url.clear();
        result.notes = sanitizeNotes(stringMember(value, "notes"));
    } else if (text == "none") {
        result.kind = kCheckNoRelease;
    } else if (text == "error") {
        result.kind = kCheckFailed;
    } else {
        return false;
    }
    out = std::move(result);
    return true;
}

}  // namespace

bool isFresh(const CheckResult& cache, std::int64_t t) {
    if (cache.kind == kCheckNothingKnown || cache.checked_at <= 0 || t < cache.checked_at) return false;
    const std::int64_t lifetime = cache.kind == kCheckFailed ? kErrorFreshSeconds : kResultFreshSeconds;
    return t - cache.checked_at < lifetime;
}

void prefsFromJson(const json& section, Prefs& prefs, CheckResult& cache, bool enabledByDefault) {
    prefs = Prefs{};
    prefs.enabled = enabledByDefault;
    cache = CheckResult{};
    if (!section.is_object()) return;
    if (const auto it = section.find("enabled"); it != section.end() && it->is_boolean()) prefs.enabled = it->get<bool>();
    if (const auto it = section.find("skip_version"); it != section.end() && it->is_string()) {
        const std::string& text = it->get_ref<const std::string&>();
        if (isValidVersion(text)) prefs.skip_version = text;
    }
    if (const auto it = section.find("remind_until"); it != section.end() && it->is_number_integer()) {
        if (!it->is_number_unsigned() || it->get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX))
            prefs.remind_until = it->get<std::int64_t>();
    }
    if (const auto it = section.find("cache"); it != section.end()) readCache(*it, cache);
}

json cacheJson(const CheckResult& cache) {
    json out = {{"kind", kindName(cache.kind)}, {"checked_at", cache.checked_at}};
    if (cache.kind == kCheckRelease) {
        out["version"] = cache.version;
        out["url"] = cache.url;
        out["notes"] = cache.notes;
    }
    return out;
}

json prefsToJson(const Prefs& prefs, const CheckResult& cache) {
    json out = {{"enabled", prefs.enabled}, {"skip_version", prefs.skip_version}, {"remind_until", prefs.remind_until}};
    if (cache.kind != kCheckNothingKnown) out["cache"] = cacheJson(cache);
    return out;
}

std::string kindName(std::int32_t kind) {
    switch (kind) {
        case kCheckRelease: return "release";
        case kCheckNoRelease: return "none";
        case kCheckFailed: return "error";
        default: return "";
    }
}

json& updateSection(json& document) {
    json& section = document["update"];
    if (!section.is_object()) section = json::object();
    return section;
}

}  // namespace OlvarenVesh::Update
