#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace OlvarenVesh::veshamp {

// Signing side of the package keys, used by the packaging tool and the
// tests; the plug-in itself only verifies.
struct Ed25519KeyPair {
    std::array<uint8_t, 32> publicKey{};
    std::array<uint8_t, 64> secretKey{};   // seed followed by the public key

    Ed25519KeyPair() = default;
    Ed25519KeyPair(const Ed25519KeyPair&) = default;
    Ed25519KeyPair& operator=(const Ed25519KeyPair&) = default;
    ~Ed25519KeyPair();
};

// A fresh key pair from the system's random source.
bool generateEd25519KeyPair(Ed25519KeyPair& keys);
// The key pair of a 32-byte seed (RFC 8032 calls the seed the secret key).
bool ed25519KeyPairFromSeed(const uint8_t* seed, Ed25519KeyPair& keys);
// The 32-byte seed of a key pair, for storing it.
std::array<uint8_t, 32> ed25519Seed(const Ed25519KeyPair& keys);
void signEd25519(uint8_t* signature, const Ed25519KeyPair& keys, const uint8_t* message, std::size_t length);

}  // namespace OlvarenVesh::veshamp
