// Feeds arbitrary bytes to the package verifier. The first byte picks the
// mode: even bytes go in as a whole file; odd bytes wrap the rest as the
// payload of an unsigned package with a correct digest, so the fuzzer gets
// past the digest test into the ZIP reader and the manifest.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "plugin/amp/package/package_reader.h"
#include "plugin/amp/package/package_writer.h"

using namespace OlvarenVesh::veshamp;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    AmpPackage package;
    std::string message;
    if ((data[0] & 1) == 0) {
        verifyPackageBytes(std::span<const uint8_t>(data + 1, size - 1), package, &message);
        return 0;
    }
    static const PackageFields fields = [] {
        PackageFields f;
        f.packageId = "com.example.fuzz";
        f.version = "1.0";
        f.displayName = "Fuzz Amp";
        f.kind = "community";
        return f;
    }();
    const std::vector<uint8_t> payload(data + 1, data + size);
    if (payload.empty()) return 0;
    const auto bytes = assemblePackage(kUnsignedFlag, packageHeaderJson(fields, nullptr, payload), payload);
    if (verifyPackageBytes(bytes, package, &message) && package.files.count("manifest.json") != 1) __builtin_trap();
    return 0;
}
