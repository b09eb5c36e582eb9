#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace vesh::platform {

// One HTTPS GET. The host is a DNS name (letters, digits, '-' and '.'); the
// path starts with '/' and holds printable ASCII without blanks.
struct HttpsGetRequest {
    std::string host;
    std::uint16_t port = 443;
    std::string path;
    std::string userAgent;
    std::size_t maxBodyBytes = 65536;
    // The whole exchange ends after this, however steadily bytes arrive: a
    // server sending a byte now and then never trips the stall timer.
    std::chrono::milliseconds timeLimit{30000};
};

// Set by tests only: trust just the CA certificates in `caFile`, and reach
// host:port at 127.0.0.1:`localPort` (0 leaves the route alone) while the
// name still drives the Host header, SNI and certificate check.
struct HttpsTestRoute {
    std::string caFile;
    std::uint16_t localPort = 0;
};

struct HttpsGetReply {
    // A response arrived, its status code was read and the body stayed
    // within the cap. A transfer that broke off after the status keeps
    // ok, the status and the bytes received so far.
    bool ok = false;
    std::uint32_t statusCode = 0;  // 0 whenever ok is false
    std::string body;
};

// Blocks for the whole exchange: at most 5 s to connect (name resolution and
// TLS included), then at most 5 s without a byte moving, and never longer
// than the request's time limit in all. Verifies the peer's
// certificate and name, follows no redirect, keeps and sends no cookies.
HttpsGetReply httpsGet(const HttpsGetRequest& request, const HttpsTestRoute& route = {});

}  // namespace vesh::platform
