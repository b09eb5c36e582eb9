#include "platform/http_get.h"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>

namespace vesh::platform {

namespace {

using Clock = std::chrono::steady_clock;
constexpr long kConnectTimeoutMs = 5000;
constexpr auto kStallLimit = std::chrono::seconds(5);

bool isHostName(const std::string& host) {
    if (host.empty() || host.size() > 253) return false;
    for (unsigned char c : host) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == '-' || c == '.';
        if (!ok) return false;
    }
    return true;
}

bool isRequestPath(const std::string& path) {
    if (path.empty() || path.front() != '/') return false;
    for (unsigned char c : path)
        if (c <= 0x20 || c >= 0x7F) return false;
    return true;
}

// libcurl's CONNECT_TO entry "host:port:address:port"; an IPv6 address goes
// in brackets. Empty when the address is not numeric, so nothing but an
// address can reach the mapping.
std::string connectMapping(const HttpsGetRequest& request) {
    const HttpsPeer& peer = request.peer;
    unsigned char bytes[16];
    std::string address;
    if (inet_pton(AF_INET, peer.connectAddress.c_str(), bytes) == 1)
        address = peer.connectAddress;
    else if (inet_pton(AF_INET6, peer.connectAddress.c_str(), bytes) == 1)
        address = "[" + peer.connectAddress + "]";
    else
        return {};
    const std::uint16_t port = peer.connectPort != 0 ? peer.connectPort : request.port;
    return request.host + ":" + std::to_string(request.port) + ":" + address + ":" + std::to_string(port);
}

struct Transfer {
    std::string body;
    std::size_t cap = 0;
    bool overflow = false;
    Clock::time_point lastActivity = Clock::now();
    curl_off_t uploaded = 0;
    CURL* handle = nullptr;
};

size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const size_t n = size * count;
    t.lastActivity = Clock::now();
    if (n > t.cap - t.body.size()) {
        t.overflow = true;
        return 0;  // a short count makes libcurl stop with a write error
    }
    t.body.append(data, n);
    return n;
}

size_t onHeader(char*, size_t size, size_t count, void* user) {
    static_cast<Transfer*>(user)->lastActivity = Clock::now();
    return size * count;
}

// libcurl's own low-speed check averages over a window, so a burst followed
// by silence runs well past the limit; this gives up 5 s after the last byte.
int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t ulnow) {
    auto& t = *static_cast<Transfer*>(user);
    const auto now = Clock::now();
    curl_off_t connected = 0;
    // Until TLS is up the connect time-out is the one that applies.
    if (curl_easy_getinfo(t.handle, CURLINFO_APPCONNECT_TIME_T, &connected) != CURLE_OK || connected == 0 ||
        ulnow != t.uploaded) {
        t.uploaded = ulnow;
        t.lastActivity = now;
        return 0;
    }
    return now - t.lastActivity >= kStallLimit ? 1 : 0;
}

struct EasyDeleter {
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct ListDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

}  // namespace

HttpsGetReply httpsGet(const HttpsGetRequest& request) {
    HttpsGetReply reply;
    if (!isHostName(request.host) || !isRequestPath(request.path) || request.port == 0) return reply;

    static std::once_flag initOnce;
    std::call_once(initOnce, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy) return reply;
    CURL* h = easy.get();

    const std::string url = "https://" + request.host + ":" + std::to_string(request.port) + request.path;
    Transfer transfer;
    transfer.cap = request.maxBodyBytes;
    transfer.handle = h;

    const HttpsPeer& peer = request.peer;
    std::unique_ptr<curl_slist, ListDeleter> connectTo;
    if (!peer.connectAddress.empty()) {
        const std::string mapping = connectMapping(request);
        if (mapping.empty()) return reply;
        connectTo.reset(curl_slist_append(nullptr, mapping.c_str()));
        if (!connectTo) return reply;
    }

    bool set = curl_easy_setopt(h, CURLOPT_URL, url.c_str()) == CURLE_OK &&
               curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK &&
               curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
               curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
               curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
               curl_easy_setopt(h, CURLOPT_USERAGENT, request.userAgent.c_str()) == CURLE_OK &&
               curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs) == CURLE_OK &&
               curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<std::int64_t>(
                                                           request.timeLimit.count(), 1))) == CURLE_OK &&
               curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
               curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onBody) == CURLE_OK &&
               curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer) == CURLE_OK &&
               curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, onHeader) == CURLE_OK &&
               curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer) == CURLE_OK &&
               curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, onProgress) == CURLE_OK &&
               curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer) == CURLE_OK &&
               curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L) == CURLE_OK;
    if (set && !peer.caFile.empty())
        set = curl_easy_setopt(h, CURLOPT_CAINFO, peer.caFile.c_str()) == CURLE_OK &&
              curl_easy_setopt(h, CURLOPT_CAPATH, nullptr) == CURLE_OK;
    if (set && connectTo) set = curl_easy_setopt(h, CURLOPT_CONNECT_TO, connectTo.get()) == CURLE_OK;
    if (!set) return reply;

    // The outcome is told by the status and the cap, not by the result code.
    (void)curl_easy_perform(h);
    long status = 0;
    if (curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK) status = 0;
    // Once a status line has arrived, a break-off (a stall, a reset) keeps
    // what was read; the caller judges the shortened body.
    if (transfer.overflow || status <= 0) return reply;

    reply.ok = true;
    reply.statusCode = static_cast<std::uint32_t>(status);
    reply.body = std::move(transfer.body);
    return reply;
}

}  // namespace vesh::platform
