#pragma once

#include <filesystem>
#include <string>

#include "plugin/amp/package/ed25519_sign.h"

namespace vesh_pack {

// Private key file: the 32-byte Ed25519 seed as 64 hex digits and a newline,
// created with mode 0600 and never overwritten. The public key goes beside
// it in "<file>.pub".
bool writeKeyFiles(const std::filesystem::path& file, const OlvarenVesh::veshamp::Ed25519KeyPair& keys,
                   std::string& message);
bool readPrivateKey(const std::filesystem::path& file, OlvarenVesh::veshamp::Ed25519KeyPair& keys,
                    std::string& message);

std::string toHex(const uint8_t* data, size_t size);

// The enclosing git work tree of a path, empty when there is none. Private
// keys are kept out of repositories so they can never be committed.
std::filesystem::path enclosingWorkTree(const std::filesystem::path& file);

}  // namespace vesh_pack
