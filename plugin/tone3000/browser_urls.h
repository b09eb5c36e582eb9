#pragma once

#include <string>
#include <string_view>

namespace OlvarenVesh::tone3000 {

// Address rules of the TONE3000 window, also used by the editor's TONE3000
// functions. Host tests compare lower-cased hosts.

// A copy with A-Z turned to a-z and nothing else changed.
std::string asciiLower(std::string_view text);

// Scheme (lower-cased), host (lower-cased, without user information and
// port; an IPv6 literal keeps its brackets) and origin (scheme "://"
// authority, port included). The authority ends at '/', '?', '#' or '\'
// (browsers read '\' as '/'). False for 2 bytes or less, no "://", an empty
// scheme or an empty host.
bool splitUrl(std::string_view url, std::string& scheme, std::string& host, std::string& origin);

// http or https, any letter case.
bool isWebAddress(std::string_view url);
// A web address, or "about:blank" in any letter case.
bool isAllowedPage(std::string_view url);
// https on the domain itself or on a sub-domain of it.
bool isTone3000Url(std::string_view url, std::string_view domain);
// The same with the build's service domain.
bool isTone3000Url(std::string_view url);

}  // namespace OlvarenVesh::tone3000
