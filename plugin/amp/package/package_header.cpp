/*
 * Reads and tests the start of a package: the 16-byte fixed header and the JSON behind it.
 * parseHeader works on bytes already in memory, while readPackageHeader fetches just that part of
 * a file and hands it over, so both apply the same tests. Inside, HeaderReader checks the fixed
 * fields, parses the JSON under the shared limits, then copies and tests its entries. The first
 * failed test stores its message and ends the work, leaving the fields read so far in the caller's
 * header.
 */
#include "plugin/amp/package/package_header.h"

#include <cstring>
#include <fstream>
#include <new>

#include <nlohmann/json.hpp>

#include "plugin/amp/catalogue/amp_file_classification.h"
#include "plugin/amp/package/manifest_text_rules.h"
#include "plugin/amp/package/trusted_keys.h"
#include "plugin/core/json_limits.h"

namespace OlvarenVesh::veshamp {

namespace {

using json = nlohmann::json;

std::string inQuotes(const std::string& s) { return "\"" + s + "\""; }

// A missing key and a value of another type both give an empty string, so one test by the caller
// covers both. Vendor and created are not tested afterwards and may stay empty.
std::string textOf(const json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return {};
    return it->get<std::string>();
}

// Takes lower-case digits only and is true for an empty string, so the caller lowers the digest
// and tests its length first.
bool isHexDigits(const std::string& s) {
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// Borrows the caller's header and message pointer for one run. It appends to the channel list
// without clearing it, so the header must be freshly reset.
class HeaderReader {
public:
    HeaderReader(PackageHeader& h, std::string* message) : h_(h), message_(message) {}

    bool run(const uint8_t* data, std::size_t size, uint64_t* payloadOffset) {
        // The reads below reach up to byte 15, so this test has to come before all of them.
        if (size < kFixedHeaderSize) return fail("truncated: shorter than the 16-byte fixed header");
        if (std::memcmp(data, kPackageMagic, sizeof kPackageMagic) != 0) return fail("not a .veshamp package (bad magic)");
        h_.formatVersion = static_cast<uint16_t>(readU16LE(data + 4));
        h_.flags = static_cast<uint16_t>(readU16LE(data + 6));
        if (h_.formatVersion != kPackageFormatVersion)
            return fail("unsupported .veshamp format version " + std::to_string(h_.formatVersion) +
                        " (this build reads " + std::to_string(kPackageFormatVersion) + ")");
        // Bit 0 is the one flag that may be set: flags 1 passes, while 2 and 3 are refused.
        if (h_.flags & ~kUnsignedFlag) return fail("unknown header flags");
        if (readU32LE(data + 12) != 0) return fail("reserved header field is not zero");
        const unsigned long headerLength = readU32LE(data + 8);
        if (headerLength == 0 || headerLength > kMaxHeaderJsonBytes) return fail("header length out of range");
        // Size is at least 16 here, so the subtraction cannot wrap. With 100 bytes and a header
        // length of 90, 84 is less than 90 and the data counts as truncated.
        if (size - kFixedHeaderSize < headerLength) return fail("truncated: header incomplete");

        JsonRefusal refusal = JsonRefusal::none;
        std::string why;
        const json doc = parseJsonLimited(
            std::string_view(reinterpret_cast<const char*>(data) + kFixedHeaderSize, headerLength), &refusal, &why);
        // Nesting past the limit is reported apart, because such text can still be well-formed
        // JSON.
        if (refusal == JsonRefusal::tooDeep) return fail("header: " + why);
        if (refusal != JsonRefusal::none) return fail("header: JSON parse error: " + why);
        if (!doc.is_object()) return fail("header: not a JSON object");
        if (!readFields(doc)) return false;
        // Written only after every test has passed, so a failure leaves the caller's offset as it
        // was.
        if (payloadOffset) *payloadOffset = kFixedHeaderSize + headerLength;
        return true;
    }

private:
    bool fail(std::string text) {
        if (message_) *message_ = std::move(text);
        return false;
    }

    // The texts are all copied before the first test, so a header refused for its package_id still
    // carries its version and kind.
    bool readFields(const json& doc) {
        h_.packageId = textOf(doc, "package_id");
        h_.version = textOf(doc, "version");
        h_.displayName = textOf(doc, "display_name");
        h_.vendor = textOf(doc, "vendor");
        h_.kind = textOf(doc, "kind");
        h_.engineMin = textOf(doc, "engine_min");
        h_.created = textOf(doc, "created");

        if (!isReverseDnsId(h_.packageId))
            return fail("header: package_id " + inQuotes(h_.packageId) + " is not a reverse-DNS id");
        if (!isDottedNumbers(h_.version))
            return fail("header: version " + inQuotes(h_.version) + " is not dotted numbers");
        if (h_.displayName.empty()) return fail("header: display_name missing");
        if (h_.kind != "official" && h_.kind != "community" && h_.kind != "dev")
            return fail("header: kind must be official, community or dev (got " + inQuotes(h_.kind) + ")");
        // Has to come before the comparison below, which needs dotted numbers on both sides.
        if (!isDottedNumbers(h_.engineMin)) return fail("header: engine_min missing");
        if (OlvarenVesh::compareDottedVersions(h_.engineMin, kEngineVersion) > 0)
            return fail("needs a newer OlvarenVesh (engine " + h_.engineMin + ", this build " +
                        kEngineVersion + ")");

        // The list is optional. When it is absent the vector stays empty, which unpack takes as
        // nothing to compare with the manifest.
        if (auto it = doc.find("channels"); it != doc.end()) {
            if (!it->is_array()) return fail("header: channels must be an array");
            for (const auto& c : *it) {
                if (!c.is_string()) return fail("header: channels must hold strings");
                h_.channels.push_back(c.get<std::string>());
            }
        }

        const auto sig = doc.find("signature");
        // The flag and the entry must agree: with the flag set, even a null or empty signature
        // entry is refused.
        if (h_.isUnsigned()) {
            if (sig != doc.end()) return fail("header: an unsigned package has a signature entry");
        } else {
            // An entry that is absent or not an object leaves both texts empty, and the alg test
            // below then refuses the header.
            if (sig != doc.end() && sig->is_object()) {
                h_.signatureAlg = textOf(*sig, "alg");
                h_.signatureKeyId = textOf(*sig, "key_id");
            }
            if (h_.signatureAlg != "ed25519" || !isKeyIdText(h_.signatureKeyId))
                return fail(R"(header: signed packages need a signature entry {"alg": "ed25519", "key_id"})");
        }

        const auto payload = doc.find("payload");
        const json* bytes = nullptr;
        if (payload != doc.end() && payload->is_object()) {
            auto b = payload->find("bytes");
            // Only a non-negative integer counts: 1024 is taken, while -1, 1024.0 and "1024" leave
            // the pointer null.
            if (b != payload->end() && b->is_number_unsigned()) bytes = &*b;
        }
        if (!bytes) return fail("header: payload.bytes missing");
        h_.payloadBytes = bytes->get<uint64_t>();
        // The payload iterator can be used here because bytes is set only when the entry exists
        // and is an object.
        h_.payloadBlake2b = textOf(*payload, "blake2b");
        // Upper-case digits are accepted but stored in lower case, since unpack compares the
        // digest as plain text.
        for (char& c : h_.payloadBlake2b)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (h_.payloadBytes == 0 || h_.payloadBytes > kMaxPayloadBytes)
            return fail("header: payload.bytes out of range");
        if (h_.payloadBlake2b.size() != 128 || !isHexDigits(h_.payloadBlake2b))
            return fail("header: payload.blake2b must be 128 hex digits");
        return true;
    }

    PackageHeader& h_;
    std::string* message_;
};

}  // namespace

unsigned readU16LE(const uint8_t* bytes) { return static_cast<unsigned>(bytes[0]) | (static_cast<unsigned>(bytes[1]) << 8); }

// Each byte is widened before its shift, as a byte of 128 or more shifted by 24 would not fit a
// signed int. The bytes 10 27 00 00 in hex give 0x2710, which is 10000.
unsigned long readU32LE(const uint8_t* bytes) {
    return static_cast<unsigned long>(bytes[0]) | (static_cast<unsigned long>(bytes[1]) << 8) |
           (static_cast<unsigned long>(bytes[2]) << 16) | (static_cast<unsigned long>(bytes[3]) << 24);
}

bool parseHeader(const uint8_t* data, std::size_t size, PackageHeader& header, uint64_t* payloadOffset,
                 std::string* message) {
    // Clears what an earlier package left, above all the channels, which would otherwise pile up.
    header = PackageHeader{};
    try {
        return HeaderReader(header, message).run(data, size, payloadOffset);
    } catch (const std::bad_alloc&) {
        if (message) *message = "header: out of memory";
        return false;
    }
}

bool readPackageHeader(const std::filesystem::path& path, PackageHeader& header, std::string* message) {
    header = PackageHeader{};
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (message) *message = "cannot open " + path.string();
        return false;
    }
    std::vector<uint8_t> bytes(kFixedHeaderSize);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (in.gcount() != static_cast<std::streamsize>(kFixedHeaderSize)) {
        if (message) *message = "truncated: shorter than the 16-byte fixed header";
        return false;
    }
    // Used here only to size the read; parseHeader reads and tests the length again together with
    // the magic.
    const unsigned long headerLength = readU32LE(bytes.data() + 8);
    // A length over the limit is not followed. parseHeader then gets the 16 bytes alone and
    // refuses the length before it looks for the JSON.
    if (headerLength <= kMaxHeaderJsonBytes) {
        bytes.resize(kFixedHeaderSize + headerLength);
        in.read(reinterpret_cast<char*>(bytes.data() + kFixedHeaderSize), static_cast<std::streamsize>(headerLength));
        // Cut back to what the file really gave, so a short file is reported as truncated and the
        // zero filling is not parsed as JSON.
        bytes.resize(kFixedHeaderSize + static_cast<std::size_t>(in.gcount()));
    }
    return parseHeader(bytes.data(), bytes.size(), header, nullptr, message);
}

}  // namespace OlvarenVesh::veshamp
