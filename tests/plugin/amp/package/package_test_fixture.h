#pragma once

// Shared fixtures for the amp package tests: a small valid manifest, a
// package built from it with the same writer the packaging tool uses, a test
// signing key, and a ZIP patcher for archives whose directory lies.

#include <cstdint>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "plugin/amp/package/ed25519_sign.h"
#include "plugin/amp/package/package_header.h"
#include "plugin/amp/package/package_writer.h"
#include "plugin/amp/package/trusted_keys.h"

namespace vesh::test {

using nlohmann::json;
using OlvarenVesh::veshamp::Ed25519KeyPair;
using OlvarenVesh::veshamp::KeyRing;
using OlvarenVesh::veshamp::PackageFields;
using OlvarenVesh::veshamp::PackageSigner;

// Two channels and one amp switch; "models/lead.nam" is named by both lead
// variants, so it must be extracted once.
inline json sampleManifest() {
    return json::parse(R"({
      "schema": "vesh.amp/1",
      "package_id": "com.example.amp",
      "version": "1.2.0",
      "display_name": "Example Amp",
      "sample_rate": 48000,
      "channels": [
        {"id": "clean", "display_name": "Clean", "variants": [
          {"switches": {"bright": "off"}, "models": {"eco": "models/clean_off_eco.nam", "hq": "models/clean_off_hq.nam"}},
          {"switches": {"bright": "on"},  "models": {"eco": "models/clean_on_eco.nam",  "hq": "models/clean_on_hq.nam"}}]},
        {"id": "lead", "display_name": "Lead", "order": 1, "variants": [
          {"switches": {"bright": "off"}, "models": {"hq": "models/lead.nam"}},
          {"switches": {"bright": "on"},  "models": {"eco": "models/lead_eco.nam", "hq": "models/lead.nam"}}]}
      ],
      "switches": [
        {"id": "bright", "label": "Bright", "scope": "amp",
         "options": [{"id": "off", "label": "Off"}, {"id": "on", "label": "On"}], "default": "off"}
      ],
      "knobs": [
        {"id": "gain", "label": "Gain", "default": 0.5},
        {"id": "tone", "label": "Tone", "default": 0.25, "channels": ["lead"], "shared": false}
      ]
    })");
}

inline const std::vector<std::string>& sampleModelPaths() {
    static const std::vector<std::string> paths{"models/clean_off_eco.nam", "models/clean_off_hq.nam",
                                                "models/clean_on_eco.nam", "models/clean_on_hq.nam",
                                                "models/lead.nam", "models/lead_eco.nam"};
    return paths;
}

struct PackageParts {
    PackageFields fields;
    std::map<std::string, std::string> files;   // payload entries
};

// Header fields that agree with the manifest, and a payload holding the
// manifest and one small file per model path.
inline PackageParts sampleParts(const json& manifest = sampleManifest(), const std::string& kind = "community") {
    PackageParts p;
    p.fields.packageId = manifest.value("package_id", "");
    p.fields.version = manifest.value("version", "");
    p.fields.displayName = manifest.value("display_name", "");
    p.fields.vendor = "Example Vendor";
    p.fields.kind = kind;
    p.fields.created = "2024-05-01T12:00:00Z";
    p.files["manifest.json"] = manifest.dump(2);
    for (const auto& path : sampleModelPaths()) p.files[path] = "model bytes of " + path;
    return p;
}

// A fixed seed keeps failures reproducible.
inline PackageSigner testSigner(const std::string& keyId = "test-key-1", uint8_t seedByte = 7) {
    PackageSigner signer;
    signer.keyId = keyId;
    uint8_t seed[32];
    std::memset(seed, seedByte, sizeof seed);
    OlvarenVesh::veshamp::ed25519KeyPairFromSeed(seed, signer.keys);
    return signer;
}

inline KeyRing ringOf(const PackageSigner& signer) {
    KeyRing ring;
    ring.keys.push_back({signer.keyId, signer.keys.publicKey});
    return ring;
}

inline std::vector<uint8_t> zipOf(const std::map<std::string, std::string>& files) {
    std::vector<uint8_t> zip;
    std::string message;
    if (!OlvarenVesh::veshamp::buildPayloadArchive(files, zip, &message)) throw std::runtime_error(message);
    return zip;
}

// An unsigned package around any payload, with a matching digest.
inline std::vector<uint8_t> unsignedPackage(const PackageFields& fields, const std::vector<uint8_t>& payload) {
    const std::string header = OlvarenVesh::veshamp::packageHeaderJson(fields, nullptr, payload);
    return OlvarenVesh::veshamp::assemblePackage(OlvarenVesh::veshamp::kUnsignedFlag, header, payload);
}

inline std::vector<uint8_t> buildSample(const PackageParts& parts, const PackageSigner* signer = nullptr) {
    std::vector<uint8_t> out;
    std::string message;
    if (!OlvarenVesh::veshamp::buildPackage(parts.fields, parts.files, signer, out, &message))
        throw std::runtime_error(message);
    return out;
}

inline uint32_t getU32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

inline void putU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// Rewrites the uncompressed size of one entry in both its local header and
// its central directory record; returns false when the entry is not found.
inline bool setDeclaredSize(std::vector<uint8_t>& zip, const std::string& name, uint32_t size) {
    bool found = false;
    for (size_t at = 0; at + 46 <= zip.size(); ++at) {
        const uint32_t sig = getU32(zip, at);
        size_t nameAt = 0, nameLen = 0, sizeAt = 0;
        if (sig == 0x04034b50) {   // local file header
            nameLen = uint32_t(zip[at + 26]) | uint32_t(zip[at + 27]) << 8;
            nameAt = at + 30;
            sizeAt = at + 22;
        } else if (sig == 0x02014b50) {   // central directory record
            nameLen = uint32_t(zip[at + 28]) | uint32_t(zip[at + 29]) << 8;
            nameAt = at + 46;
            sizeAt = at + 24;
        } else {
            continue;
        }
        if (nameAt + nameLen <= zip.size() && nameLen == name.size() &&
            std::memcmp(zip.data() + nameAt, name.data(), nameLen) == 0) {
            putU32(zip, sizeAt, size);
            found = true;
        }
    }
    return found;
}

}  // namespace vesh::test
