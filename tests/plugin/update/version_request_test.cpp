/*
 * Sends the version request to HTTPS servers on this machine and checks what goes out and what
 * comes back. Each test starts a server with a scripted reply, calls httpGetVersion() with a peer
 * that leads to the server's port, and then compares the reply with what the server saw. Two tests
 * pass the reply on to makeResult(), which turns it into the kind of result that the update
 * checker stores. The fixture's own certificate authority signs the servers' certificates and is
 * the one the peer trusts.
 */
#include "plugin/update/version_request.h"

#include <gtest/gtest.h>

#include "plugin/update/reply_checks.h"
#include "tests/support/https/https_test_server.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace OlvarenVesh::Update;
using vesh::test::HttpsTestServer;
using vesh::test::ScriptedReply;

constexpr std::int64_t kNow = 1767225600;
const std::string kHost = "updates.test.example";

class VersionRequest : public ::testing::Test {
protected:
    // The request still names kHost while the connection goes to a local port, which is why the
    // certificates are issued for kHost.
    vesh::platform::HttpsPeer routeTo(std::uint16_t port) const { return vesh::test::localPeer(trustFile, port); }
    vesh::test::PemPair hostCertificate() const { return ca.issue(kHost); }

    // A proxy from the environment would take the request elsewhere.
    vesh::test::ScopedEnv noProxy{"no_proxy", std::string("*")};
    vesh::test::TempDir dir;
    vesh::test::TestCa ca{"Vesh Update Test CA"};
    // Built from dir and ca, so it must stay declared after both.
    std::string trustFile = vesh::test::writeTrustFile((dir / "ca.pem").string(), ca.certificatePem());
};

TEST_F(VersionRequest, ForeignProductIdOrNoHostNeverConnects) {
    // The server would gladly answer with a release, so an empty reply and a connection count of
    // zero show that the call gave up before connecting.
    HttpsTestServer server(hostCertificate(), {200, "{\"version\": \"9.9\"}", {}});
    struct Case {
        std::string id;
        std::string host;
    };
    // The id must match exactly: case, a hyphen, a trailing space or text that would add to the
    // query is enough to refuse it. The last case has the right id but no host.
    const Case cases[] = {
        {"OlvarenVesh", kHost},  {"olvaren-vesh", kHost},    {"olvarenvesh ", kHost},
        {"olvaren/vesh", kHost}, {"olvarenvesh&x=1", kHost}, {kProductId, ""},
    };
    for (const auto& c : cases) {
        const auto reply = httpGetVersion(c.id, c.host, routeTo(server.port()));
        EXPECT_FALSE(reply.ok) << c.id << " at " << c.host;
        EXPECT_EQ(reply.statusCode, 0u) << c.id;
        EXPECT_TRUE(reply.body.empty()) << c.id;
    }
    EXPECT_EQ(server.connections(), 0);
}

TEST_F(VersionRequest, OneGetWithTheAgentAndNoCookies) {
    ScriptedReply reply{200, "{\"version\": \"1.2.3\"}", {{"Set-Cookie", "session=abc; Path=/; Secure"}}};
    HttpsTestServer server(hostCertificate(), reply);
    // The second round is the one that matters for cookies, since only then is there one from an
    // earlier answer to send back.
    for (int call = 1; call <= 2; ++call) {
        const auto got = httpGetVersion(kProductId, kHost, routeTo(server.port()));
        EXPECT_TRUE(got.ok);
        EXPECT_EQ(got.statusCode, 200u);
        const auto seen = server.requests();
        // One request per call also shows that nothing is retried.
        ASSERT_EQ(seen.size(), static_cast<std::size_t>(call));
        EXPECT_EQ(seen.back().method, "GET");
        EXPECT_EQ(seen.back().target, "/api/version?product=olvarenvesh");
        EXPECT_EQ(seen.back().userAgent, "OlvarenUpdateCheck/1.0");
        EXPECT_FALSE(seen.back().hasCookie) << "call " << call;
    }
}

