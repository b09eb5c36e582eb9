/*
 * Splits addresses into scheme, host and origin and bases the window's page rules on the result.
 * The checks compare the parsed host, not the raw text, so a domain name in a path or query does
 * not count.
 */
#include "plugin/tone3000/browser_urls.h"

#include "plugin/core/service_settings.h"

namespace OlvarenVesh::tone3000 {

std::string asciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool splitUrl(std::string_view url, std::string& scheme, std::string& host, std::string& origin) {
    scheme.clear();
    host.clear();
    origin.clear();
    if (url.size() <= 2) return false;
    const std::size_t mark = url.find("://");
    if (mark == std::string_view::npos || mark == 0) return false;
    scheme = asciiLower(url.substr(0, mark));

    std::string_view authority = url.substr(mark + 3);
    authority = authority.substr(0, authority.find_first_of("/?#\\"));
    // The last '@' ends the user information: a@b@c has the host c.
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    origin = scheme + "://" + asciiLower(authority);

    if (!authority.empty() && authority.front() == '[') {
        const std::size_t close = authority.find(']');
        // A bracket that is never closed leaves the host empty, and the split fails.
        if (close != std::string_view::npos) host = asciiLower(authority.substr(0, close + 1));
    } else {
        // Without a colon, find gives npos and substr takes the whole authority.
        host = asciiLower(authority.substr(0, authority.find(':')));
    }
    return !host.empty();
}

bool isWebAddress(std::string_view url) {
    std::string scheme, host, origin;
    return splitUrl(url, scheme, host, origin) && (scheme == "http" || scheme == "https");
}

bool isAllowedPage(std::string_view url) { return isWebAddress(url) || asciiLower(url) == "about:blank"; }

bool isTone3000Url(std::string_view url, std::string_view domain) {
    std::string scheme, host, origin;
    if (domain.empty() || !splitUrl(url, scheme, host, origin) || scheme != "https") return false;
    const std::string lowerDomain = asciiLower(domain);
    if (host == lowerDomain) return true;
    const std::string suffix = "." + lowerDomain;
    // The leading dot forces a label boundary: for the domain a.b, x.a.b passes and xa.b does not.
    // The size test rejects a host that is only the suffix.
    return host.size() > suffix.size() && host.compare(host.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool isTone3000Url(std::string_view url) { return isTone3000Url(url, buildServiceSettings().tone3000Domain); }

}  // namespace OlvarenVesh::tone3000
