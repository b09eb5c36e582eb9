#include "plugin/amp/package/ed25519_verify.h"

#include <sodium.h>

namespace OlvarenVesh::veshamp {

bool verifyEd25519(const uint8_t* signature, const uint8_t* publicKey, const uint8_t* message,
                   std::size_t length) {
    // sodium_init is thread-safe and idempotent; it picks the fastest code
    // paths once per process.
    static const bool ready = sodium_init() >= 0;
    if (!ready || signature == nullptr || publicKey == nullptr || (message == nullptr && length != 0))
        return false;
    static const unsigned char empty = 0;
    return crypto_sign_ed25519_verify_detached(signature, message ? message : &empty, length, publicKey) == 0;
}

}  // namespace OlvarenVesh::veshamp
