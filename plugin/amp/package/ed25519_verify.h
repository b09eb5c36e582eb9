#pragma once

#include <cstddef>
#include <cstdint>

namespace OlvarenVesh::veshamp {

// True when the 64-byte signature is a valid Ed25519 (RFC 8032) signature of
// the message under the 32-byte public key.
bool verifyEd25519(const uint8_t* signature, const uint8_t* publicKey, const uint8_t* message,
                   std::size_t length);

}  // namespace OlvarenVesh::veshamp
