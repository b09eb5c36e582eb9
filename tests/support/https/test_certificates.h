#pragma once

// Test helper: certificates made when the test runs, so no key or
// certificate file is ever checked in or expires in the repository.

#include <memory>
#include <string>

typedef struct ssl_ctx_st SSL_CTX;

namespace vesh::test {

struct PemPair {
    std::string certificate;
    std::string privateKey;
};

// Puts the pair into a server's TLS context; false when it does not fit.
bool useCertificate(SSL_CTX& ctx, const PemPair& pem);

// A self-signed certificate authority with a fresh P-256 key.
class TestCa {
public:
    explicit TestCa(const std::string& name);
    ~TestCa();
    TestCa(const TestCa&) = delete;
    TestCa& operator=(const TestCa&) = delete;

    // The CA certificate, to write into a trust file.
    const std::string& certificatePem() const { return pem_.certificate; }
    // A server certificate for `dnsName`, signed by this CA.
    PemPair issue(const std::string& dnsName) const;

private:
    struct Keys;
    std::unique_ptr<Keys> keys_;
    PemPair pem_;
};

}  // namespace vesh::test
