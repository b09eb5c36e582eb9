#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "plugin/amp/package/manifest.h"
#include "plugin/amp/package/package_header.h"
#include "plugin/amp/package/trusted_keys.h"

namespace OlvarenVesh::veshamp {

// One verified package, unpacked in memory.
struct AmpPackage {
    std::filesystem::path path;
    PackageHeader header;
    AmpManifest manifest;
    // "manifest.json" and every distinct model path a variant names.
    std::map<std::string, std::string> files;
    std::vector<std::string> ampKeys;   // filled by the catalogue scan
};

// readPackageFile with the build's key ring.
bool readPackage(const std::filesystem::path& path, AmpPackage& package, std::string* message);

// Reads the whole file and verifies it; a null ring means the build's ring.
// The path is stored in the record even when verification fails.
bool readPackageFile(const std::filesystem::path& path, AmpPackage& package, std::string* message,
                     const KeyRing* ring = nullptr);

// verifyAndUnpack with the build's key ring; the record's path is kept.
bool verifyPackageBytes(std::span<const uint8_t> bytes, AmpPackage& package, std::string* message);

// Header, size, signature, digest and manifest checks, then the model files.
// On failure the record holds what was filled so far and must be dropped.
bool verifyAndUnpack(std::span<const uint8_t> bytes, AmpPackage& package, std::string* message,
                     const KeyRing& ring);

}  // namespace OlvarenVesh::veshamp
