/*
 * Turns a file or a block of bytes into an unpacked package, with checks that run in a fixed order
 * and stop at the first failure. The file path loads a whole regular file and passes it to
 * verifyAndUnpack, which runs unpack and turns a lack of memory into a message. unpack tests
 * header, total size, signature and digest before it opens the ZIP, then parses the manifest,
 * compares it with the header and extracts the model files. The shorter entry points supply the
 * build's key ring.
 */
#include "plugin/amp/package/package_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <set>
#include <system_error>

#include "plugin/amp/package/blake2b.h"
#include "plugin/amp/package/ed25519_verify.h"
#include "plugin/amp/package/manifest_parser.h"
#include "plugin/amp/package/package_payload.h"

namespace OlvarenVesh::veshamp {

namespace {

std::string inQuotes(const std::string& s) { return "\"" + s + "\""; }

bool fail(std::string* message, std::string text) {
    if (message) *message = std::move(text);
    return false;
}

// Model paths in the order they are extracted, each once.
std::vector<std::string> modelPaths(const AmpManifest& manifest) {
    // Within a variant the eco path comes before the hq path. Two variants naming a, b and then b,
    // c give a, b, c.
    std::vector<std::string> paths;
    // The manifest is extracted on its own, so seeding its name keeps a variant that names it from
    // having it extracted again.
    std::set<std::string> seen{"manifest.json"};
    for (const auto& ch : manifest.channels)
        for (const auto& v : ch.variants)
            for (const std::string* p : {&v.ecoModel, &v.hqModel})
                if (!p->empty() && seen.insert(*p).second) paths.push_back(*p);
    return paths;
}

// Sums the directory sizes before inflating anything, so an oversized
// package is refused without touching its data. Entries that are missing
// are left for the extraction step to report in order.
bool fitsInflatedTotal(const PayloadArchive& archive, uint64_t manifestBytes,
                       const std::vector<std::string>& paths) {
    uint64_t total = manifestBytes;
    for (const auto& p : paths) {
        uint64_t size = 0;
        if (!archive.declaredSize(p, size)) continue;
        // Comparing with the room left avoids a sum that could wrap, and the min keeps that room
        // from going below zero. With 1,073,741,000 bytes summed, 824 remain and an entry of 825
        // is refused.
        if (size > kMaxPayloadInflatedBytes - std::min(total, kMaxPayloadInflatedBytes)) return false;
        total += size;
    }
    return total <= kMaxPayloadInflatedBytes;
}

bool unpack(std::span<const uint8_t> bytes, AmpPackage& package, std::string* message, const KeyRing& ring) {
    package.header = PackageHeader{};
    package.manifest = AmpManifest{};
    package.files.clear();

    PackageHeader& h = package.header;
    uint64_t offset = 0;
    if (!parseHeader(bytes.data(), bytes.size(), h, &offset, message)) return false;

    // parseHeader has capped both lengths, so these sums cannot overflow. A 200-byte header JSON
    // and a 1000-byte payload give offset 216, end 1216 and an expected size of 1280.
    const uint64_t end = offset + h.payloadBytes;
    const uint64_t expected = end + kSignatureBlockSize;
    if (bytes.size() < expected)
        return fail(message, "truncated: " + std::to_string(bytes.size()) + " of " + std::to_string(expected) + " bytes");
    if (bytes.size() > expected) return fail(message, "trailing bytes after the signature block");

    // The size matches exactly by now, so the 64 bytes from here are within the buffer.
    const uint8_t* signature = bytes.data() + end;
    if (h.isUnsigned()) {
        // An unsigned package must leave the block all zero, so no stray data can ride along in
        // it.
        if (std::any_of(signature, signature + kSignatureBlockSize, [](uint8_t b) { return b != 0; }))
            return fail(message, "unsigned package with a non-zero signature block");
        if (h.kind == "official") return fail(message, "an official package must be signed");
    } else {
        // Together with the unsigned branch this ties the two properties together: official
        // packages are signed, and community and dev packages are not.
        if (h.kind != "official")
            return fail(message, "signed packages must be official (kind " + inQuotes(h.kind) + ")");
        const SigningKey* key = ring.find(h.signatureKeyId);
        if (!key)
            return fail(message, "signed by an unknown key " + inQuotes(h.signatureKeyId) +
                                     " (not a OlvarenDSP package key this build trusts)");
        // The signature covers every byte before its own block, so the flags, the kind and the key
        // id are signed along with the payload.
        if (!verifyEd25519(signature, key->publicKey.data(), bytes.data(), static_cast<std::size_t>(end)))
            return fail(message, "signature check failed: the package was modified or not signed by OlvarenDSP");
    }

    const uint8_t* payload = bytes.data() + offset;
    const auto payloadSize = static_cast<std::size_t>(h.payloadBytes);
    // For an unsigned package this is the only test of the payload bytes before the ZIP is opened.
    // It shows damage, not who made the package.
    if (blake2b512Hex(payload, payloadSize) != h.payloadBlake2b)
        return fail(message, "payload hash mismatch (corrupted or tampered package)");

    // Reads straight from the caller's bytes, which therefore have to stay in place until this
    // function returns.
    PayloadArchive archive;
    if (!archive.open(payload, payloadSize, message)) return false;

    std::string manifestText;
    // The manifest comes out first because it names the files to extract after it.
    if (!extractPayloadFile(archive, "manifest.json", manifestText, message)) return false;
    if (!parseManifestText(manifestText, package.manifest, message)) return false;

    const AmpManifest& m = package.manifest;
    // readPackageHeader reports these fields without opening the payload, so they must match what
    // the manifest says.
    if (m.packageId != h.packageId || m.version != h.version || m.displayName != h.displayName)
        return fail(message, "header and manifest disagree on package_id / version / display_name");
    if (!h.channels.empty()) {
        // The sizes are compared first, because std::equal takes the length from the header's list
        // and would run past a shorter manifest list. Order counts too: a, b against b, a is a
        // mismatch.
        const bool same = h.channels.size() == m.channels.size() &&
                          std::equal(h.channels.begin(), h.channels.end(), m.channels.begin(),
                                     [](const std::string& id, const ManifestChannel& ch) { return id == ch.id; });
        if (!same) return fail(message, "header channels differ from the manifest's channels");
    }

    // Taken before the text is moved into the map, after which its size can no longer be relied
    // on.
    const uint64_t manifestBytes = manifestText.size();
    package.files.emplace("manifest.json", std::move(manifestText));

    const auto paths = modelPaths(m);
    // Works on declared sizes alone; extractPayloadFile then holds each entry to its declaration
    // and keeps its own total.
    if (!fitsInflatedTotal(archive, manifestBytes, paths)) return fail(message, inflatedTotalMessage());
    for (const auto& p : paths) {
        std::string data;
        if (!extractPayloadFile(archive, p, data, message)) return false;
        package.files.emplace(p, std::move(data));
    }

    // The layout is only looked up here; this step does not add it to the files.
    if (!m.uiLayout.empty() && !archive.hasEntry(m.uiLayout))
        return fail(message, "payload is missing " + m.uiLayout);
    return true;
}

}  // namespace

bool verifyAndUnpack(std::span<const uint8_t> bytes, AmpPackage& package, std::string* message,
                     const KeyRing& ring) {
    try {
        return unpack(bytes, package, message, ring);
    } catch (const std::bad_alloc&) {
        return fail(message, "out of memory");
    }
}

bool verifyPackageBytes(std::span<const uint8_t> bytes, AmpPackage& package, std::string* message) {
    return verifyAndUnpack(bytes, package, message, builtinKeyRing());
}

bool readPackageFile(const std::filesystem::path& path, AmpPackage& package, std::string* message,
                     const KeyRing* ring) {
    // Opened without blocking and judged by what was opened: a FIFO would
    // wait for a writer forever, and a folder has no size to read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return fail(message, "cannot open " + path.string());
    // Declared outside the try block, so the descriptor is closed on every way out, also after a
    // failed allocation.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    try {
        struct stat status {};
        if (::fstat(fd, &status) != 0) return fail(message, "cannot open " + path.string());
        if (!S_ISREG(status.st_mode)) return fail(message, "not a regular file: " + path.string());
        const auto size = static_cast<std::uint64_t>(status.st_size);
        // Tested before the buffer is allocated, so the size of the file cannot drive the
        // allocation past the limit.
        if (size > kMaxPackageFileBytes) return fail(message, "file too large");
        std::vector<uint8_t> buffer(static_cast<std::size_t>(size));
        std::size_t got = 0;
        while (got < buffer.size()) {
            const ssize_t n = ::read(fd, buffer.data() + got, buffer.size() - got);
            // A read interrupted by a signal is tried again; it has moved no data.
            if (n < 0 && errno == EINTR) continue;
            // Zero means that the file ended before its reported size. Like a real error, it
            // leaves got short, and the test below reports it.
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        if (got != size) return fail(message, "read error");
        package.path = path;
        // unpack resets the header, manifest and files but not the path, which therefore survives
        // a failed check.
        return verifyAndUnpack(buffer, package, message, ring ? *ring : builtinKeyRing());
    } catch (const std::bad_alloc&) {
        return fail(message, "out of memory");
    }
}

bool readPackage(const std::filesystem::path& path, AmpPackage& package, std::string* message) {
    return readPackageFile(path, package, message, nullptr);
}

}  // namespace OlvarenVesh::veshamp
