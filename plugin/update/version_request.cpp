#include "plugin/update/version_request.h"

#include "plugin/core/service_settings.h"

namespace OlvarenVesh::Update {

namespace {

bool isProductId(const std::string& id) {
    for (char c : id)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

}  // namespace

HttpReply httpGetVersion(const std::string& productId) {
    return httpGetVersion(productId, buildServiceSettings().updateHost);
}

HttpReply httpGetVersion(const std::string& productId, const std::string& host,
                         const vesh::platform::HttpsPeer& peer) {
    HttpReply reply;
    // The id becomes part of the request path: nothing else may reach it.
    if (!isProductId(productId) || host.empty()) return reply;

    const Endpoint endpoint{host, 443, true};
    vesh::platform::HttpsGetRequest request;
    request.host = endpoint.host;
    request.port = endpoint.port;
    request.path = "/api/version?product=" + productId;
    request.userAgent = kUserAgent;
    request.maxBodyBytes = kReplyCap;
    request.peer = peer;

    auto got = vesh::platform::httpsGet(request);
    reply.ok = got.ok;
    reply.statusCode = got.statusCode;
    reply.body = std::move(got.body);
    return reply;
}

}  // namespace OlvarenVesh::Update
