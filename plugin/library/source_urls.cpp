/*
 * Strips an address down to what may be kept in a source record. cleanSourceUrl works in place on
 * a bounded copy: fragment first, then user information, then the query, where isSensitiveQueryKey
 * decides on each parameter by its key alone. Parameters that stay keep their order and their
 * original encoding.
 */
#include "plugin/library/source_urls.h"

#include <algorithm>
#include <array>

#include "plugin/library/download_names.h"
#include "plugin/library/library_paths.h"

namespace OlvarenVesh {

namespace {

constexpr std::size_t kMaxAddressBytes = 4096;

}  // namespace

bool isSensitiveQueryKey(std::string_view key) {
    static constexpr std::array<std::string_view, 22> kNames = {
        "code",     "state", "key",     "apikey",     "api_key",     "auth", "sig",   "signature",
        "policy",   "session", "sessionid", "jwt",     "password",    "pass", "pwd",   "credential",
        "credentials", "otp", "nonce",   "expires",    "key-pair-id", "authorization"};
    // Decoding comes first, so a key spelled "%74oken" is still recognised as "token".
    const std::string lower = lowerAscii(percentDecode(key, true));
    for (const auto name : kNames)
        if (lower == name) return true;
    if (lower.rfind("x-amz-", 0) == 0 || lower.rfind("x-goog-", 0) == 0) return true;
    // These match anywhere, so "access_token" is caught; the short names above must match whole,
    // or "keyword" would fall to "key".
    for (const std::string_view part : {"token", "secret", "signature", "password"})
        if (lower.find(part) != std::string::npos) return true;
    return false;
}

std::string cleanSourceUrl(std::string_view address) {
    std::string url(address.substr(0, kMaxAddressBytes));
    if (lowerAscii(std::string_view(url).substr(0, 5)) == "data:") return "data:";
    if (const std::size_t hash = url.find('#'); hash != std::string::npos) url.erase(hash);

    if (const std::size_t scheme = url.find("://"); scheme != std::string::npos) {
        const std::size_t start = scheme + 3;
        const std::size_t end = std::min(url.find_first_of("/?", start), url.size());
        const std::size_t at = url.rfind('@', end == 0 ? 0 : end - 1);
        if (at != std::string::npos && at >= start && at < end) url.erase(start, at - start + 1);
    }

    const std::size_t question = url.find('?');
    if (question == std::string::npos) return url;
    const std::string query = url.substr(question + 1);
    std::string kept;
    std::size_t begin = 0;
    while (begin <= query.size()) {
        const std::size_t end = std::min(query.find('&', begin), query.size());
        const std::string_view parameter = std::string_view(query).substr(begin, end - begin);
        begin = end + 1;
        if (parameter.empty()) continue;
        if (isSensitiveQueryKey(parameter.substr(0, parameter.find('=')))) continue;
        if (!kept.empty()) kept += '&';
        kept += parameter;
    }
    // "?a=1&token=x&&b=2" ends as "?a=1&b=2"; when no parameter is left, the question mark goes
    // too.
    url.erase(question);
    if (!kept.empty()) url += "?" + kept;
    return url;
}

}  // namespace OlvarenVesh
