/*
 * Makes throwaway X.509 certificates in memory with OpenSSL. TestCa builds a self-signed root,
 * issue() signs server certificates with the root's key, and useCertificate() loads a PEM pair
 * into a TLS context. Both kinds of certificate start in newCertificate(); issuer and extensions
 * must be in place before signing, because the signature covers them. Failures while building
 * throw through require(), whereas useCertificate() returns false.
 */
#include "tests/support/https/test_certificates.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <stdexcept>

namespace vesh::test {

namespace {

struct KeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertFree {
    void operator()(X509* c) const { X509_free(c); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;
using CertPtr = std::unique_ptr<X509, CertFree>;

void require(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("test certificate: ") + what);
}

KeyPtr newKey() {
    KeyPtr key(EVP_EC_gen("P-256"));
    require(key != nullptr, "key generation");
    return key;
}

void addExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // Gives the value strings their context: "hash" is computed from the key in cert, and
    // "keyid:always" takes the identifier from issuer. The subject's public key must therefore be
    // set already.
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    require(ext != nullptr, "extension");
    // X509_add_ext() stores a copy, so ext stays ours and is freed before a failure can throw.
    // Position -1 appends.
    const bool added = X509_add_ext(cert, ext, -1) == 1;
    X509_EXTENSION_free(ext);
    require(added, "adding an extension");
}

// Subject, key and validity (an hour back, a day ahead); the caller adds
// extensions and signs.
CertPtr newCertificate(const std::string& commonName, EVP_PKEY* key) {
    CertPtr cert(X509_new());
    require(cert != nullptr, "allocation");
    unsigned char serial[8];
    require(RAND_bytes(serial, sizeof serial) == 1, "serial");
    // Clearing the top bit lets the serial encode as a positive integer within eight bytes; a
    // first byte of 0xFF becomes 0x7F.
    serial[0] &= 0x7F;
    BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
    require(bn != nullptr && BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get())) != nullptr, "serial");
    BN_free(bn);
    // The field counts from zero, so 2 means version 3, the one that allows extensions.
    require(X509_set_version(cert.get(), 2) == 1, "version");
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 86400);
    X509_NAME* name = X509_get_subject_name(cert.get());
    require(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                                       reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1,
                                       0) == 1,
            "subject");
    require(X509_set_pubkey(cert.get(), key) == 1, "public key");
    return cert;
}

std::string toPem(X509* cert) {
    BIO* bio = BIO_new(BIO_s_mem());
    require(bio != nullptr && PEM_write_bio_X509(bio, cert) == 1, "PEM");
    char* data = nullptr;
    const long n = BIO_get_mem_data(bio, &data);
    // data points into the BIO's own buffer, so the copy has to be made before BIO_free().
    std::string pem(data, static_cast<std::size_t>(n));
    BIO_free(bio);
    return pem;
}

std::string toPem(EVP_PKEY* key) {
    BIO* bio = BIO_new(BIO_s_mem());
    // No cipher and no passphrase: the key is written unencrypted, and useCertificate() can read
    // it back without a password callback.
    require(bio != nullptr && PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr) == 1,
            "PEM");
    char* data = nullptr;
    const long n = BIO_get_mem_data(bio, &data);
    std::string pem(data, static_cast<std::size_t>(n));
    BIO_free(bio);
    return pem;
}

}  // namespace

struct TestCa::Keys {
    KeyPtr key;
    CertPtr cert;
};

TestCa::TestCa(const std::string& name) : keys_(std::make_unique<Keys>()) {
    keys_->key = newKey();
    keys_->cert = newCertificate(name, keys_->key.get());
    X509* cert = keys_->cert.get();
    // Issuer equal to subject, together with signing by its own key below, makes this a root.
    require(X509_set_issuer_name(cert, X509_get_subject_name(cert)) == 1, "issuer");
    addExtension(cert, cert, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(cert, cert, NID_key_usage, "critical,keyCertSign,cRLSign");
    // issue() depends on this identifier: "keyid:always" fails if the issuer's certificate has
    // none.
    addExtension(cert, cert, NID_subject_key_identifier, "hash");
    // X509_sign() returns the signature's size, or 0 on failure, so the test is for above zero
    // rather than for 1.
    require(X509_sign(cert, keys_->key.get(), EVP_sha256()) > 0, "signing");
    pem_.certificate = toPem(cert);
    pem_.privateKey = toPem(keys_->key.get());
}

// Defined here because destroying the keys needs the complete Keys type.
TestCa::~TestCa() = default;

bool useCertificate(SSL_CTX& ctx, const PemPair& pem) {
    BIO* certBio = BIO_new_mem_buf(pem.certificate.data(), static_cast<int>(pem.certificate.size()));
    BIO* keyBio = BIO_new_mem_buf(pem.privateKey.data(), static_cast<int>(pem.privateKey.size()));
    X509* cert = certBio ? PEM_read_bio_X509(certBio, nullptr, nullptr, nullptr) : nullptr;
    EVP_PKEY* key = keyBio ? PEM_read_bio_PrivateKey(keyBio, nullptr, nullptr, nullptr) : nullptr;
    // The last check catches a certificate and key that each parse but do not belong together.
    const bool ok = cert && key && SSL_CTX_use_certificate(&ctx, cert) == 1 &&
                    SSL_CTX_use_PrivateKey(&ctx, key) == 1 && SSL_CTX_check_private_key(&ctx) == 1;
    // The context holds its own references, so ours are dropped on success too. The free functions
    // accept null, which lets a failed parse share this path.
    X509_free(cert);
    EVP_PKEY_free(key);
    BIO_free(certBio);
    BIO_free(keyBio);
    return ok;
}

PemPair TestCa::issue(const std::string& dnsName) const {
    KeyPtr key = newKey();
    CertPtr cert = newCertificate(dnsName, key.get());
    X509* ca = keys_->cert.get();
    // Chain building looks for the CA by this name, so it must equal the CA's subject.
    require(X509_set_issuer_name(cert.get(), X509_get_subject_name(ca)) == 1, "issuer");
    addExtension(cert.get(), ca, NID_basic_constraints, "critical,CA:FALSE");
    addExtension(cert.get(), ca, NID_ext_key_usage, "serverAuth");
    // Clients match the host against this entry; for "a.test" the value is "DNS:a.test".
    addExtension(cert.get(), ca, NID_subject_alt_name, ("DNS:" + dnsName).c_str());
    addExtension(cert.get(), ca, NID_authority_key_identifier, "keyid:always");
    // Signed with the CA's key, while the pair returned below carries the new certificate's own
    // key.
    require(X509_sign(cert.get(), keys_->key.get(), EVP_sha256()) > 0, "signing");
    return {toPem(cert.get()), toPem(key.get())};
}

}  // namespace vesh::test
