/*
 * Runs an httplib TLS server on its own thread, with the port bound before the constructor
 * returns. The GET handler records the request and copies the current script, then answers from
 * that copy with a whole body, a body followed by silence, or a slow trickle. One mutex guards the
 * script, the records, the hello count and the stop flag. The destructor uses that flag and
 * stopping_ to wake handlers that hold a connection open, so that the thread can be joined.
 */
#include "tests/support/https/https_test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <stdexcept>

namespace vesh::test {

HttpsTestServer::HttpsTestServer(const PemPair& certificate, ScriptedReply reply) : reply_(std::move(reply)) {
    server_ = std::make_unique<httplib::SSLServer>([this, &certificate](SSL_CTX& ctx) {
        // The hello callback is a plain function pointer and cannot capture, so it finds this
        // object through the context's app data.
        SSL_CTX_set_app_data(&ctx, this);
        SSL_CTX_set_client_hello_cb(
            &ctx,
            [](SSL* ssl, int*, void*) {
                auto* self = static_cast<HttpsTestServer*>(SSL_CTX_get_app_data(SSL_get_SSL_CTX(ssl)));
                // Counted before the handshake completes, so a client that then rejects the
                // certificate still shows up in connections().
                self->noteHello();
                return SSL_CLIENT_HELLO_SUCCESS;
            },
            nullptr);
        return useCertificate(ctx, certificate);
    });
    if (!server_->is_valid()) throw std::runtime_error("test server: TLS setup failed");

    server_->Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
        ScriptedReply reply;
        {
            // Copying under the lock lets script() replace the reply at any moment without
            // disturbing a response under way, and nothing is sent with the mutex held.
            std::lock_guard lock(mutex_);
            requests_.push_back({req.method, req.target, req.get_header_value("User-Agent"), req.has_header("Cookie")});
            reply = reply_;
        }
        res.status = reply.status;
        for (const auto& [name, value] : reply.headers) res.set_header(name, value);
        // Trickling wins over stallAfterBody when both are set, and the scripted body is then
        // ignored.
        if (reply.trickleEveryMs > 0) {
            const auto every = std::chrono::milliseconds(reply.trickleEveryMs);
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            // The announced 1048576 bytes are out of reach: even at 1 ms per byte, 60 s gives at
            // most about 60000. The client therefore never sees a complete response.
            res.set_content_provider(1 << 20, "application/json",
                                     [this, every, until](size_t, size_t, httplib::DataSink& sink) {
                                         std::unique_lock lock(mutex_);
                                         // This wait both paces the bytes and notices a stop
                                         // early; returning false aborts the response.
                                         if (stopping_.wait_for(lock, every, [this] { return stopped_; }) ||
                                             std::chrono::steady_clock::now() > until)
                                             return false;
                                         // The write can block on a slow client, and the
                                         // destructor needs the mutex meanwhile.
                                         lock.unlock();
                                         return sink.write("x", 1);
                                     });
            return;
        }
        if (!reply.stallAfterBody) {
            res.set_content(reply.body, "application/json");
            return;
        }
        const std::string body = reply.body;
        res.set_content_provider(body.size() + 1024, "application/json",
                                 [this, body](size_t offset, size_t, httplib::DataSink& sink) {
                                     // A body of 10 bytes is announced as 1034. The first call
                                     // sends those 10, and the next arrives with offset 10 and
                                     // falls through to the silent wait.
                                     if (offset < body.size()) return sink.write(body.data() + offset, body.size() - offset);
                                     std::unique_lock lock(mutex_);
                                     stopping_.wait_for(lock, std::chrono::seconds(60), [this] { return stopped_; });
                                     return false;
                                 });
    });

    const int port = server_->bind_to_any_port("127.0.0.1");
    if (port <= 0) throw std::runtime_error("test server: cannot bind");
    port_ = static_cast<std::uint16_t>(port);
    // Connections wait in the listen backlog until the accept loop runs.
    thread_ = std::thread([this] {
        server_->listen_after_bind();
        // Also set when listening fails, so the destructor's wait for a running server still ends.
        listenEnded_ = true;
    });
}

HttpsTestServer::~HttpsTestServer() {
    {
        // Changing the flag under the mutex means a handler cannot check it, miss the notification
        // and then sleep on.
        std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    stopping_.notify_all();
    // stop() before the accept loop has started would be lost; wait for it.
    while (!server_->is_running() && !listenEnded_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    server_->stop();
    thread_.join();
}

void HttpsTestServer::script(ScriptedReply reply) {
    std::lock_guard lock(mutex_);
    reply_ = std::move(reply);
}

std::vector<SeenRequest> HttpsTestServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

int HttpsTestServer::connections() const {
    std::lock_guard lock(mutex_);
    return hellos_;
}

void HttpsTestServer::noteHello() {
    std::lock_guard lock(mutex_);
    ++hellos_;
}

std::string writeTrustFile(const std::string& file, const std::string& pem) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << pem;
    if (!out) throw std::runtime_error("cannot write " + file);
    return file;
}

std::uint16_t closedLocalPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) throw std::runtime_error("socket");
    // The zeroed port asks the kernel to pick a free one, which getsockname() reads back in
    // network byte order.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        ::close(fd);
        throw std::runtime_error("bind");
    }
    ::close(fd);
    return ntohs(addr.sin_port);
}

}  // namespace vesh::test
