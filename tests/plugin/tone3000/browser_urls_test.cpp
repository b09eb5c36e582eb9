/*
 * Feeds tables of addresses to the URL helpers: one splits an address into scheme, host and
 * origin, others decide whether a page may open and whether it belongs to the service, which is
 * the much narrower test.
 */
#include "plugin/tone3000/browser_urls.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace OlvarenVesh::tone3000;

const std::string kDomain = "tone.example";

TEST(BrowserUrls, SplitsSchemeHostAndOrigin) {
    struct Case {
        std::string url;
        bool ok;
        std::string scheme, host, origin;
    };
    // User info is dropped up to the last @, and a backslash ends the host part, so the second
    // address belongs to evil.example. The port stays in the origin but not in the host. A failed
    // split still fills in what it had found.
    const std::vector<Case> cases = {
        {"HTTPS://User:Pw@A.Tone.Example:8443/x?y#z", true, "https", "a.tone.example", "https://a.tone.example:8443"},
        {"https://evil.example\\@tone.example/", true, "https", "evil.example", "https://evil.example"},
        {"https://a@b@host.example/p", true, "https", "host.example", "https://host.example"},
        {"http://[::1]:80/", true, "http", "[::1]", "http://[::1]:80"},
        {"http://[::1/", false, "http", "", "http://[::1"},
        {"https://?q", false, "https", "", "https://"},
        {"://host", false, "", "", ""},
        {"a:", false, "", "", ""},
        {"mailto:x@y", false, "", "", ""},
    };
    for (const auto& c : cases) {
        std::string scheme, host, origin;
        EXPECT_EQ(splitUrl(c.url, scheme, host, origin), c.ok) << c.url;
        EXPECT_EQ(scheme, c.scheme) << c.url;
        EXPECT_EQ(host, c.host) << c.url;
        EXPECT_EQ(origin, c.origin) << c.url;
    }
}

TEST(BrowserUrls, PagesAndServiceAddresses) {
    struct Case {
        std::string url;
        bool allowed;
        bool tone3000;
    };
    // To belong, an address needs https and a host that is the domain itself or ends in a dot plus
    // the domain, with a label in front.
    const std::vector<Case> cases = {
        {"about:blank", true, false},
        {"ABOUT:Blank", true, false},
        {"about:config", false, false},
        {"file:///x", false, false},
        {"data:text/html,x", false, false},
        {"javascript:alert(1)", false, false},
        {"https://u:p@a." + kDomain + ":8443/x", true, true},
        {"https://" + kDomain + "/", true, true},
        {"HTTPS://WWW.TONE.EXAMPLE", true, true},
        {"https://evil" + kDomain + "/", true, false},
        {"https://." + kDomain + "/", true, false},
        {"http://" + kDomain + "/", true, false},
        {"https://evil.example\\@" + kDomain + "/", true, false},
        {"https://" + kDomain + ".evil.example/", true, false},
        {"https://accounts.other.example/login", true, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isAllowedPage(c.url), c.allowed) << c.url;
        EXPECT_EQ(isTone3000Url(c.url, kDomain), c.tone3000) << c.url;
    }
    // An empty domain matches nothing, although every host ends in an empty string.
    EXPECT_FALSE(isTone3000Url("https://anything.example/", ""));
    EXPECT_EQ(asciiLower("AbC-\xC3\x84"), "abc-\xC3\x84");
}

}  // namespace
