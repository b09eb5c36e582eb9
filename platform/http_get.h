#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace vesh::platform {

// Whom a connection trusts and where it dials. The defaults are the
// system's trust store and the host's own addresses; whatever is set, the
// peer's certificate must still verify for the request's host name, which
// also drives the Host header and SNI.
struct HttpsPeer {
    // A PEM bundle trusted instead of the system store; empty: the system's.
    std::string caFile;
    // A numeric IPv4 or IPv6 address dialled in place of the host's, at
    // `connectPort` (0: the request's port); empty: the host is resolved.
    std::string connectAddress;
    std::uint16_t connectPort = 0;
};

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
    HttpsPeer peer;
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
// A connect address that is not a numeric address fails the request.
HttpsGetReply httpsGet(const HttpsGetRequest& request);

}  // namespace vesh::platform
