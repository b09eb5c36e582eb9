#include "platform/http_get.h"

#include <gtest/gtest.h>

#include <chrono>

#include "tests/support/https/https_test_server.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

using vesh::platform::httpsGet;
using vesh::platform::HttpsGetRequest;
using vesh::test::HttpsTestServer;
using vesh::test::ScriptedReply;

constexpr const char* kHost = "service.test.example";

class HttpGet : public ::testing::Test {
protected:
    HttpsGetRequest request(const std::string& path = "/status?x=1") const {
        HttpsGetRequest r;
        r.host = kHost;
        r.path = path;
        r.userAgent = "VeshTest/2.0";
        r.maxBodyBytes = 4096;
        return r;
    }
    // The request as sent to the local server at `port`, trusting the test CA.
    vesh::platform::HttpsGetReply get(HttpsGetRequest r, std::uint16_t port) const {
        r.peer = vesh::test::localPeer(trustFile, port);
        return httpsGet(r);
    }

    // A proxy from the environment would take the request elsewhere.
    vesh::test::ScopedEnv noProxy{"no_proxy", std::string("*")};
    vesh::test::TempDir dir;
    vesh::test::TestCa ca{"Vesh Test CA"};
    std::string trustFile = vesh::test::writeTrustFile((dir / "ca.pem").string(), ca.certificatePem());
};

TEST_F(HttpGet, SendsOneGetWithThePathAndUserAgent) {
    HttpsTestServer server(ca.issue(kHost), {200, "{\"a\":1}", {}});
    const auto reply = get(request("/api/thing?product=abc"), server.port());
    EXPECT_TRUE(reply.ok);
    EXPECT_EQ(reply.statusCode, 200u);
    EXPECT_EQ(reply.body, "{\"a\":1}");
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_EQ(seen[0].target, "/api/thing?product=abc");
    EXPECT_EQ(seen[0].userAgent, "VeshTest/2.0");
    EXPECT_FALSE(seen[0].hasCookie);
}

TEST_F(HttpGet, BodyCapCountsEveryByte) {
    struct Case {
        std::size_t size;
        bool ok;
    };
    const Case cases[] = {{0, true}, {4096, true}, {4097, false}, {40000, false}};
    for (const auto& c : cases) {
        HttpsTestServer server(ca.issue(kHost), {200, std::string(c.size, 'x'), {}});
        const auto reply = get(request(), server.port());
        EXPECT_EQ(reply.ok, c.ok) << c.size;
        EXPECT_EQ(reply.statusCode, c.ok ? 200u : 0u) << c.size;
        EXPECT_EQ(reply.body.size(), c.ok ? c.size : 0u) << c.size;
    }
}

TEST_F(HttpGet, RedirectIsReportedNotFollowed) {
    HttpsTestServer target(ca.issue(kHost), {200, "moved here", {}});
    const std::string location = "https://" + std::string(kHost) + ":" + std::to_string(target.port()) + "/new";
    HttpsTestServer server(ca.issue(kHost), {302, "", {{"Location", location}}});
    const auto reply = get(request(), server.port());
    EXPECT_TRUE(reply.ok);
    EXPECT_EQ(reply.statusCode, 302u);
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(target.connections(), 0);
}

TEST_F(HttpGet, PeerThatDoesNotVerifyFailsTheRequest) {
    vesh::test::TestCa stranger("Stranger CA");
    struct Case {
        const char* label;
        vesh::test::PemPair certificate;
    };
    const Case cases[] = {
        {"issued by an untrusted CA", stranger.issue(kHost)},
        {"issued for another name", ca.issue("other.test.example")},
    };
    for (const auto& c : cases) {
        HttpsTestServer server(c.certificate, {200, "{}", {}});
        const auto reply = get(request(), server.port());
        EXPECT_FALSE(reply.ok) << c.label;
        EXPECT_EQ(reply.statusCode, 0u) << c.label;
        EXPECT_TRUE(reply.body.empty()) << c.label;
        EXPECT_EQ(server.requests().size(), 0u) << c.label;
    }
}

