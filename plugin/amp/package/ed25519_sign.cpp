/*
 * Wraps libsodium's Ed25519 key generation, seed conversion and detached signing around one
 * key-pair record, whose secret half is wiped on destruction. Both ways of making a pair return
 * false when the library cannot be initialised.
 */
#include "plugin/amp/package/ed25519_sign.h"

#include <sodium.h>

#include "plugin/amp/package/secure_wipe.h"

namespace OlvarenVesh::veshamp {

namespace {

bool sodiumReady() {
    // The static makes the call once, thread-safely; sodium_init returns 1 when already
    // initialised, hence >= 0.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

}  // namespace

Ed25519KeyPair::~Ed25519KeyPair() { secureWipe(secretKey.data(), secretKey.size()); }

bool generateEd25519KeyPair(Ed25519KeyPair& keys) {
    return sodiumReady() && crypto_sign_ed25519_keypair(keys.publicKey.data(), keys.secretKey.data()) == 0;
}

bool ed25519KeyPairFromSeed(const uint8_t* seed, Ed25519KeyPair& keys) {
    return sodiumReady() &&
           crypto_sign_ed25519_seed_keypair(keys.publicKey.data(), keys.secretKey.data(), seed) == 0;
}

std::array<uint8_t, 32> ed25519Seed(const Ed25519KeyPair& keys) {
    std::array<uint8_t, 32> seed{};
    crypto_sign_ed25519_sk_to_seed(seed.data(), keys.secretKey.data());
    return seed;
}

void signEd25519(uint8_t* signature, const Ed25519KeyPair& keys, const uint8_t* message, std::size_t length) {
    // Gives an empty message a readable address; a null message is meant for length 0.
    static const unsigned char empty = 0;
    sodiumReady();
    crypto_sign_ed25519_detached(signature, nullptr, message ? message : &empty, length, keys.secretKey.data());
}

}  // namespace OlvarenVesh::veshamp
