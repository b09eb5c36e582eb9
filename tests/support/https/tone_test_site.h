#pragma once

// Test helper: a small imitation of the TONE3000 site over local HTTPS for
// the browser window's tests. The same server answers under every host name
// that reaches 127.0.0.1, so one name can play the service and another a
// foreign site. Pages (their links are 300 x 40 blocks, the i-th with its
// top-left corner at 10, 10 + 50 i, so a test can click them):
//   /         home; sets the sign-in cookie "t3k_session"
//   /tone     0 "Clean Tone.nam" (attachment, with a "token" query key),
//             1 cab.wav (no Content-Disposition), 2 "Pack.zip" (attachment),
//             3 "notes.txt" (attachment), 4 huge.wav (streamed without
//             Content-Length, kStreamBytes of zeros), 5 a file: link, 6 an
//             ftp: link
//   /popup    0 target=_blank link to /tone on the same host, 1 one to
//             `otherHost`'s home; 2 and 3 the same through window.open in
//             the click handler; on load the page also calls window.open
//             (no click) for /mic on both hosts
//   /store    keeps an item in the page's local storage; the title becomes
//             "store:new" or, when the item was there already, "store:had"
//   /mic      asks for the microphone; the title becomes "mic:" and the
//             outcome ("granted" or the error's name)
// Every other path is a 404.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/https/test_certificates.h"

namespace httplib {
class SSLServer;
}

namespace vesh::test {

struct ToneSiteFiles {
    std::string nam, wav, zip;
    std::string otherHost = "localhost";  // the popup page's foreign link
};

struct SiteRequest {
    std::string host;  // the Host header without the port
    std::string path;  // with the query
    std::string cookie;
};

class ToneTestSite {
public:
    ToneTestSite(const PemPair& certificate, ToneSiteFiles files);
    ~ToneTestSite();
    ToneTestSite(const ToneTestSite&) = delete;
    ToneTestSite& operator=(const ToneTestSite&) = delete;

    std::uint16_t port() const { return port_; }
    // "https://<host>:<port><path>"
    std::string url(const std::string& host, const std::string& path) const;
    std::vector<SiteRequest> requests() const;
    // Bytes of the streamed file written before the client went away.
    std::uint64_t streamedBytes() const;

    // Far more than any limit, so only a watchdog ends it early.
    static constexpr std::uint64_t kStreamBytes = 1ull << 30;
    static constexpr int kLinkLeft = 10, kLinkTop = 10, kLinkStep = 50, kLinkWidth = 300, kLinkHeight = 40;

private:
    std::unique_ptr<httplib::SSLServer> server_;
    std::thread thread_;
    std::uint16_t port_ = 0;
    ToneSiteFiles files_;
    mutable std::mutex mutex_;
    std::vector<SiteRequest> requests_;
    std::uint64_t streamed_ = 0;
};

}  // namespace vesh::test