// Dialling elsewhere changes neither whom the connection trusts nor the
// name the certificate is checked for.
TEST_F(HttpGet, PeerSettingsKeepTheChecks) {
    HttpsTestServer server(ca.issue(kHost), {200, "{}", {}});
    struct Case {
        const char* label;
        std::string caFile;
        std::string address;
    };
    const Case cases[] = {
        {"system trust store", "", "127.0.0.1"},
        {"address with a port", trustFile, "127.0.0.1:1"},
        {"name as address", trustFile, "localhost"},
        {"address list", trustFile, "127.0.0.1,127.0.0.2"},
        {"mapping in the address", trustFile, "127.0.0.1:1:127.0.0.1"},
    };
    for (const auto& c : cases) {
        auto r = request();
        r.peer = {c.caFile, c.address, server.port()};
        const auto reply = httpsGet(r);
        EXPECT_FALSE(reply.ok) << c.label;
        EXPECT_EQ(reply.statusCode, 0u) << c.label;
    }
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(HttpGet, RefusedConnectionFails) {
    const auto reply = get(request(), vesh::test::closedLocalPort());
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.statusCode, 0u);
}

TEST_F(HttpGet, MalformedHostOrPathIsRefusedWithoutConnecting) {
    HttpsTestServer server(ca.issue(kHost), {200, "{}", {}});
    struct Case {
        const char* label;
        std::string host;
        std::string path;
    };
    const Case cases[] = {
        {"empty host", "", "/x"},
        {"user info in host", "user@service.test.example", "/x"},
        {"port in host", "service.test.example:8443", "/x"},
        {"path without slash", kHost, "x"},
        {"blank in path", kHost, "/a b"},
        {"line feed in path", kHost, "/a\r\nCookie: x"},
    };
    for (const auto& c : cases) {
        auto r = request();
        r.host = c.host;
        r.path = c.path;
        const auto reply = get(r, server.port());
        EXPECT_FALSE(reply.ok) << c.label;
    }
    EXPECT_EQ(server.connections(), 0);
}

// The one slow test: it waits out the stall limit.
TEST_F(HttpGet, StalledReplyIsGivenUpKeepingTheBytesSoFar) {
    ScriptedReply reply{200, "{\"partial\":", {}};
    reply.stallAfterBody = true;
    HttpsTestServer server(ca.issue(kHost), reply);
    const auto start = std::chrono::steady_clock::now();
    const auto got = get(request(), server.port());
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(got.ok);
    EXPECT_EQ(got.statusCode, 200u);
    EXPECT_EQ(got.body, "{\"partial\":");
    EXPECT_GE(waited, std::chrono::milliseconds(4900));
    // Well before the server's own 60 s release: the client gave up.
    EXPECT_LT(waited, std::chrono::seconds(20));
}

TEST_F(HttpGet, TricklingReplyIsCutOffByTheTimeLimit) {
    // A byte every 100 ms keeps the stall timer from ever firing.
    ScriptedReply reply{200, "", {}};
    reply.trickleEveryMs = 100;
    HttpsTestServer server(ca.issue(kHost), reply);
    HttpsGetRequest r = request();
    r.timeLimit = std::chrono::milliseconds(1500);
    const auto start = std::chrono::steady_clock::now();
    const auto got = get(r, server.port());
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(got.ok);
    EXPECT_EQ(got.statusCode, 200u);
    EXPECT_FALSE(got.body.empty());
    EXPECT_EQ(got.body.find_first_not_of('x'), std::string::npos);
    EXPECT_GE(waited, std::chrono::milliseconds(1400));
    // Well before the server's own 60 s end: the client gave up.
    EXPECT_LT(waited, std::chrono::seconds(20));
}

}  // namespace
