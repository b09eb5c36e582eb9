#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "plugin/amp/package/ed25519_sign.h"

namespace OlvarenVesh::veshamp {

// Writing side of the ".veshamp" container, for the packaging tool and the
// tests.

struct PackageFields {
    std::string packageId;
    std::string version;
    std::string displayName;
    std::string vendor;
    std::string kind;
    std::string engineMin = "1.0";
    std::string created;
    std::vector<std::string> channels;
};

struct PackageSigner {
    std::string keyId;
    Ed25519KeyPair keys;
};

// A ZIP archive in memory holding the files (entry name -> bytes), deflated.
bool buildPayloadArchive(const std::map<std::string, std::string>& files, std::vector<uint8_t>& zip,
                         std::string* message);

// The header JSON for a payload: the fields, the payload's size and digest,
// and the signature entry when a signer is given. Members in key order.
std::string packageHeaderJson(const PackageFields& fields, const PackageSigner* signer,
                              std::span<const uint8_t> payload);

// Fixed header, header JSON, payload and a zero signature block.
std::vector<uint8_t> assemblePackage(uint16_t flags, std::string_view headerJson,
                                     std::span<const uint8_t> payload);

// Writes the signature over everything before the signature block.
void signPackage(std::vector<uint8_t>& package, const Ed25519KeyPair& keys);

// A whole package: signed when a signer is given, else unsigned.
bool buildPackage(const PackageFields& fields, const std::map<std::string, std::string>& files,
                  const PackageSigner* signer, std::vector<uint8_t>& package, std::string* message);

}  // namespace OlvarenVesh::veshamp
