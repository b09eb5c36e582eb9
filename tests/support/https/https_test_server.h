#pragma once

// Test helper: a local HTTPS server on 127.0.0.1 with a certificate made at
// test time. Each test scripts the one reply it gives to every GET and reads
// back what the server saw.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/http_get.h"
#include "tests/support/https/test_certificates.h"

namespace httplib {
class SSLServer;
}

namespace vesh::test {

struct ScriptedReply {
    int status = 200;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    // Announce more bytes than `body`, send `body`, then go silent until the
    // server stops.
    bool stallAfterBody = false;
    // Above zero: announce a large body and send one byte of "x" per this
    // many milliseconds until the server stops (at most 60 s).
    int trickleEveryMs = 0;
};

struct SeenRequest {
    std::string method;
    std::string target;
    std::string userAgent;
    bool hasCookie = false;
};

class HttpsTestServer {
public:
    explicit HttpsTestServer(const PemPair& certificate, ScriptedReply reply = {});
    ~HttpsTestServer();
    HttpsTestServer(const HttpsTestServer&) = delete;
    HttpsTestServer& operator=(const HttpsTestServer&) = delete;

    std::uint16_t port() const { return port_; }
    void script(ScriptedReply reply);
    std::vector<SeenRequest> requests() const;
    // TLS client hellos received, whether or not a request followed.
    int connections() const;

private:
    void noteHello();

    std::unique_ptr<httplib::SSLServer> server_;
    std::thread thread_;
    std::uint16_t port_ = 0;
    mutable std::mutex mutex_;
    std::condition_variable stopping_;
    bool stopped_ = false;
    ScriptedReply reply_;
    std::vector<SeenRequest> requests_;
    int hellos_ = 0;
    std::atomic<bool> listenEnded_{false};
};

// Writes `pem` to `file` for use as a trust file; returns the file's name.
std::string writeTrustFile(const std::string& file, const std::string& pem);

// A local port that refuses connections (bound once, then closed).
std::uint16_t closedLocalPort();

// Trusts only the CA in `caFile` and dials 127.0.0.1:`port` in place of the
// request's host, which still has to match the server's certificate.
inline vesh::platform::HttpsPeer localPeer(const std::string& caFile, std::uint16_t port) {
    return {caFile, "127.0.0.1", port};
}

}  // namespace vesh::test
