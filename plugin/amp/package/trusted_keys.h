#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace OlvarenVesh::veshamp {

// A key id: 1..63 characters of [a-z0-9-], not starting with '-'.
bool isKeyIdText(std::string_view text);

struct SigningKey {
    std::string keyId;
    std::array<uint8_t, 32> publicKey{};
};

// The Ed25519 public keys a verifier trusts, in order; the first entry with
// the requested id wins.
struct KeyRing {
    std::vector<SigningKey> keys;

    const SigningKey* find(std::string_view keyId) const;
};

// The keys this build trusts. They come from the VESH_TRUSTED_KEYS build
// setting; a build without any refuses every signed package. Built once,
// read-only afterwards.
const KeyRing& builtinKeyRing();

}  // namespace OlvarenVesh::veshamp