TEST_F(VersionRequest, ReplyCapIs64KiB) {
    struct Case {
        std::size_t size;
        bool ok;
    };
    // The cap is 64 * 1024 = 65536 bytes. One byte more fails the whole reply, with status 0 and
    // an empty body, instead of handing on a shortened one.
    for (const Case& c : {Case{65536, true}, Case{65537, false}}) {
        HttpsTestServer server(hostCertificate(), {200, std::string(c.size, ' '), {}});
        const auto reply = httpGetVersion(kProductId, kHost, routeTo(server.port()));
        EXPECT_EQ(reply.ok, c.ok) << c.size;
        EXPECT_EQ(reply.statusCode, c.ok ? 200u : 0u) << c.size;
        EXPECT_EQ(reply.body.size(), c.ok ? c.size : 0u) << c.size;
    }
}

TEST_F(VersionRequest, ServerAnswersBecomeCheckResults) {
    struct Case {
        const char* label;
        ScriptedReply reply;
        std::int32_t kind;
    };
    // The 404 and 500 replies carry a body that would be a valid release, so these cases show that
    // the status decides before the body is read.
    const Case cases[] = {
        {"release", {200, "{\"version\": \"1.2.3\"}", {}}, kCheckRelease},
        {"no release", {404, "{\"version\": \"1.2.3\"}", {}}, kCheckNoRelease},
        {"server error", {500, "{\"version\": \"1.2.3\"}", {}}, kCheckFailed},
        {"not JSON", {200, "<html>", {}}, kCheckFailed},
    };
    for (const auto& c : cases) {
        HttpsTestServer server(hostCertificate(), c.reply);
        const auto got = httpGetVersion(kProductId, kHost, routeTo(server.port()));
        const auto result = makeResult(got.ok, got.statusCode, got.body, kNow);
        EXPECT_EQ(result.kind, c.kind) << c.label;
        EXPECT_EQ(result.checked_at, kNow) << c.label;
        EXPECT_EQ(result.version, c.kind == kCheckRelease ? "1.2.3" : "") << c.label;
    }
}

TEST_F(VersionRequest, RedirectAndUnreachableServiceFail) {
    HttpsTestServer target(hostCertificate(), {200, "{\"version\": \"1.2.3\"}", {}});
    const std::string location = "https://" + kHost + ":" + std::to_string(target.port()) + "/api/version";
    HttpsTestServer redirecting(hostCertificate(), {302, "", {{"Location", location}}});
    // Signs for the right host name, but is not in the trust file, so only the issuer can be the
    // reason for refusal.
    vesh::test::TestCa stranger("Stranger CA");
    HttpsTestServer untrusted(stranger.issue(kHost), {200, "{\"version\": \"1.2.3\"}", {}});
    struct Case {
        const char* label;
        std::uint16_t port;
        bool answered;
    };
    // A redirect counts as answered, because the 302 itself is the reply and is not followed;
    // makeResult() then turns it into a failure. In the other two cases no reply arrives at all.
    const Case cases[] = {
        {"redirect", redirecting.port(), true},
        {"refused connection", vesh::test::closedLocalPort(), false},
        {"untrusted certificate", untrusted.port(), false},
    };
    for (const auto& c : cases) {
        const auto got = httpGetVersion(kProductId, kHost, routeTo(c.port));
        EXPECT_EQ(got.ok, c.answered) << c.label;
        const auto result = makeResult(got.ok, got.statusCode, got.body, kNow);
        EXPECT_EQ(result.kind, kCheckFailed) << c.label;
        EXPECT_EQ(result.checked_at, kNow) << c.label;
    }
    EXPECT_EQ(target.connections(), 0);
    // The connection may have been opened, but the request must not be sent to a server whose
    // certificate was refused.
    EXPECT_TRUE(untrusted.requests().empty());
}

}  // namespace
