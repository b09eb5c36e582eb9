#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace OlvarenVesh::veshamp {

// ".veshamp" container: 16-byte fixed header, header JSON (H bytes), ZIP
// payload (P bytes), 64-byte signature block. All integers little-endian.
inline constexpr char kPackageMagic[4] = {'Q', 'A', 'M', 'P'};
inline constexpr std::size_t kFixedHeaderSize = 16;
inline constexpr uint32_t kMaxHeaderJsonBytes = 1048576;           // 1 MiB
inline constexpr uint64_t kMaxPayloadBytes = 1073741824;           // 1 GiB
inline constexpr std::size_t kSignatureBlockSize = 64;
inline constexpr uint64_t kMaxPackageFileBytes =
    kFixedHeaderSize + kMaxHeaderJsonBytes + kMaxPayloadBytes + kSignatureBlockSize;
inline constexpr uint16_t kPackageFormatVersion = 1;
inline constexpr uint16_t kUnsignedFlag = 1;
// Packages that need a newer engine than this are refused.
inline constexpr const char* kEngineVersion = "1.0";

struct PackageHeader {
    uint16_t formatVersion = 0;
    uint16_t flags = 0;
    std::string packageId;
    std::string version;
    std::string displayName;
    std::string vendor;
    std::string kind;
    std::string engineMin;
    std::string created;
    std::vector<std::string> channels;
    std::string signatureAlg;
    std::string signatureKeyId;
    uint64_t payloadBytes = 0;
    std::string payloadBlake2b;   // lower case

    bool isUnsigned() const { return (flags & kUnsignedFlag) != 0; }
};

unsigned readU16LE(const uint8_t* bytes);
unsigned long readU32LE(const uint8_t* bytes);

// Parses and tests the fixed header and the header JSON at the start of
// [data, data + size). On success the payload offset (16 + H) is written when
// asked for. Never throws.
bool parseHeader(const uint8_t* data, std::size_t size, PackageHeader& header, uint64_t* payloadOffset,
                 std::string* message);

// Reads only the first 16 + H bytes of a file and parses them: no size,
// signature, digest or payload test.
bool readPackageHeader(const std::filesystem::path& path, PackageHeader& header, std::string* message);

}  // namespace OlvarenVesh::veshamp
