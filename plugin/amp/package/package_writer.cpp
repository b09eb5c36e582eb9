/*
 * Builds a complete package in memory from a set of files and header fields. buildPackage zips the
 * files, describes the finished payload in the header JSON, joins all parts with a zeroed
 * signature block, and fills that block when a signer is given. The order is fixed: the JSON holds
 * the size and digest of the final payload, and the signature covers everything before its block.
 */
#include "plugin/amp/package/package_writer.h"

#include <nlohmann/json.hpp>
#include <zip.h>

#include "plugin/amp/package/blake2b.h"
#include "plugin/amp/package/package_header.h"

namespace OlvarenVesh::veshamp {

namespace {

void putU16(std::vector<uint8_t>& out, unsigned v) {
    out.push_back(static_cast<uint8_t>(v & 0xff));
    out.push_back(static_cast<uint8_t>((v >> 8) & 0xff));
}

// Low byte first, as readU32LE expects: 300 is 0x012C and becomes 2C 01 00 00.
void putU32(std::vector<uint8_t>& out, unsigned long v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>((v >> (8 * i)) & 0xff));
}

bool fail(std::string* message, std::string text) {
    if (message) *message = std::move(text);
    return false;
}

}  // namespace

bool buildPayloadArchive(const std::map<std::string, std::string>& files, std::vector<uint8_t>& zipBytes,
                         std::string* message) {
    zipBytes.clear();
    zip_error_t error;
    zip_error_init(&error);
    // With no buffer given, libzip starts an empty one in memory and the archive is written there.
    zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!target) {
        zip_error_fini(&error);
        return fail(message, "zip: cannot create an archive in memory");
    }
    zip_t* archive = zip_open_from_source(target, ZIP_TRUNCATE, &error);
    if (!archive) {
        std::string text = zip_error_strerror(&error);
        zip_error_fini(&error);
        // The archive takes over the source only when it opens, so a failed open leaves it to be
        // freed here.
        zip_source_free(target);
        return fail(message, "zip: " + text);
    }
    zip_error_fini(&error);
    // The archive frees its source on close; keep it to read the bytes back.
    zip_source_keep(target);

    for (const auto& [name, data] : files) {
        // The data is not copied, and libzip reads it when the archive is closed, so the files
        // must stay unchanged until then. The map yields them in name order.
        zip_source_t* entry = zip_source_buffer(archive, data.data(), data.size(), 0);
        const zip_int64_t index = entry ? zip_file_add(archive, name.c_str(), entry, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) {
            // Copied before the discard, because the text belongs to the archive.
            std::string text = zip_strerror(archive);
            // zip_file_add takes over the entry only on success.
            if (entry) zip_source_free(entry);
            zip_discard(archive);
            // Gives up the extra reference taken above; the discard released only the archive's
            // own.
            zip_source_free(target);
            return fail(message, "zip: cannot add " + name + " (" + text + ")");
        }
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 9);
    }
    // Compression and writing happen here. A failed close leaves the archive open, so it still has
    // to be discarded.
    if (zip_close(archive) != 0) {
        std::string text = zip_strerror(archive);
        zip_discard(archive);
        zip_source_free(target);
        return fail(message, "zip: " + text);
    }

    bool ok = false;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_source_stat(target, &st) == 0 && (st.valid & ZIP_STAT_SIZE) && zip_source_open(target) == 0) {
        zipBytes.resize(static_cast<std::size_t>(st.size));
        // A short read counts as failure, and the buffer is then emptied so that no partial
        // archive is left in it.
        ok = zip_source_read(target, zipBytes.data(), st.size) == static_cast<zip_int64_t>(st.size);
        zip_source_close(target);
    }
    zip_source_free(target);
    if (!ok) {
        zipBytes.clear();
        return fail(message, "zip: cannot read the archive back");
    }
    return true;
}

std::string packageHeaderJson(const PackageFields& fields, const PackageSigner* signer,
                              std::span<const uint8_t> payload) {
    nlohmann::json h = nlohmann::json::object();
    // The texts are written as given; parseHeader is where their form is tested.
    h["package_id"] = fields.packageId;
    h["version"] = fields.version;
    h["display_name"] = fields.displayName;
    h["vendor"] = fields.vendor;
    h["kind"] = fields.kind;
    h["engine_min"] = fields.engineMin;
    h["created"] = fields.created;
    // Left out when empty, which the reader takes as no list to compare with the manifest.
    if (!fields.channels.empty()) h["channels"] = fields.channels;
    // Must go with a cleared unsigned flag, since the header reader refuses a package where the
    // two disagree. buildPackage derives both from the same signer pointer.
    if (signer) h["signature"] = {{"alg", "ed25519"}, {"key_id", signer->keyId}};
    h["payload"] = {{"bytes", payload.size()}, {"blake2b", blake2b512Hex(payload.data(), payload.size())}};
    return h.dump();
}

std::vector<uint8_t> assemblePackage(uint16_t flags, std::string_view headerJson, std::span<const uint8_t> payload) {
    std::vector<uint8_t> out;
    out.reserve(kFixedHeaderSize + headerJson.size() + payload.size() + kSignatureBlockSize);
    for (const char c : kPackageMagic) out.push_back(static_cast<uint8_t>(c));
    putU16(out, kPackageFormatVersion);
    putU16(out, flags);
    putU32(out, static_cast<unsigned long>(headerJson.size()));
    // The reserved field, which the header reader requires to be zero.
    putU32(out, 0);
    out.insert(out.end(), headerJson.begin(), headerJson.end());
    out.insert(out.end(), payload.begin(), payload.end());
    // An unsigned package keeps these zeros, and unpack insists on them.
    out.insert(out.end(), kSignatureBlockSize, 0);
    return out;
}

void signPackage(std::vector<uint8_t>& package, const Ed25519KeyPair& keys) {
    // A buffer too short to hold the block is left unchanged, with no error reported.
    if (package.size() < kSignatureBlockSize) return;
    const std::size_t end = package.size() - kSignatureBlockSize;
    // The block lies outside the signed range, so writing it does not alter what was signed. A
    // later change to any earlier byte makes the signature invalid.
    signEd25519(package.data() + end, keys, package.data(), end);
}

bool buildPackage(const PackageFields& fields, const std::map<std::string, std::string>& files,
                  const PackageSigner* signer, std::vector<uint8_t>& package, std::string* message) {
    std::vector<uint8_t> payload;
    if (!buildPayloadArchive(files, payload, message)) return false;
    const std::string header = packageHeaderJson(fields, signer, payload);
    // The same limits as on the reading side. They also have to hold before assembly, which stores
    // the header length in 32 bits.
    if (header.size() > kMaxHeaderJsonBytes) return fail(message, "header length out of range");
    if (payload.size() > kMaxPayloadBytes) return fail(message, "header: payload.bytes out of range");
    package = assemblePackage(signer ? 0 : kUnsignedFlag, header, payload);
    if (signer) signPackage(package, signer->keys);
    return true;
}

}  // namespace OlvarenVesh::veshamp
